#pragma once
// The help manager: a help instance reads a help library (HelpLibrary.h),
// knows a help table (Resources.h) from window ids to panels, is associated
// with a frame, and shows panels in its help window. Windows owned by the
// frame (its dialogs and message boxes) reach it too.
//
// Requests to the instance (SendMessage to its handle):
//   QM_HELP_DISPLAY: the "using help" panel;
//   QM_HELP_EXTENDED: the general help of the active window (its help
//     table entry's extended panel);
//   QM_HELP_INDEX: the help index;
//   QM_HELP_SHOW_PANEL (mp1 low: panel id).
// Errors go to the associated frame's client (else the frame) as
// QM_HELP_ERROR with the error code in mp1.

#include "platform/shell/Messages.h"
#include "platform/shell/Resources.h"
#include "platform/shell/Types.h"

#include <cstdint>
#include <string>

namespace qrx {

using HelpInstance = WindowHandle;

constexpr MessageId QM_HELP_SHOW_PANEL = 0x0224;

// Error codes.
constexpr uint32_t HELP_ERROR_NO_PANEL = 0x1003;    // the library has no such panel
constexpr uint32_t HELP_ERROR_NO_ENTRY = 0x1004;    // no help table entry for the window
constexpr uint32_t HELP_ERROR_NO_TABLE = 0x1005;    // the help table resource is missing
constexpr uint32_t HELP_ERROR_NO_INSTANCE = 0x1006; // nothing associated with the window
// The library cannot be opened or is damaged: help is unusable.
constexpr uint32_t HELP_ERROR_LIBRARY = 0x2007;

// The window id of every help window.
constexpr uint16_t HELP_WINDOW_ID = 0x7F00;
// Panel ids the help window reports for what is not a library panel.
constexpr uint16_t HELP_PANEL_INDEX = 0xFFFE;
constexpr uint16_t HELP_PANEL_USING = 0xFFFF;

struct HelpInit {
    ModuleHandle module = OWN_MODULE;
    uint16_t helpTableId = 0;
    const char* title = "";   // the help window's title
    const char* library = ""; // host path of the help library
    // The library as a program names it, a target path read through the
    // kernel's files; used instead of `library` when set.
    const char* targetLibrary = nullptr;
    uint32_t returnCode = 0; // set by CreateHelpInstance: 0 or HELP_ERROR_*
};

// Creates the instance and reads the library. Answers the instance even
// when init->returnCode reports an error (the caller then destroys it);
// 0 only when the shell has not started.
HelpInstance CreateHelpInstance(HelpInit* init);
bool DestroyHelpInstance(HelpInstance help);
bool AssociateHelpInstance(HelpInstance help, WindowHandle frame);
// The instance that serves `window`: associated with its top-level window
// or with an owner up that window's owner chain; 0 when none.
HelpInstance QueryHelpInstance(WindowHandle window);

// What the help window shows: its handle (0 while never shown) and the
// panel (0 none, HELP_PANEL_INDEX, HELP_PANEL_USING or a library panel).
WindowHandle QueryHelpWindow(HelpInstance help);
uint16_t QueryHelpPanel(HelpInstance help);

// Help for an item of a window (a dialog's help button, F1, a menu item):
// the item's panel in the window's subtable, else the window's extended
// panel. Errors go out as QM_HELP_ERROR. False when nothing was shown.
bool RequestHelp(WindowHandle window, uint16_t item);

} // namespace qrx
