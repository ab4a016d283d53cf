#include "base/MessageIds.h"
#include "base/PersonPort.h"
#include "base/ServiceState.h"
#include "base/WindowMessages.h"
#include "log/Log.h"
#include "platform/shell/Dialog.h"
#include "platform/shell/MessageBox.h"
#include "platform/shell/Messages.h"
#include "platform/shell/Queue.h"
#include "ui/Bridge.h"
#include "ui/DialogTemplates.h"
#include "ui/HelpTable.h"
#include "ui/MainWindow.h"
#include "ui/RebootDialog.h"
#include "ui/ToolMessage.h"

using namespace qrx;

namespace {

constexpr uint16_t MSG_SERVICE_APPLIED = 30;
constexpr uint16_t MSG_RESTART_FROM_DISKETTE = 39;
constexpr uint16_t MSG_NO_PRODUCTS = 48;

// The tool's own quit after service: QuitHook ends the run without asking.
constexpr MParam QUIT_AT_ONCE = 1;

void ServiceDone() {
    ShowToolMessage(MSG_SERVICE_APPLIED, HELP_ID_SERVICE_DONE, MESSAGE_OK | MESSAGE_MOVABLE,
                    serviceState.frameWindow);
    // Posted after the notice has returned. The Exit command posts the same message with 0 in
    // place of QUIT_AT_ONCE, which is how QuitHook can tell the two apart.
    PostMessage(serviceState.frameWindow, QM_QUIT, QUIT_AT_ONCE, 0);
}

// The machine is restarted from diskette 1; the notice never closes.
void RestartFromDiskette() {
    // The log has to be closed first: the dialog at the end does not close, so nothing placed
    // after it would run.
    CloseLog();
    PromptForDiskette(1, DSK_CHECK_LABEL, serviceState.frameWindow, MSG_INSERT_DISKETTE);
    // The creation parameter carries the message number itself, not an address, and must not be
    // dereferenced.
    DialogBox(DESKTOP_WINDOW, serviceState.frameWindow, RebootDialog, OWN_MODULE, DLG_REBOOT,
              ParamPointer<void>(MSG_RESTART_FROM_DISKETTE));
}

} // namespace

void HandleRequest(uint16_t subCode, UiRequest* request) {
    if (RunBridgeRequest(subCode, request))
        return;
    switch (subCode) {
    case REQ_SEARCH_DONE:
        EnableCommands();
        return;
    case REQ_SERVICE_DONE:
        ServiceDone();
        return;
    case REQ_RESTART_FROM_DISKETTE:
        RestartFromDiskette();
        return;
    case REQ_NO_PRODUCTS:
        ShowToolMessage(MSG_NO_PRODUCTS, HELP_ID_NO_PRODUCTS,
                        MESSAGE_OK | MESSAGE_ICON_WARNING | MESSAGE_MOVABLE,
                        serviceState.frameWindow);
        return;
    default:
        return;
    }
}
