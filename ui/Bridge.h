#pragma once
// The request bridge: how the worker thread has the interface thread show a
// dialog or message box for it.
//
// Threading rules:
// - Every window belongs to the interface thread. The worker never creates
//   one: it fills a UiRequest in its own frame, sets `done`, posts
//   UM_REQUEST (sub-code in mp1, the block's address in mp2) to the main
//   window's client and waits on `done` without a time limit.
// - The interface writes only `result`, then clears `done`, and never
//   touches the block again: the worker's frame may be gone by then.
// - Sub-code 6 with LOAD_DIALOG_PROCESS clears `done` as soon as the dialog
//   exists and then runs it modally; the worker's further requests are
//   handled inside that modal loop.
// - The Request* calls may be made from either thread: on the interface
//   thread they run the dialog or box directly (nothing to wait for).
// - The interface never waits for the worker after start-up, and the
//   worker must not ask for a dialog while the interface waits for it.
// - PostUntilAccepted waits until the receiver's queue has room, that is
//   until the receiving thread takes messages: never call it (nor a
//   Request*) while holding a lock that thread may take.

#include "platform/kernel/Semaphore.h"
#include "platform/shell/Types.h"
#include "platform/shell/Window.h"

#include <cstdint>

// Options of a load-dialog request (sub-code 6).
constexpr uint16_t LOAD_DIALOG_DESTROY = 0x01; // destroy after processing
constexpr uint16_t LOAD_DIALOG_PROCESS = 0x02; // process modally after loading

// One request block. Sub-codes 6 and 7 use the dialog fields, 8 the
// message-box fields.
struct UiRequest {
    // 6: the loaded dialog's handle (0 when loading failed); 7: the
    // dialog's result in the low 16 bits; 8: the id of the button pressed.
    uint32_t result = 0;
    qrx::WindowHandle owner = qrx::NO_WINDOW;

    // Dialog request (6, 7).
    qrx::WindowProc procedure = nullptr;
    uint16_t dialogId = 0;
    qrx::MParam parameter = 0; // a pointer to a parameter block, or a small number
    uint16_t options = 0;      // 6 only: LOAD_DIALOG_*

    // Message-box request (8).
    uint16_t helpId = 0;
    uint16_t style = 0; // qrx::MESSAGE_* buttons, icon and behaviour
    const char* text = nullptr;
    const char* boxCaption = nullptr;

    qrx::RamSemaphore done; // set by the worker before posting, cleared by the interface
};

// True on the worker thread (its id is serviceState.workerThread).
bool OnWorkerThread();

// Posts until the queue accepts the message, yielding between tries. A
// window of the calling thread whose queue is full gets the message sent
// at once (nobody else can make room). False only when the window does not
// exist (then nothing was delivered).
bool PostUntilAccepted(qrx::WindowHandle window, qrx::MessageId msg, qrx::MParam mp1,
                       qrx::MParam mp2);

// Worker side (either thread; see above). Each answers once the interface
// has carried the request out.
// The dialog's handle: once it exists with LOAD_DIALOG_PROCESS, else once
// loaded. 0 when it could not be loaded. On the interface thread itself a
// LOAD_DIALOG_PROCESS dialog has run to its end before this answers.
qrx::WindowHandle RequestLoadDialog(qrx::WindowHandle owner, qrx::WindowProc procedure,
                                    uint16_t dialogId, qrx::MParam parameter, uint16_t options);
// The dialog's result, after it was dismissed (qrx::DIALOG_ERROR's low word
// when it could not run).
uint16_t RequestDialogBox(qrx::WindowHandle owner, qrx::WindowProc procedure, uint16_t dialogId,
                          qrx::MParam parameter);
// The id of the button that closed the box.
uint16_t RequestMessageBox(qrx::WindowHandle owner, uint16_t helpId, const char* text,
                           const char* caption, uint16_t style);

// Interface side: the main window's HandleRequest hands every sub-code to
// this. Sub-codes 6, 7 and 8 are carried out (the result written and `done`
// cleared; a null request is dropped) and answer true; any other answers
// false and is left to the caller.
bool RunBridgeRequest(uint16_t subCode, UiRequest* request);
