/*
 * Turns each question, prompt and notice into a call on the request bridge or a message to an open
 * dialog, so callers need no interface code. A question first looks up its template's procedure;
 * when there is none, a fixed answer goes back and no dialog is requested. The source drive's
 * media kind, the package label's diskette number and the progress mark are kept in serviceState,
 * so an earlier prompt affects later ones. Progress notices need the handle that opening the
 * dialog returned.
 */
#include "base/DialogRequests.h"

#include "base/Bridge.h"
#include "base/DialogProcedures.h"
#include "base/HardErrorPopupsOff.h"
#include "base/MemoryPool.h"
#include "base/ServiceState.h"
#include "base/WindowMessages.h"
#include "platform/kernel/Devices.h"
#include "platform/kernel/Drives.h"
#include "platform/kernel/Files.h"
#include "platform/shell/Input.h"
#include "platform/shell/MessageBox.h"
#include "platform/shell/Queue.h"
#include "platform/shell/Window.h"

#include <cstdio>

namespace {

// Doubles as the answer when the dialog cannot be shown, so a file is never overwritten without
// consent.
constexpr uint16_t PERMISSION_KEEP = 0;
constexpr uint16_t MSG_INSERT_DISKETTE = 24;

// The registered procedure of a template; a missing one is said once per
// call on standard error so the caller can answer without the dialog.
qrx::WindowProc ProcedureOf(uint16_t dialogId) {
    qrx::WindowProc procedure = DialogProcedure(dialogId);
    if (procedure == nullptr)
        std::fprintf(stderr, "tendrak: dialog %u has no procedure; not shown\n", dialogId);
    return procedure;
}

uint16_t AskPermission(uint16_t dialogId, const char* file, qrx::WindowHandle owner) {
    qrx::WindowProc procedure = ProcedureOf(dialogId);
    if (procedure == nullptr)
        return PERMISSION_KEEP;
    return RequestDialogBox(owner, procedure, dialogId, qrx::PointerParam(file));
}

} // namespace

uint16_t ProbeDisketteDrive() {
    // The bare drive name, such as "A:", opens the drive itself and not a file on it. If the open
    // or the parameter request fails, for instance with no diskette inserted, the kind stays
    // MEDIA_OTHER.
    char drive[3] = {serviceState.sourcePath[0], ':', '\0'};
    uint16_t kind = MEDIA_OTHER;
    // Must stand before the open: an empty drive would otherwise raise a pop-up. It lasts until
    // the return, so the request and the close are covered too.
    HardErrorPopupsOff popupsOff;
    qrx::FileHandle handle = qrx::NO_HANDLE;
    uint16_t action = 0;
    qrx::Result rc =
        qrx::OpenFile(drive, &handle, &action, 0, 0, qrx::OPEN_IF_EXISTS | qrx::OPEN_FAIL_IF_NEW,
                      qrx::OPEN_DRIVE | qrx::ACCESS_READWRITE | qrx::SHARE_DENY_READWRITE |
                          qrx::OPEN_WRITE_THROUGH | qrx::OPEN_NO_INHERIT);
    if (rc == 0) {
        uint8_t command = 0;
        qrx::DeviceParameters parameters{};
        rc = qrx::DeviceRequest(handle, qrx::DEVICE_CATEGORY_DISK, qrx::DISK_DEVICE_PARAMETERS,
                                &command, sizeof command, &parameters, sizeof parameters);
        // 15 sectors per track marks the 5.25-inch high-capacity format; any other count keeps
        // MEDIA_OTHER.
        if (rc == 0 && parameters.sectorsPerTrack == 15)
            kind = MEDIA_525;
        (void)qrx::CloseFile(handle);
    }
    return kind;
}

uint16_t PromptForDiskette(uint16_t disketteNumber, uint16_t checkFlags, qrx::WindowHandle owner,
                           uint16_t messageId) {
    if ((serviceState.flags & SERVICE_FROM_DIRECTORY) != 0) {
        serviceState.packageLabel.disketteNumber = disketteNumber;
        return 1;
    }
    // The drive is probed at the first prompt only, and the result is reused afterwards. Letters
    // other than A are taken as MEDIA_OTHER without touching the drive.
    if (serviceState.mediaType == MEDIA_UNKNOWN) {
        char letter = serviceState.sourcePath[0];
        serviceState.mediaType =
            (letter == 'A' || letter == 'a') ? ProbeDisketteDrive() : MEDIA_OTHER;
    }
    uint16_t dialogId =
        serviceState.mediaType == MEDIA_525 ? DLG_INSERT_DISKETTE_525 : DLG_INSERT_DISKETTE;
    // Without a known package level the same-package check cannot be made.
    if ((checkFlags & DSK_SAME_PACKAGE) != 0 && serviceState.packageLabel.level[0] == '\0')
        checkFlags &= static_cast<uint16_t>(~DSK_SAME_PACKAGE);

    // The request lives on this stack frame and the dialog gets its address, so the dialog must be
    // finished with it before RequestDialogBox returns.
    DisketteRequest request{messageId, checkFlags, disketteNumber, {}};
    qrx::WindowProc procedure = ProcedureOf(dialogId);
    if (procedure != nullptr)
        RequestDialogBox(owner, procedure, dialogId, qrx::PointerParam(&request));
    return 1;
}

