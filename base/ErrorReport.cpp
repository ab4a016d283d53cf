/*
 * Passes a failure report to the installed hook and returns the hook's answer, or prints the text
 * itself when there is none. The hook is atomic, so one thread can exchange it while another
 * reports.
 */
#include "base/ErrorReport.h"

#include "platform/kernel/Process.h"

#include <atomic>
#include <cstdio>

namespace {

std::atomic<ReportErrorHook> reportHook{nullptr};

// Without run control's dialogs: say it on standard error and, where the
// report offers Exit, end the process the way choosing Exit would.
uint16_t DefaultReport(uint16_t code, uint16_t textId, uint16_t secondTextId,
                       const MessageArgument* arguments, uint16_t argumentCount, uint16_t flags,
                       uint32_t) {
    char first[260] = "";
    char second[260] = "";
    // With textId 0 the first argument is the text itself; printing it through "%s" keeps percent
    // signs in it from being read as formats.
    if (textId != 0)
        LoadMessage(textId, sizeof first, first, arguments, argumentCount);
    else if (arguments && arguments[0].text)
        std::snprintf(first, sizeof first, "%s", arguments[0].text);
    if (secondTextId != 0)
        LoadMessage(secondTextId, sizeof second, second, nullptr, 0);
    std::fprintf(stderr, "%s%s%s\n", first, second[0] ? " " : "", second);
    if (flags & ERR_ALLOW_EXIT)
        qrx::ExitProcess(code);
    return 0;
}

} // namespace

void SetReportErrorHook(ReportErrorHook hook) {
    reportHook.store(hook);
}

uint16_t ReportError(uint16_t code, uint16_t textId, uint16_t secondTextId,
                     const MessageArgument* arguments, uint16_t argumentCount, uint16_t flags,
                     uint32_t owner) {
    // Loaded once into a local, so a hook removed between the test and the call cannot turn the
    // call into one through null.
    ReportErrorHook hook = reportHook.load();
    if (hook)
        return hook(code, textId, secondTextId, arguments, argumentCount, flags, owner);
    return DefaultReport(code, textId, secondTextId, arguments, argumentCount, flags, owner);
}
