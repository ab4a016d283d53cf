#include "ui/ErrorReport.h"

#include "base/PersonPort.h"
#include "base/RunRecord.h"
#include "base/ServiceState.h"
#include "log/Log.h"
#include "platform/kernel/Process.h"
#include "platform/shell/Window.h"
#include "ui/Bridge.h"
#include "ui/ErrorDialog.h"
#include "ui/ErrorDialogRecord.h"

#include <cstdio>
#include <cstring>

namespace {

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

} // namespace

uint16_t ShowErrorReport(uint16_t code, uint16_t textId, uint16_t secondTextId,
                         const MessageArgument* arguments, uint16_t argumentCount, uint16_t flags,
                         uint32_t owner) {
    if (serviceState.mainWindowReady.load() == 0)
        owner = qrx::DESKTOP_WINDOW;

    // In this frame rather than from the pool: the memory shortage itself
    // is reported here, when the pool has nothing to give.
    ReportTexts texts;
    LoadReportTexts(textId, secondTextId, arguments, argumentCount, &texts);
    char* first = texts.first;
    char* second = texts.second;

    if (flags & ERR_FATAL)
        RecordFatal(code, first);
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
    uint16_t result = RequestDialogBox(owner, ErrorDialog, dialogId, qrx::PointerParam(&record));
    if (result == ANSWER_EXIT) {
        RecordFatal(code, first);
        qrx::ExitProcess(code);
    }
    return result;
}
