#include "ui/DialogFrame.h"

#include "platform/shell/Frame.h"
#include "platform/shell/Menu.h"
#include "platform/shell/Paint.h"
#include "platform/shell/Queue.h"
#include "platform/shell/Window.h"

#include <iterator>

using namespace qrx;

namespace {

constexpr MenuItemTemplate CLOSABLE_COMMANDS[] = {
    {SYSTEM_COMMAND_MOVE, MENU_STYLE_TEXT, 0, "~Move\tAlt+F7", nullptr},
    {SYSTEM_COMMAND_CLOSE, MENU_STYLE_TEXT, 0, "~Close\tAlt+F4", nullptr},
    {SYSTEM_COMMAND_TASK_LIST, MENU_STYLE_TEXT, 0, "Switch ~to...\tCtrl+Esc", nullptr},
};
constexpr MenuItemTemplate FIXED_COMMANDS[] = {
    {SYSTEM_COMMAND_MOVE, MENU_STYLE_TEXT, 0, "~Move\tAlt+F7", nullptr},
    {SYSTEM_COMMAND_TASK_LIST, MENU_STYLE_TEXT, 0, "Switch ~to...\tCtrl+Esc", nullptr},
};
constexpr MenuTemplate CLOSABLE_SUBMENU{CLOSABLE_COMMANDS, int32_t(std::size(CLOSABLE_COMMANDS))};
constexpr MenuTemplate FIXED_SUBMENU{FIXED_COMMANDS, int32_t(std::size(FIXED_COMMANDS))};

// One button in the title bar; its picture is set when it is loaded.
constexpr MenuItemTemplate CLOSABLE_BUTTON[] = {
    {DIALOG_SYSTEM_MENU_ITEM, MENU_STYLE_BITMAP | MENU_STYLE_SUBMENU, 0, "", &CLOSABLE_SUBMENU}};
constexpr MenuItemTemplate FIXED_BUTTON[] = {
    {DIALOG_SYSTEM_MENU_ITEM, MENU_STYLE_BITMAP | MENU_STYLE_SUBMENU, 0, "", &FIXED_SUBMENU}};
constexpr MenuTemplate CLOSABLE_MENU{CLOSABLE_BUTTON, 1};
constexpr MenuTemplate FIXED_MENU{FIXED_BUTTON, 1};

} // namespace

void SetUpDialogFrame(WindowHandle dialog, uint16_t menuNumber) {
    if (menuNumber == MENU_DIALOG_CLOSABLE_ALIAS)
        menuNumber = MENU_DIALOG_CLOSABLE;
    else if (menuNumber == MENU_DIALOG_FIXED_ALIAS)
        menuNumber = MENU_DIALOG_FIXED;
    WindowHandle menu = LoadMenu(dialog, OWN_MODULE, menuNumber);
    if (menu == NO_WINDOW)
        return;
    SetWindowStyle(menu, MENU_TITLE_BUTTON, MENU_TITLE_BUTTON);
    SetWindowId(menu, FRAME_ID_SYSTEM_MENU);
    SendMessage(menu, QM_MENU_SET_BITMAP, DIALOG_SYSTEM_MENU_ITEM, SYSTEM_BITMAP_SYSTEM_MENU);
    SendMessage(dialog, QM_UPDATE_FRAME, FRAME_UPDATE_SYSTEM_MENU, 0);
    // No tables 192 and 193 are registered: a frame with a system menu
    // takes the keys its items show (Alt+F7, Alt+F4, Ctrl+Esc) by itself.
    // A table registered under the menu's number would be used.
    if (const AccelTable* table = LoadAccelTable(OWN_MODULE, menuNumber))
        SetFrameAccelTable(dialog, table);
}

bool AddDialogFrameMenus(ModuleHandle module) {
    bool closable = AddMenuResource(module, MENU_DIALOG_CLOSABLE, &CLOSABLE_MENU);
    bool fixed = AddMenuResource(module, MENU_DIALOG_FIXED, &FIXED_MENU);
    return closable && fixed;
}