void AskFileInUse(const char* file, const char* product) {
    qrx::Alarm(qrx::ALARM_WARNING);
    qrx::WindowProc procedure = ProcedureOf(DLG_FILE_IN_USE);
    if (procedure == nullptr)
        return; // as Retry: the caller tests the file again
    FileInUseRecord record{file, product};
    uint16_t answer = RequestDialogBox(serviceState.frameWindow, procedure, DLG_FILE_IN_USE,
                                       qrx::PointerParam(&record));
    if (answer != IN_USE_REBOOT)
        return;
    // Diskette 1 is asked for before the restart is requested, because the machine is to start
    // from it.
    PromptForDiskette(1, DSK_CHECK_LABEL | DSK_SAME_PACKAGE, serviceState.frameWindow,
                      MSG_INSERT_DISKETTE);
    // Must come before the endless wait below, as this thread can send nothing after it.
    PostUntilAccepted(serviceState.clientWindow, UM_REQUEST, REQ_RESTART_FROM_DISKETTE, 0);
    // The machine is restarted from the diskette; nothing more is done here.
    qrx::RamSemaphore never;
    (void)qrx::SetSemaphore(&never);
    // A wait that returns, for example after an interruption, is simply started again, so control
    // never gets back to the caller.
    for (;;)
        (void)qrx::WaitSemaphore(&never);
}

uint16_t AskNewerFile(const char* file, qrx::WindowHandle owner) {
    return AskPermission(DLG_NEWER_FILE, file, owner);
}

uint16_t AskProtectedFile(const char* file, qrx::WindowHandle owner) {
    return AskPermission(DLG_PROTECTED_FILE, file, owner);
}

uint16_t AskKeepOldFile(const char* file, qrx::WindowHandle owner) {
    // Without the dialog the file is not replaced, as if the user agreed.
    qrx::WindowProc procedure = ProcedureOf(DLG_KEEP_OLD_FILE);
    if (procedure == nullptr)
        return 1;
    return RequestDialogBox(owner, procedure, DLG_KEEP_OLD_FILE, qrx::PointerParam(file));
}

void ShowInformation(const char* text, const char* caption, qrx::WindowHandle owner,
                     uint16_t helpId) {
    RequestMessageBox(owner, helpId, text, caption,
                      qrx::MESSAGE_OK | qrx::MESSAGE_ICON_INFORMATION | qrx::MESSAGE_MOVABLE);
}

qrx::WindowHandle OpenWaitDialog(uint16_t messageId, qrx::WindowHandle owner) {
    qrx::WindowProc procedure = ProcedureOf(DLG_WAIT);
    if (procedure == nullptr)
        return qrx::NO_WINDOW;
    // The message id travels as the creation parameter, and no load flags are given, unlike for
    // the progress dialog.
    return RequestLoadDialog(owner, procedure, DLG_WAIT, messageId, 0);
}

qrx::WindowHandle ShowProgressDialog(uint16_t lastDiskette) {
    qrx::WindowProc procedure = ProcedureOf(DLG_UPDATING_FILES);
    if (procedure == nullptr)
        return qrx::NO_WINDOW;
    return RequestLoadDialog(serviceState.frameWindow, procedure, DLG_UPDATING_FILES, lastDiskette,
                             LOAD_DIALOG_PROCESS | LOAD_DIALOG_DESTROY);
}

void StepProgress(qrx::WindowHandle dialog) {
    PostUntilAccepted(dialog, UM_STEP, 0, 0);
}

void SendProgress(qrx::WindowHandle dialog, uint16_t disketteNumber, uint16_t steps) {
    // A directory tree is one "diskette": its bar runs once for the run.
    if ((serviceState.flags & SERVICE_FROM_DIRECTORY) != 0) {
        // The mark is set before the send and not reset here, so a second call from a directory
        // source returns at once. With diskettes it is not consulted and each call sends.
        if (serviceState.progressSent != 0)
            return;
        serviceState.progressSent = 1;
    }
    qrx::SendMessage(dialog, UM_PROGRESS, disketteNumber, steps);
}

void PostStatusText(qrx::WindowHandle window, const char* text) {
    if (window == qrx::NO_WINDOW)
        return;
    // The message may be handled after the caller's text is gone, hence the copy. Ownership passes
    // to the receiver only once the post is accepted; a null text arrives as an empty one.
    char* copy = PoolCopyText(text);
    if (!PostUntilAccepted(window, UM_SET_TEXT, qrx::PointerParam(copy), 0))
        PoolFree(copy); // nobody took it
}

void SendCloseRequest(qrx::WindowHandle dialog) {
    qrx::SendMessage(dialog, UM_CLOSE, 0, 0);
}

// For a dialog that its opener must destroy. The close notice goes first, while the window still
// exists to receive it.
void CloseDialog(qrx::WindowHandle dialog) {
    qrx::SendMessage(dialog, UM_CLOSE, 0, 0);
    qrx::DestroyWindow(dialog);
}
