#include "ui/Bridge.h"

#include "base/ServiceState.h"
#include "base/WindowMessages.h"
#include "platform/kernel/Process.h"
#include "platform/shell/Dialog.h"
#include "platform/shell/MessageBox.h"
#include "platform/shell/Queue.h"
#include "platform/shell/ShellError.h"

#include <cstdio>
#include <thread>

namespace {

// Posts the request and waits for the interface to clear `done`. False
// when the main window's client is not there to take it.
bool Hand(UiRequest* request, uint16_t subCode) {
    (void)qrx::SetSemaphore(&request->done);
    if (!PostUntilAccepted(serviceState.clientWindow, UM_REQUEST, subCode,
                           qrx::PointerParam(request))) {
        std::fprintf(stderr, "tendrak: request %u has no main window to answer it\n", subCode);
        (void)qrx::ClearSemaphore(&request->done);
        return false;
    }
    (void)qrx::WaitSemaphore(&request->done);
    return true;
}

// A dialog run modally on the interface thread, parent the desktop; the
// shell's error state is cleared afterwards, whatever the dialog left.
uint16_t RunDialogHere(qrx::WindowHandle owner, qrx::WindowProc procedure, uint16_t dialogId,
                       qrx::MParam parameter) {
    uint32_t result = qrx::DialogBox(qrx::DESKTOP_WINDOW, owner, procedure, qrx::OWN_MODULE,
                                     dialogId, qrx::ParamPointer<void>(parameter));
    qrx::ClearShellError();
    return static_cast<uint16_t>(result & 0xFFFF);
}

// Loads the dialog modeless; with LOAD_DIALOG_PROCESS runs it modally, and
// with LOAD_DIALOG_DESTROY as well destroys it afterwards. `loaded` is
// called as soon as the dialog exists (the worker may go on from there).
template <typename Loaded>
qrx::WindowHandle LoadDialogHere(qrx::WindowHandle owner, qrx::WindowProc procedure,
                                 uint16_t dialogId, qrx::MParam parameter, uint16_t options,
                                 Loaded loaded) {
    qrx::WindowHandle dialog =
        qrx::LoadDialog(qrx::DESKTOP_WINDOW, owner, procedure, qrx::OWN_MODULE, dialogId,
                        qrx::ParamPointer<void>(parameter));
    loaded(dialog);
    if (dialog != qrx::NO_WINDOW && (options & LOAD_DIALOG_PROCESS) != 0) {
        qrx::ProcessDialog(dialog);
        if ((options & LOAD_DIALOG_DESTROY) != 0)
            qrx::DestroyWindow(dialog);
    }
    qrx::ClearShellError();
    return dialog;
}

} // namespace

bool OnWorkerThread() {
    qrx::ThreadId worker = serviceState.workerThread.load();
    return worker != 0 && worker == qrx::CurrentThreadId();
}

bool PostUntilAccepted(qrx::WindowHandle window, qrx::MessageId msg, qrx::MParam mp1,
                       qrx::MParam mp2) {
    while (!qrx::PostMessage(window, msg, mp1, mp2)) {
        // A full queue refuses; a window that is gone never will accept.
        if (!qrx::IsWindow(window))
            return false;
        // Only this thread could make room in its own queue: hand the
        // message over directly instead of waiting for itself.
        if (qrx::QueueOfWindow(window) == qrx::QueueOfCurrentThread()) {
            qrx::SendMessage(window, msg, mp1, mp2);
            return true;
        }
        std::this_thread::yield();
    }
    return true;
}

qrx::WindowHandle RequestLoadDialog(qrx::WindowHandle owner, qrx::WindowProc procedure,
                                    uint16_t dialogId, qrx::MParam parameter, uint16_t options) {
    if (!OnWorkerThread())
        return LoadDialogHere(owner, procedure, dialogId, parameter, options,
                              [](qrx::WindowHandle) {});
    UiRequest request;
    request.owner = owner;
    request.procedure = procedure;
    request.dialogId = dialogId;
    request.parameter = parameter;
    request.options = options;
    if (!Hand(&request, REQ_LOAD_DIALOG))
        return qrx::NO_WINDOW;
    return request.result;
}

uint16_t RequestDialogBox(qrx::WindowHandle owner, qrx::WindowProc procedure, uint16_t dialogId,
                          qrx::MParam parameter) {
    if (!OnWorkerThread())
        return RunDialogHere(owner, procedure, dialogId, parameter);
    UiRequest request;
    request.owner = owner;
    request.procedure = procedure;
    request.dialogId = dialogId;
    request.parameter = parameter;
    if (!Hand(&request, REQ_DIALOG_BOX))
        return static_cast<uint16_t>(qrx::DIALOG_ERROR);
    return static_cast<uint16_t>(request.result & 0xFFFF);
}

uint16_t RequestMessageBox(qrx::WindowHandle owner, uint16_t helpId, const char* text,
                           const char* caption, uint16_t style) {
    if (!OnWorkerThread())
        return qrx::MessageBox(qrx::DESKTOP_WINDOW, owner, text, caption, helpId, style);
    UiRequest request;
    request.owner = owner;
    request.helpId = helpId;
    request.style = style;
    request.text = text;
    request.boxCaption = caption;
    if (!Hand(&request, REQ_MESSAGE_BOX))
        return qrx::MESSAGE_RESULT_ERROR;
    return static_cast<uint16_t>(request.result);
}

namespace {

void RunLoadDialogRequest(UiRequest* request) {
    // Once `done` is clear the block may be gone: take what is needed first.
    LoadDialogHere(request->owner, request->procedure, request->dialogId, request->parameter,
                   request->options, [request](qrx::WindowHandle dialog) {
                       request->result = dialog;
                       (void)qrx::ClearSemaphore(&request->done);
                   });
}

void RunDialogBoxRequest(UiRequest* request) {
    uint16_t result =
        RunDialogHere(request->owner, request->procedure, request->dialogId, request->parameter);
    request->result = result;
    (void)qrx::ClearSemaphore(&request->done);
}

void RunMessageBoxRequest(UiRequest* request) {
    request->result = qrx::MessageBox(qrx::DESKTOP_WINDOW, request->owner, request->text,
                                      request->boxCaption, request->helpId, request->style);
    (void)qrx::ClearSemaphore(&request->done);
}

} // namespace

bool RunBridgeRequest(uint16_t subCode, UiRequest* request) {
    switch (subCode) {
    case REQ_LOAD_DIALOG:
        if (request != nullptr)
            RunLoadDialogRequest(request);
        return true;
    case REQ_DIALOG_BOX:
        if (request != nullptr)
            RunDialogBoxRequest(request);
        return true;
    case REQ_MESSAGE_BOX:
        if (request != nullptr)
            RunMessageBoxRequest(request);
        return true;
    default:
        return false;
    }
}
