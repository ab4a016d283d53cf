/*
 * Hands requests for the person to the connected port's functions, and answers in the person's
 * place when no function is there. Requests look their entry up through EntryOf at the moment of
 * the call, so a port connected later serves only the calls that follow. Reports and questions
 * that nobody takes leave a line on standard error and get a fixed answer, while progress and
 * closing notices are dropped silently. The diskette and progress paths also keep state in
 * serviceState, and the file-in-use path enters its answer in the run record before it acts on it.
 */
#include "base/PersonPort.h"

#include "base/HardErrorPopupsOff.h"
#include "base/MessageIds.h"
#include "base/RunRecord.h"
#include "base/ServiceState.h"
#include "platform/kernel/Devices.h"
#include "platform/kernel/Drives.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Process.h"
#include "platform/kernel/Semaphore.h"

#include <atomic>
#include <cstdio>

namespace {

// Only the pointer is kept, not a copy of the port. It is atomic because operations may be called
// from either thread.
std::atomic<const PersonPort*> connected{nullptr};

// The connected port's entry, or null when there is none to take it.
template <typename Entry> Entry EntryOf(Entry PersonPort::*entry) {
    // Loaded once, so the null test and the read of the entry use the same port even if another
    // one is connected in between.
    const PersonPort* port = connected.load();
    return port != nullptr ? port->*entry : nullptr;
}

// Nobody there to ask: said once per request so that a run without the
// interface shows what it would have asked.
void SayUnasked(const char* what, const char* about) {
    std::fprintf(stderr, "tendrak: nobody to ask: %s%s%s\n", what, about[0] ? " " : "", about);
}

// Without a person: say it on standard error and, where the report offers
// Exit, end the process the way choosing Exit would.
uint16_t UnseenReport(uint16_t code, uint16_t textId, uint16_t secondTextId,
                      const MessageArgument* arguments, uint16_t argumentCount, uint16_t flags) {
    // Both texts start empty, so a report that names no second message prints neither a second
    // text nor the space before it.
    ReportTexts texts;
    LoadReportTexts(textId, secondTextId, arguments, argumentCount, &texts);
    const char* first = texts.first;
    const char* second = texts.second;
    std::fprintf(stderr, "%s%s%s\n", first, second[0] ? " " : "", second);
    if (flags & ERR_ALLOW_EXIT)
        qrx::ExitProcess(code);
    // Reached only by reports that do not offer Exit. 0 is none of the ANSWER_* values, so a
    // caller can tell it from a button.
    return 0;
}

// Common path of the three permission questions, which share one signature. The caller picks the
// port's entry and supplies in `unasked` the answer for nobody there: 0 for newer and protected
// files, 1 for keeping the old file.
uint16_t AskAbout(uint16_t (*PersonPort::*entry)(const char*, uint32_t), const char* what,
                  const char* file, uint32_t owner, uint16_t unasked) {
    auto ask = EntryOf(entry);
    if (ask == nullptr) {
        SayUnasked(what, file);
        return unasked;
    }
    return ask(file, owner);
}

} // namespace

void LoadReportTexts(uint16_t textId, uint16_t secondTextId, const MessageArgument* arguments,
                     uint16_t argumentCount, ReportTexts* texts) {
    // The arguments format the first text only; the second is loaded without them. With id 0 the
    // argument's text is copied through "%s", so a percent sign in it is printed as it stands. A
    // text that is not named leaves its buffer as it was.
    if (textId != 0)
        LoadMessage(textId, REPORT_TEXT_SIZE, texts->first, arguments, argumentCount);
    else if (arguments && arguments[0].text)
        std::snprintf(texts->first, REPORT_TEXT_SIZE, "%s", arguments[0].text);
    if (secondTextId != 0)
        LoadMessage(secondTextId, REPORT_TEXT_SIZE, texts->second, nullptr, 0);
}

void ConnectPersonPort(const PersonPort* port) {
    connected.store(port);
}

uint16_t ReportError(uint16_t code, uint16_t textId, uint16_t secondTextId,
                     const MessageArgument* arguments, uint16_t argumentCount, uint16_t flags,
                     uint32_t owner) {
    auto report = EntryOf(&PersonPort::reportError);
    if (report != nullptr)
        return report(code, textId, secondTextId, arguments, argumentCount, flags, owner);
    return UnseenReport(code, textId, secondTextId, arguments, argumentCount, flags);
}

// Opens the drive itself, not a file on it, and asks for its device parameters. A drive that
// cannot be opened or does not answer counts as MEDIA_OTHER; only 15 sectors per track gives
// MEDIA_525.
uint16_t ProbeDisketteDrive() {
    char drive[3] = {serviceState.sourcePath[0], ':', '\0'};
    uint16_t kind = MEDIA_OTHER;
    // Lives to the end of the function, so it covers the open, the device request and the close.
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
        if (rc == 0 && parameters.sectorsPerTrack == 15)
            kind = MEDIA_525;
        (void)qrx::CloseFile(handle);
    }
    return kind;
}

