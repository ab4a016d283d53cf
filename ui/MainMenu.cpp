/*
 * Holds the menu bar, its pull-downs and the accelerator table as constant data and registers them
 * under one resource id. The tables are built from the inside out: item arrays, menus that pair an
 * array with its count, then the bar that points at those menus, so each must be defined before
 * the table that refers to it. The ids in the command items are the ones HandleCommand switches
 * on.
 */
#include "ui/MainMenu.h"

#include "platform/shell/Messages.h"

#include <iterator>

namespace {

using qrx::MENU_ATTR_DISABLED;
using qrx::MENU_STYLE_SEPARATOR;
using qrx::MENU_STYLE_SUBMENU;
using qrx::MENU_STYLE_TEXT;
using qrx::MenuItemTemplate;
using qrx::MenuTemplate;

// The commands that read the lists start disabled: the search phase has
// not filled them yet (EnableCommands).
constexpr MenuItemTemplate OPTIONS_ITEMS[] = {
    {MAIN_ITEM_SERVICE, MENU_STYLE_TEXT, MENU_ATTR_DISABLED, "~Service", nullptr},
    {0, MENU_STYLE_SEPARATOR, MENU_ATTR_DISABLED, "", nullptr},
    {MAIN_ITEM_SELECT_DIRECTORIES, MENU_STYLE_TEXT, MENU_ATTR_DISABLED, "Select ~directories",
     nullptr},
    {0, MENU_STYLE_SEPARATOR, MENU_ATTR_DISABLED, "", nullptr},
    {MAIN_ITEM_EXIT, MENU_STYLE_TEXT, 0, "E~xit\tF3", nullptr},
};

// Both items read the lists, so they start disabled and also stand in SWITCHED_ITEMS in
// MainCommands. An item disabled here but left out there would not be enabled by EnableCommands.
constexpr MenuItemTemplate LEVELS_ITEMS[] = {
    {MAIN_ITEM_SHOW_CURRENT, MENU_STYLE_TEXT, MENU_ATTR_DISABLED, "Show ~current", nullptr},
    {MAIN_ITEM_SHOW_NEW, MENU_STYLE_TEXT, MENU_ATTR_DISABLED, "Show ~new", nullptr},
};

constexpr MenuItemTemplate HELP_ITEMS[] = {
    {MAIN_ITEM_HELP_INDEX, MENU_STYLE_TEXT, 0, "~Help index...", nullptr},
    {MAIN_ITEM_GENERAL_HELP, MENU_STYLE_TEXT, 0, "~General help...", nullptr},
    {MAIN_ITEM_USING_HELP, MENU_STYLE_TEXT, 0, "~Using help...", nullptr},
    {0, MENU_STYLE_SEPARATOR, MENU_ATTR_DISABLED, "", nullptr},
    {MAIN_ITEM_PRODUCT_INFORMATION, MENU_STYLE_TEXT, 0, "~Product information...", nullptr},
};

// The count comes from the array itself, so adding an item needs no second change.
constexpr MenuTemplate OPTIONS_MENU = {OPTIONS_ITEMS, int32_t(std::size(OPTIONS_ITEMS))};
constexpr MenuTemplate LEVELS_MENU = {LEVELS_ITEMS, int32_t(std::size(LEVELS_ITEMS))};
constexpr MenuTemplate HELP_MENU = {HELP_ITEMS, int32_t(std::size(HELP_ITEMS))};

constexpr MenuItemTemplate BAR_ITEMS[] = {
    {MAIN_ITEM_OPTIONS, MENU_STYLE_TEXT | MENU_STYLE_SUBMENU, 0, "~Options", &OPTIONS_MENU},
    {MAIN_ITEM_LEVELS, MENU_STYLE_TEXT | MENU_STYLE_SUBMENU, 0, "~Levels", &LEVELS_MENU},
    {MAIN_ITEM_HELP, MENU_STYLE_TEXT | MENU_STYLE_SUBMENU, 0, "~Help", &HELP_MENU},
};

constexpr MenuTemplate MAIN_MENU = {BAR_ITEMS, int32_t(std::size(BAR_ITEMS))};

// The F3 in the Exit item's text is only a label; this entry is what ties the key to the command.
constexpr qrx::AccelEntry ACCEL_ENTRIES[] = {
    {qrx::ACCEL_VIRTUAL, qrx::VKEY_F3, MAIN_ITEM_EXIT},
};

constexpr qrx::AccelTable MAIN_ACCELERATORS = {ACCEL_ENTRIES, int32_t(std::size(ACCEL_ENTRIES))};

} // namespace

bool AddMainMenuResources(qrx::ModuleHandle module) {
    bool all = qrx::AddMenuResource(module, MAIN_RESOURCE_ID, &MAIN_MENU);
    // The call stands to the left of && so that the accelerators are registered even when the menu
    // failed.
    all = qrx::AddAccelResource(module, MAIN_RESOURCE_ID, &MAIN_ACCELERATORS) && all;
    return all;
}
