#include "ui/PersonDialogs.h"

#include "base/MemoryPool.h"
#include "base/ServiceState.h"
#include "base/WindowMessages.h"
#include "platform/shell/Input.h"
#include "platform/shell/MessageBox.h"
#include "platform/shell/Queue.h"
#include "platform/shell/Window.h"
#include "ui/ApplicationInUseDialog.h"
#include "ui/Bridge.h"
#include "ui/DialogTemplates.h"
#include "ui/ErrorReport.h"
#include "ui/InsertDisketteDialog.h"
#include "ui/PermissionDialog.h"
#include "ui/UpdatingFilesDialog.h"
#include "ui/WaitDialog.h"

namespace {

void AskForDiskette(DisketteRequest* request, uint16_t mediaType, uint32_t owner) {
    // The two templates differ only in the drive icon they show.
    uint16_t dialogId = mediaType == MEDIA_525 ? DLG_INSERT_DISKETTE_525 : DLG_INSERT_DISKETTE;
    RequestDialogBox(owner, InsertDisketteDialog, dialogId, qrx::PointerParam(request));
}

uint16_t AskFileInUse(const FileInUseRecord* record, uint32_t owner) {
    qrx::Alarm(qrx::ALARM_WARNING);
    return RequestDialogBox(owner, ApplicationInUseDialog, DLG_FILE_IN_USE,
                            qrx::PointerParam(record));
}

uint16_t AskPermission(uint16_t dialogId, const char* file, uint32_t owner) {
    return RequestDialogBox(owner, PermissionDialog, dialogId, qrx::PointerParam(file));
}

uint16_t AskNewerFile(const char* file, uint32_t owner) {
    return AskPermission(DLG_NEWER_FILE, file, owner);
}

uint16_t AskProtectedFile(const char* file, uint32_t owner) {
    return AskPermission(DLG_PROTECTED_FILE, file, owner);
}

uint16_t AskKeepOldFile(const char* file, uint32_t owner) {
    return AskPermission(DLG_KEEP_OLD_FILE, file, owner);
}

void ShowInformation(const char* text, const char* caption, uint32_t owner, uint16_t helpId) {
    RequestMessageBox(owner, helpId, text, caption,
                      qrx::MESSAGE_OK | qrx::MESSAGE_ICON_INFORMATION | qrx::MESSAGE_MOVABLE);
}

uint32_t OpenWaitDialog(uint16_t messageId, uint32_t owner) {
    return RequestLoadDialog(owner, WaitDialog, DLG_WAIT, messageId, 0);
}

uint32_t ShowProgressDialog(uint16_t lastDiskette, uint32_t owner) {
    return RequestLoadDialog(owner, UpdatingFilesDialog, DLG_UPDATING_FILES, lastDiskette,
                             LOAD_DIALOG_PROCESS | LOAD_DIALOG_DESTROY);
}

void StepProgress(uint32_t dialog) {
    PostUntilAccepted(dialog, UM_STEP, 0, 0);
}

void SendProgress(uint32_t dialog, uint16_t disketteNumber, uint16_t steps) {
    qrx::SendMessage(dialog, UM_PROGRESS, disketteNumber, steps);
}

void PostStatusText(uint32_t window, const char* text) {
    char* copy = PoolCopyText(text);
    if (!PostUntilAccepted(window, UM_SET_TEXT, qrx::PointerParam(copy), 0))
        PoolFree(copy); // nobody took it
}

void SendCloseRequest(uint32_t dialog) {
    qrx::SendMessage(dialog, UM_CLOSE, 0, 0);
}

void PostCloseRequest(uint32_t dialog) {
    if (qrx::IsWindow(dialog))
        PostUntilAccepted(dialog, UM_CLOSE, 0, 0);
}

void CloseDialog(uint32_t dialog) {
    qrx::SendMessage(dialog, UM_CLOSE, 0, 0);
    qrx::DestroyWindow(dialog);
}

void RestartFromDiskette() {
    PostUntilAccepted(serviceState.clientWindow, UM_REQUEST, REQ_RESTART_FROM_DISKETTE, 0);
}

void ServiceDone() {
    PostUntilAccepted(serviceState.clientWindow, UM_REQUEST, REQ_SERVICE_DONE, 0);
}

constexpr PersonPort INTERFACE_PORT = {
    .reportError = ShowErrorReport,
    .askForDiskette = AskForDiskette,
    .askFileInUse = AskFileInUse,
    .askNewerFile = AskNewerFile,
    .askProtectedFile = AskProtectedFile,
    .askKeepOldFile = AskKeepOldFile,
    .showInformation = ShowInformation,
    .openWaitDialog = OpenWaitDialog,
    .showProgressDialog = ShowProgressDialog,
    .stepProgress = StepProgress,
    .sendProgress = SendProgress,
    .postStatusText = PostStatusText,
    .sendCloseRequest = SendCloseRequest,
    .postCloseRequest = PostCloseRequest,
    .closeDialog = CloseDialog,
    .restartFromDiskette = RestartFromDiskette,
    .serviceDone = ServiceDone,
};

} // namespace

const PersonPort* InterfacePort() {
    return &INTERFACE_PORT;
}
