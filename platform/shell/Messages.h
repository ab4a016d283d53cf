#pragma once
// The shell's message numbers, the key flags and virtual keys of the
// character message, and the queries the automation script asks windows.
//
// Ranges: 0x0001-0x01FF and 0x0F00-0x0F1F are the core's; 0x0200-0x0221 and
// 0x0230-0x0EFF are free for control classes (list box, edit, frame, menu
// messages); 0x0222-0x022E are the help manager's; 0x1000 and up belong to
// the program (QM_USER).

#include "platform/shell/Types.h"

#include <cstdint>

namespace qrx {

// --- Messages with fixed numbers -------------------------------------------

constexpr MessageId QM_NULL = 0x0000;
// mp1: the creation data given to CreateWindow; mp2: const CreateParams*.
// Answer non-zero to refuse the creation.
constexpr MessageId QM_CREATE = 0x0001;
// mp1 low: command id; mp2 low: COMMAND_FROM_*, mp2 high: 1 when by mouse.
constexpr MessageId QM_COMMAND = 0x0020;
constexpr MessageId QM_SYSTEM_COMMAND = 0x0021; // same layout as QM_COMMAND
// mp1 low: the help id (a control or menu id); mp2 as QM_COMMAND.
constexpr MessageId QM_HELP = 0x0022;
constexpr MessageId QM_PAINT = 0x0023;
constexpr MessageId QM_TIMER = 0x0024; // mp1 low: the timer id
constexpr MessageId QM_CLOSE = 0x0029; // default: post QM_QUIT to the window's queue
constexpr MessageId QM_QUIT = 0x002A;
// A notification from a control to its owner: mp1 = MakeParam(id, code),
// mp2: control-specific.
constexpr MessageId QM_CONTROL = 0x0030;
constexpr MessageId QM_INIT_DIALOG = 0x003B; // mp1: focus window, mp2: creation parameter
// mp1: the character (low word) to test against the window's mnemonic.
constexpr MessageId QM_MATCH_MNEMONIC = 0x003D;
// mp1 = MakeParam(key flags, repeat count | scan code << 8);
// mp2 = MakeParam(character, virtual key).
constexpr MessageId QM_CHAR = 0x007A;

// --- The core's own messages ----------------------------------------------

constexpr MessageId QM_DESTROY = 0x0102; // sent before the children are destroyed
constexpr MessageId QM_SHOW = 0x0103;    // mp1: 1 shown, 0 hidden
constexpr MessageId QM_ENABLE = 0x0104;  // mp1: 1 enabled, 0 disabled
constexpr MessageId QM_MOVE = 0x0105;    // the position relative to the parent changed
// mp1 = MakeParam(old cx, old cy), mp2 = MakeParam(new cx, new cy).
constexpr MessageId QM_SIZE = 0x0106;
// mp1: 1 activated, 0 deactivated; mp2: the other top-level window.
constexpr MessageId QM_ACTIVATE = 0x0107;
// mp1: the other window; mp2: 1 when this window gains the focus, 0 loses it.
constexpr MessageId QM_FOCUS_CHANGE = 0x0108;
constexpr MessageId QM_TEXT_CHANGED = 0x0109; // the window text was set
constexpr MessageId QM_CAPTURE_LOST = 0x010A; // the mouse capture went elsewhere

// Mouse: mp1 = MakeParam(x, y) in the window's own coordinates (signed),
// mp2 = MakeParam(0, key flags held: KEY_SHIFT, KEY_CTRL, KEY_ALT).
// The default procedure of QM_BUTTON1_DOWN activates the top-level window
// and gives the window the focus (both only when the window is enabled).
constexpr MessageId QM_MOUSE_MOVE = 0x0110;
constexpr MessageId QM_BUTTON1_DOWN = 0x0111;
constexpr MessageId QM_BUTTON1_UP = 0x0112;
constexpr MessageId QM_BUTTON1_DOUBLE = 0x0113;
constexpr MessageId QM_BUTTON2_DOWN = 0x0114;
constexpr MessageId QM_BUTTON2_UP = 0x0115;

// --- Help manager range ---------------------------------------------------

constexpr MessageId QM_HELP_FIRST = 0x0222;
constexpr MessageId QM_HELP_DISPLAY = 0x0222;  // "using help"
constexpr MessageId QM_HELP_EXTENDED = 0x0223; // general help of the active window
constexpr MessageId QM_HELP_INDEX = 0x022A;
constexpr MessageId QM_HELP_ERROR = 0x022E; // mp1: the help error code
constexpr MessageId QM_HELP_LAST = 0x022E;

constexpr MessageId QM_USER = 0x1000;

// Sources of a command (QM_COMMAND mp2 low word).
constexpr uint16_t COMMAND_FROM_BUTTON = 1;
constexpr uint16_t COMMAND_FROM_MENU = 2;
constexpr uint16_t COMMAND_FROM_ACCELERATOR = 3;
constexpr uint16_t COMMAND_FROM_OTHER = 0;

// --- Key flags (QM_CHAR mp1 low word) -------------------------------------

constexpr uint16_t KEY_VIRTUAL = 0x0002; // mp2 high word holds a virtual key
constexpr uint16_t KEY_ALT = 0x0020;
constexpr uint16_t KEY_UP = 0x0040;   // the key was released
constexpr uint16_t KEY_CHAR = 0x0100; // mp2 low word holds a character (code page byte)
constexpr uint16_t KEY_SHIFT = 0x0200;
constexpr uint16_t KEY_CTRL = 0x0400;
constexpr uint16_t KEY_SCANCODE = 0x0800; // mp1 high word's high byte holds a scan code
constexpr uint16_t KEY_REPEAT = 0x1000;   // auto-repeat of a key held down

// --- Virtual keys (QM_CHAR mp2 high word) ---------------------------------

constexpr uint16_t VKEY_TAB = 0x06;
constexpr uint16_t VKEY_BACKTAB = 0x07;
constexpr uint16_t VKEY_NEWLINE = 0x08; // the main keyboard's Enter
constexpr uint16_t VKEY_LEFT = 0x15;
constexpr uint16_t VKEY_RIGHT = 0x17;
constexpr uint16_t VKEY_ENTER = 0x1E; // the keypad's Enter
constexpr uint16_t VKEY_ESC = 0x40;
constexpr uint16_t VKEY_SPACE = 0x41;
constexpr uint16_t VKEY_BACKSPACE = 0x42;
constexpr uint16_t VKEY_UP = 0x43;
constexpr uint16_t VKEY_DOWN = 0x44;
constexpr uint16_t VKEY_HOME = 0x45;
constexpr uint16_t VKEY_END = 0x46;
constexpr uint16_t VKEY_PAGE_UP = 0x47;
constexpr uint16_t VKEY_PAGE_DOWN = 0x48;
constexpr uint16_t VKEY_INSERT = 0x49;
constexpr uint16_t VKEY_DELETE = 0x4A;
constexpr uint16_t VKEY_SHIFT = 0x4B;
constexpr uint16_t VKEY_CTRL = 0x4C;
constexpr uint16_t VKEY_ALT = 0x4D;
constexpr uint16_t VKEY_F1 = 0x50; // F1 to F12 are VKEY_F1 + 0 .. VKEY_F1 + 11
constexpr uint16_t VKEY_F2 = 0x51;
constexpr uint16_t VKEY_F3 = 0x52;
constexpr uint16_t VKEY_F4 = 0x53;
constexpr uint16_t VKEY_F5 = 0x54;
constexpr uint16_t VKEY_F6 = 0x55;
constexpr uint16_t VKEY_F7 = 0x56;
constexpr uint16_t VKEY_F8 = 0x57;
constexpr uint16_t VKEY_F9 = 0x58;
constexpr uint16_t VKEY_F10 = 0x59;
constexpr uint16_t VKEY_F11 = 0x5A;
constexpr uint16_t VKEY_F12 = 0x5B;

// --- Script queries --------------------------------------------------------
// The automation script and the transcript learn what a window is and holds
// by sending it these messages (on the window's own thread, like any send).
// A control class answers the ones that apply to it; the default procedure
// answers 0 for each, so a plain window is a window with a text.

// Answer MakeParam(SCRIPT_ROLE_*, SCRIPT_FLAG_*).
constexpr MessageId QM_SCRIPT_ROLE = 0x0F00;
// mp1: std::string* to receive the window's script-visible text (code page
// bytes): a list box or multi-line edit gives its lines joined by line
// feeds, a message box its message text. Answer 1 when filled; 0 means "use
// the window text".
constexpr MessageId QM_SCRIPT_TEXT = 0x0F01;
// mp1: const std::vector<int32_t>* lines (0-based; empty = none). Make
// exactly those lines the selection, as clicks would (with the
// notifications clicks send). Answer 1 when done, 0 when impossible.
constexpr MessageId QM_SCRIPT_SELECT = 0x0F02;
// mp1 low: a menu item id. Choose it as a person would. Answer one of
// SCRIPT_MENU_*.
constexpr MessageId QM_SCRIPT_MENU = 0x0F03;
// A diskette prompt answers MakeParam(drive letter, medium index (1-based))
// of the medium it waits for; every other window answers 0.
constexpr MessageId QM_SCRIPT_MEDIUM = 0x0F04;
// A dialog whose answer under `auto` is not its default button answers the
// id of the push button `auto` presses (a fatal error report: Exit, since
// its default only shows the report again); 0 means the default button.
constexpr MessageId QM_SCRIPT_AUTO_BUTTON = 0x0F05;

constexpr uint16_t SCRIPT_ROLE_NONE = 0;
constexpr uint16_t SCRIPT_ROLE_FRAME = 1;
constexpr uint16_t SCRIPT_ROLE_DIALOG = 2;
constexpr uint16_t SCRIPT_ROLE_MESSAGE_BOX = 3;
constexpr uint16_t SCRIPT_ROLE_PUSH_BUTTON = 4;
constexpr uint16_t SCRIPT_ROLE_LIST_BOX = 5;
constexpr uint16_t SCRIPT_ROLE_EDIT = 6;
constexpr uint16_t SCRIPT_ROLE_STATIC = 7;
constexpr uint16_t SCRIPT_ROLE_MENU = 8;
constexpr uint16_t SCRIPT_ROLE_OTHER = 9;

constexpr uint16_t SCRIPT_FLAG_DEFAULT = 0x0001; // the default push button of its dialog

constexpr MResult SCRIPT_MENU_MISSING = 0;
constexpr MResult SCRIPT_MENU_DONE = 1;
constexpr MResult SCRIPT_MENU_DISABLED = 2;

} // namespace qrx
