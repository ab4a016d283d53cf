#pragma once
// Menus: a menu bar (or a title-bar button such as the system menu) built
// from a menu resource, with submenus that open below it, separators,
// disabled and checked items, mnemonics ("~") and accelerator texts (after
// "\t"). Choosing an item posts its owner frame QM_COMMAND (id,
// COMMAND_FROM_MENU), or QM_SYSTEM_COMMAND for the system menu's items and
// MENU_STYLE_SYSTEM_COMMAND items, or QM_HELP for MENU_STYLE_HELP items.

#include "platform/shell/Messages.h"
#include "platform/shell/Resources.h"
#include "platform/shell/Types.h"

#include <cstdint>

namespace qrx {

// Window style of a menu that is a button in the title bar (the system menu).
constexpr uint32_t MENU_TITLE_BUTTON = 0x0002;

// The menu resource as a child of `frame`, with id FRAME_ID_MENU, not yet
// laid out (send the frame QM_UPDATE_FRAME). 0 when the id is unknown.
WindowHandle LoadMenu(WindowHandle frame, ModuleHandle module, uint16_t id);
WindowHandle CreateMenu(WindowHandle frame, const MenuTemplate* menu, uint16_t windowId,
                        uint32_t style);

// mp1 = MakeParam(item, 1 to search submenus); mp2 = MakeParam(mask, values).
// Answers 1 when the item was found.
constexpr MessageId QM_MENU_SET_ATTRIBUTE = 0x0270;
// mp1 = MakeParam(item, search submenus); mp2 = mask. Answers the masked
// attributes (0 for a missing item: ask QM_MENU_ITEM_EXISTS).
constexpr MessageId QM_MENU_QUERY_ATTRIBUTE = 0x0271;
constexpr MessageId QM_MENU_SET_TEXT = 0x0272;    // mp1 as above, mp2 const char*
constexpr MessageId QM_MENU_SET_BITMAP = 0x0273;  // mp1 as above, mp2 a system bitmap id
constexpr MessageId QM_MENU_ITEM_EXISTS = 0x0274; // mp1 as above
// Opens the menu for the keyboard: the first item highlighted.
constexpr MessageId QM_MENU_OPEN = 0x0275;
// mp1 low: an item id. Chooses it as a click would (opening nothing);
// answers SCRIPT_MENU_DONE, _DISABLED (the item or a submenu above it is
// disabled) or _MISSING.
constexpr MessageId QM_MENU_CHOOSE = 0x0276;
constexpr MessageId QM_MENU_CLOSE = 0x0277; // closes open submenus

bool EnableMenuItem(WindowHandle menu, uint16_t item, bool enable);
bool IsMenuItemEnabled(WindowHandle menu, uint16_t item);

} // namespace qrx
