#pragma once
// The main window: the client (class FixToolWindow, procedure MAINWNDPROC)
// of the frame that start-up creates hidden, with the product list, its
// heading and the Service and Select directories buttons; the commands of
// its menu, buttons, accelerator and keys; and the worker's requests
// (UM_REQUEST), carried out here on the interface thread.
//
// Interface thread only. The worker reaches the window only by posting
// UM_REQUEST to the client; the window reaches the worker only by posting
// CMD_INSPECT, CMD_SEARCH and CMD_SERVICE to its queue, and never waits for
// it. While a phase runs the lists belong to the worker: the commands that
// read them are disabled, and arrive here as nothing (a key or a stale
// posted command included).

#include "platform/shell/Types.h"
#include "platform/shell/Window.h"
#include "ui/Bridge.h"

#include <cstdint>

constexpr const char* MAIN_WINDOW_CLASS = "FixToolWindow";

// Registers the client class: redrawn whole when sized, no window words.
bool RegisterMainWindowClass(qrx::AnchorHandle anchor);

qrx::MResult MAINWNDPROC(qrx::WindowHandle window, qrx::MessageId msg, qrx::MParam mp1,
                         qrx::MParam mp2);

// On UM_START: diskette 1, the frame sized to 497 x 320 of a 640 x 480
// screen and shown, the four children created, the inspect and search
// phases started.
void LayOutMainWindow();

// Fills the update area and re-places the four children for the client's
// present size (the button sizes stay those of LayOutMainWindow).
void PaintMainWindow(qrx::WindowHandle client);

// A command of the menu, a button, the accelerator or HandleKey.
void HandleCommand(uint16_t command);

// A UM_REQUEST of the worker; `request` is the block of sub-codes 6, 7 and 8.
void HandleRequest(uint16_t subCode, UiRequest* request);

// A character message that reached the client (the children pass up the
// keys they do not use): Enter, new-line, Tab, back-tab, Left, Right and
// Alt with a button's mnemonic.
void HandleKey(qrx::MParam mp1, qrx::MParam mp2);

// The Service, Select directories and level commands, menu items and
// buttons; enabling gives the focus to the Service button. Enabling gives
// the lists back to the interface (serviceState.listsWithWorker 0),
// disabling hands them to the worker.
void EnableCommands();
void DisableCommands();
