#include "ui/ServiceCommand.h"

#include "base/ServiceState.h"
#include "base/WindowMessages.h"
#include "engine/Selection.h"
#include "log/Log.h"
#include "platform/shell/Dialog.h"
#include "platform/shell/MessageBox.h"
#include "platform/shell/Queue.h"
#include "ui/DialogTemplates.h"
#include "ui/HelpTable.h"
#include "ui/InitiatingServiceDialog.h"
#include "ui/MainWindow.h"
#include "ui/ProductListSelection.h"
#include "ui/ToolMessage.h"

using namespace qrx;

namespace {

constexpr uint16_t MSG_NOTHING_SELECTED = 128;
constexpr uint16_t MSG_ALREADY_AT_LEVEL = 76;
constexpr uint16_t MSG_INITIATING_SERVICE = 54;
constexpr uint16_t CONTINUE = 1;

} // namespace

void RunServiceCommand() {
    ApplyListSelection(serviceState.productList, serviceState.products, serviceState.directories);
    if (!SelectionComplete(serviceState.directories, serviceState.products)) {
        ShowToolMessage(MSG_NOTHING_SELECTED, HELP_ID_NOTHING_SELECTED,
                        MESSAGE_OK | MESSAGE_ICON_WARNING | MESSAGE_MOVABLE,
                        serviceState.frameWindow);
        return;
    }
    if (AllAtPackageLevel(serviceState.products) &&
        ShowToolMessage(MSG_ALREADY_AT_LEVEL, HELP_ID_ALREADY_AT_LEVEL,
                        MESSAGE_OK_CANCEL | MESSAGE_ICON_WARNING | MESSAGE_HELP | MESSAGE_MOVABLE,
                        serviceState.frameWindow) != MESSAGE_RESULT_OK)
        return;
    // Only Continue starts the service; Cancel, Close or a dialog that
    // could not run do not.
    if (DialogBox(DESKTOP_WINDOW, serviceState.frameWindow, InitiatingServiceDialog, OWN_MODULE,
                  DLG_INITIATING_SERVICE, nullptr) != CONTINUE)
        return;
    DisableCommands();
    WriteLogHeader(MSG_INITIATING_SERVICE, 1);
    PostQueueMessage(serviceState.workerQueue, CMD_SERVICE, 0, 0);
}