uint16_t PromptForDiskette(uint16_t disketteNumber, uint16_t checkFlags, uint32_t owner,
                           uint16_t messageId) {
    // Returns before the media type is looked at, so a directory source never has a drive probed.
    if ((serviceState.flags & SERVICE_FROM_DIRECTORY) != 0) {
        serviceState.packageLabel.disketteNumber = disketteNumber;
        return 1;
    }
    // Probed at most once while the type stays set, since neither outcome is MEDIA_UNKNOWN. Only
    // drive A is probed: a source path starting with B: becomes MEDIA_OTHER without any device
    // access.
    if (serviceState.mediaType == MEDIA_UNKNOWN) {
        char letter = serviceState.sourcePath[0];
        serviceState.mediaType =
            (letter == 'A' || letter == 'a') ? ProbeDisketteDrive() : MEDIA_OTHER;
    }
    // Without a known package level the same-package check cannot be made.
    if ((checkFlags & DSK_SAME_PACKAGE) != 0 && serviceState.packageLabel.level[0] == '\0')
        checkFlags &= static_cast<uint16_t>(~DSK_SAME_PACKAGE);

    // The request lives on this stack frame, so the port may use its address only until `ask`
    // returns.
    DisketteRequest request{messageId, checkFlags, disketteNumber, {}};
    auto ask = EntryOf(&PersonPort::askForDiskette);
    if (ask != nullptr)
        ask(&request, serviceState.mediaType, owner);
    else
        std::fprintf(stderr, "tendrak: nobody to ask: diskette %u\n", disketteNumber);
    return 1;
}

uint16_t AskFileInUseAnswer(const char* file, const char* product) {
    auto ask = EntryOf(&PersonPort::askFileInUse);
    if (ask == nullptr) {
        SayUnasked("file in use", file);
        return IN_USE_NOBODY;
    }
    FileInUseRecord record{file, product};
    return ask(&record, serviceState.frameWindow);
}

// Blocks the calling thread for good after Reboot, so whatever must still happen has to come
// before the wait at the end.
void AskFileInUse(const char* file, const char* product) {
    // Anything but Reboot, nobody there included, is as Retry: the caller
    // tests the file again.
    uint16_t answer = AskFileInUseAnswer(file, product);
    // Recorded before anything is done about the answer, because the Reboot path never comes back.
    // Nobody there is recorded as "retry" too.
    RecordQuestion(QuestionKind::FileInUse, file, answer == IN_USE_REBOOT ? "reboot" : "retry",
                   nullptr);
    if (answer != IN_USE_REBOOT)
        return;
    // Set before the prompt: the restart hook runs inside this call, ahead of the wait for the
    // diskette.
    RecordOutcome(RunOutcome::Restart);
    PromptForDiskette(1, DSK_CHECK_LABEL | DSK_SAME_PACKAGE, serviceState.frameWindow,
                      MSG_INSERT_DISKETTE);
    AnnounceRestartFromDiskette();
    // The machine is restarted from the diskette; nothing more is done here.
    qrx::RamSemaphore never;
    (void)qrx::SetSemaphore(&never);
    // The semaphore is local and was just set, so nothing else clears it. The loop waits again
    // should a wait return, with an error for instance, so that the caller never goes on to the
    // file.
    for (;;)
        (void)qrx::WaitSemaphore(&never);
}

uint16_t AskNewerFile(const char* file, uint32_t owner) {
    return AskAbout(&PersonPort::askNewerFile, "newer file", file, owner, 0);
}

uint16_t AskProtectedFile(const char* file, uint32_t owner) {
    return AskAbout(&PersonPort::askProtectedFile, "protected file", file, owner, 0);
}

uint16_t AskKeepOldFile(const char* file, uint32_t owner) {
    // Nobody there: the file is not replaced, as if the user agreed.
    return AskAbout(&PersonPort::askKeepOldFile, "keep old file", file, owner, 1);
}

void ShowInformation(const char* text, const char* caption, uint32_t owner, uint16_t helpId) {
    auto show = EntryOf(&PersonPort::showInformation);
    if (show != nullptr)
        show(text, caption, owner, helpId);
    else
        SayUnasked("information", text);
}

uint32_t OpenWaitDialog(uint16_t messageId, uint32_t owner) {
    auto open = EntryOf(&PersonPort::openWaitDialog);
    return open != nullptr ? open(messageId, owner) : 0;
}

uint32_t ShowProgressDialog(uint16_t lastDiskette) {
    auto show = EntryOf(&PersonPort::showProgressDialog);
    return show != nullptr ? show(lastDiskette, serviceState.frameWindow) : 0;
}

void StepProgress(uint32_t dialog) {
    if (auto step = EntryOf(&PersonPort::stepProgress))
        step(dialog);
}

void SendProgress(uint32_t dialog, uint16_t disketteNumber, uint16_t steps) {
    // A directory tree is one "diskette": its bar runs once for the run.
    if ((serviceState.flags & SERVICE_FROM_DIRECTORY) != 0) {
        // Marked as sent even when no port takes the notice, so a port connected later does not
        // get it either.
        if (serviceState.progressSent != 0)
            return;
        serviceState.progressSent = 1;
    }
    if (auto send = EntryOf(&PersonPort::sendProgress))
        send(dialog, disketteNumber, steps);
}

void PostStatusText(uint32_t window, const char* text) {
    if (window == 0)
        return;
    if (auto post = EntryOf(&PersonPort::postStatusText))
        post(window, text);
}

void SendCloseRequest(uint32_t dialog) {
    if (auto send = EntryOf(&PersonPort::sendCloseRequest))
        send(dialog);
}

// Accepts the 0 that OpenWaitDialog answers when no box could be shown, so callers need not test
// for it. It posts the request and does not wait for the box to go.
void CloseWaitDialog(uint32_t dialog) {
    if (dialog == 0)
        return;
    if (auto post = EntryOf(&PersonPort::postCloseRequest))
        post(dialog);
}

void CloseDialog(uint32_t dialog) {
    if (auto close = EntryOf(&PersonPort::closeDialog))
        close(dialog);
}

void AnnounceRestartFromDiskette() {
    if (auto announce = EntryOf(&PersonPort::restartFromDiskette))
        announce();
    else
        SayUnasked("restart from diskette 1", "");
}

void AnnounceServiceDone() {
    if (auto announce = EntryOf(&PersonPort::serviceDone))
        announce();
}
