#pragma once
// Frame windows: a top-level window with frame controls (title bar, system
// menu, menu bar, minimise and maximise buttons, a sizing, dialog or thin
// border) around a client window; its icon and accelerator table. Dialogs
// and message boxes are frames too (Dialog.h).
//
// The frame passes QM_COMMAND, QM_HELP, QM_CONTROL and QM_CLOSE on to its
// client; so the frame's Close (system menu, Alt+F4) reaches the client as
// QM_CLOSE, whose default processing posts QM_QUIT to the queue.
//
// Keys: accelerators of the active frame become QM_COMMAND (or
// QM_SYSTEM_COMMAND, QM_HELP) to it; F10, or Alt pressed and released
// alone, opens the menu bar (else the system menu); a frame with a system
// menu takes the keys its items show (Alt+F4, F5, F7, F9, F10, Ctrl+Esc);
// F1 asks for help.

#include "platform/shell/Messages.h"
#include "platform/shell/Resources.h"
#include "platform/shell/Types.h"

#include <cstdint>

namespace qrx {

// Frame creation flags.
constexpr uint32_t FRAME_TITLE_BAR = 0x0001;
constexpr uint32_t FRAME_SYSTEM_MENU = 0x0002;
constexpr uint32_t FRAME_MENU = 0x0004; // the menu bar of the resource id
constexpr uint32_t FRAME_SIZE_BORDER = 0x0008;
constexpr uint32_t FRAME_MINIMIZE = 0x0010;
constexpr uint32_t FRAME_MAXIMIZE = 0x0020;
constexpr uint32_t FRAME_DIALOG_BORDER = 0x0040;
constexpr uint32_t FRAME_BORDER = 0x0080;
constexpr uint32_t FRAME_SHELL_POSITION = 0x0100; // the shell picks the position
constexpr uint32_t FRAME_TASK_LIST = 0x0200;      // an entry in the task list
constexpr uint32_t FRAME_ICON = 0x0400;           // the pointer of the resource id
constexpr uint32_t FRAME_ACCELERATORS = 0x0800;   // the accelerator table of the resource id
constexpr uint32_t FRAME_NO_MOVE = 0x1000;        // the title bar does not drag the frame
constexpr uint32_t FRAME_STANDARD =
    FRAME_TITLE_BAR | FRAME_SYSTEM_MENU | FRAME_MENU | FRAME_SIZE_BORDER | FRAME_MINIMIZE |
    FRAME_MAXIMIZE | FRAME_SHELL_POSITION | FRAME_TASK_LIST | FRAME_ICON | FRAME_ACCELERATORS;

// Ids of the frame controls.
constexpr uint16_t FRAME_ID_SYSTEM_MENU = 0x8002;
constexpr uint16_t FRAME_ID_TITLE_BAR = 0x8003;
constexpr uint16_t FRAME_ID_MIN_MAX = 0x8004;
constexpr uint16_t FRAME_ID_MENU = 0x8005;
constexpr uint16_t FRAME_ID_CLIENT = 0x8008;

// Lays out the frame controls again, e.g. after a menu was loaded into the
// frame. mp1: FRAME_UPDATE_* of what changed.
constexpr MessageId QM_UPDATE_FRAME = 0x0042;
constexpr uint32_t FRAME_UPDATE_SYSTEM_MENU = 0x0002;
constexpr uint32_t FRAME_UPDATE_MENU = 0x0004;

// System commands (QM_SYSTEM_COMMAND mp1 low word).
constexpr uint16_t SYSTEM_COMMAND_SIZE = 0x8000;
constexpr uint16_t SYSTEM_COMMAND_MOVE = 0x8001;
constexpr uint16_t SYSTEM_COMMAND_MINIMIZE = 0x8002;
constexpr uint16_t SYSTEM_COMMAND_MAXIMIZE = 0x8003;
constexpr uint16_t SYSTEM_COMMAND_CLOSE = 0x8004;
constexpr uint16_t SYSTEM_COMMAND_RESTORE = 0x8008;
constexpr uint16_t SYSTEM_COMMAND_TASK_LIST = 0x8011;

// Creates a frame (hidden unless `style` has WIN_VISIBLE) with a client of
// `clientClass` (nullptr: none), the frame controls `frameFlags` asks for,
// and the menu, icon and accelerators of `resourceId` in `module`. The
// size starts at half the screen; with FRAME_SHELL_POSITION the shell
// places frames one under another. *client receives the client (or 0).
// The frame's window id is 1 (SetWindowId changes it). Answers 0 when a
// resource that was asked for is missing or a window cannot be created
// (nothing is left behind; QueryShellError says which).
WindowHandle CreateStandardFrame(WindowHandle parent, uint32_t style, uint32_t frameFlags,
                                 const char* clientClass, const char* title, uint32_t clientStyle,
                                 ModuleHandle module, uint16_t resourceId, WindowHandle* client);

bool SetFrameAccelTable(WindowHandle frame, const AccelTable* table);
const AccelTable* QueryFrameAccelTable(WindowHandle frame);
// The flags the frame (or dialog) was created with.
uint32_t QueryFrameFlags(WindowHandle frame);
// The part of the frame inside its border and below its title and menu
// bars, in the frame's coordinates.
bool QueryFrameClientRect(WindowHandle frame, Rect* rect);
// The frame's icon (0 when it has none); the frame keeps it.
BitmapHandle QueryFrameIcon(WindowHandle frame);
bool IsFrameMinimized(WindowHandle frame);
bool IsFrameMaximized(WindowHandle frame);

// Installs the frame key handling (accelerators, F10, Alt). Creating a
// frame or a dialog does it.
void InstallFrameKeys();

} // namespace qrx
