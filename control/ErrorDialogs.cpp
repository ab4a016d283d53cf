#include "control/ErrorDialogs.h"

#include "base/Bridge.h"
#include "base/DialogProcedures.h"
#include "base/DialogRequests.h"
#include "base/ErrorDialogRecord.h"
#include "base/ErrorReport.h"
#include "base/ServiceState.h"
#include "log/Log.h"
#include "platform/kernel/Process.h"
#include "platform/shell/Window.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr uint16_t REPORT_TEXT_SIZE = 260;

uint16_t DialogOf(uint16_t flags) {
    if (flags & ERR_FATAL)
        return DLG_FATAL_ERROR;
    if (flags & ERR_RETRY)
        return DLG_RETRY_ERROR;
    if (flags & ERR_RETRY_CANCEL)
        return DLG_RETRY_CANCEL_ERROR;
    if (flags & ERR_YES_NO)
        return DLG_YES_NO_ERROR;
    return DLG_FATAL_ERROR;
}

// Without the interface's dialogs (a program built without them) the
// report is said on standard error and answered as Exit where that is
// offered, else as the dialog's first choice.
uint16_t AnswerWithoutDialog(uint16_t dialogId, const ErrorDialogRecord& record) {
    std::fprintf(stderr, "tendrak: %s%s%s\n", record.firstText, record.secondText[0] ? " " : "",
                 record.secondText);
    if (record.flags & ERR_ALLOW_EXIT)
        return ERROR_EXIT;
    return dialogId == DLG_YES_NO_ERROR ? 6 : 9;
}

} // namespace

uint16_t ShowErrorReport(uint16_t code, uint16_t textId, uint16_t secondTextId,
                         const MessageArgument* arguments, uint16_t argumentCount, uint16_t flags,
                         uint32_t owner) {
    if (serviceState.mainWindowReady.load() == 0)
        owner = qrx::DESKTOP_WINDOW;

    // In this frame rather than from the pool: the memory shortage itself
    // is reported here, when the pool has nothing to give.
    char first[REPORT_TEXT_SIZE] = "";
    char second[REPORT_TEXT_SIZE] = "";
    if (textId != 0)
        LoadMessage(textId, REPORT_TEXT_SIZE, first, arguments, argumentCount);
    else if (arguments && arguments[0].text)
        std::snprintf(first, sizeof first, "%s", arguments[0].text);
    if (secondTextId != 0)
        LoadMessage(secondTextId, REPORT_TEXT_SIZE, second, nullptr, 0);

    if (flags & ERR_FATAL) {
        // Complete and closed on disk while the dialog is up, so that its
        // Display Logfile reads it whole.
        // Through the log's own formatting, which shows the control
        // characters of the texts that came from outside.
        if (textId != 0) {
            (void)WriteLogLine(static_cast<int16_t>(textId), arguments, argumentCount, 0);
        } else {
            MessageArgument line(first);
            (void)WriteLogLine(LOG_RAW, &line, 1, 0);
        }
        CloseLog();
    }
    uint16_t dialogId = DialogOf(flags);
    if (flags & ERR_ALLOW_EXIT)
        serviceState.exitAllowed.store(1);

    ErrorDialogRecord record{first, second, flags};
    if (owner != qrx::DESKTOP_WINDOW && !qrx::IsWindow(owner))
        owner = qrx::DESKTOP_WINDOW;
    qrx::WindowProc procedure = DialogProcedure(dialogId);
    uint16_t result = procedure
                          ? RequestDialogBox(owner, procedure, dialogId, qrx::PointerParam(&record))
                          : AnswerWithoutDialog(dialogId, record);
    if (result == ERROR_EXIT)
        qrx::ExitProcess(code);
    return result;
}

void InstallRunReports() {
    SetReportErrorHook(ShowErrorReport);
    SetLogStatusHook(PostStatusText);
}
