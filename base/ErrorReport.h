#pragma once
// The error report every subsystem calls where it detects a failure.
//
// Run control shows the report's dialog; until it is connected, and in
// tests, the report goes to the installed hook. Without a hook the text is
// written to standard error and a report that offers Exit ends the process
// with the caller's code.

#include "base/MessageTable.h"

#include <cstdint>

constexpr uint16_t ERR_FATAL = 0x0001;
constexpr uint16_t ERR_RETRY = 0x0002;
constexpr uint16_t ERR_RETRY_CANCEL = 0x0004;
constexpr uint16_t ERR_YES_NO = 0x0008;
constexpr uint16_t ERR_ALLOW_EXIT = 0x0010;

// Answers of the error dialogs: the id of the button chosen (2 Cancel,
// 6 Yes, 7 No, 9 Retry, 15 Exit; Exit never returns).

// code: the exit code if the user chooses Exit. textId: the message, or 0
// when `arguments` is itself one text to show. Never returns when the
// user chooses Exit.
uint16_t ReportError(uint16_t code, uint16_t textId, uint16_t secondTextId,
                     const MessageArgument* arguments, uint16_t argumentCount, uint16_t flags,
                     uint32_t owner);

using ReportErrorHook = uint16_t (*)(uint16_t code, uint16_t textId, uint16_t secondTextId,
                                     const MessageArgument* arguments, uint16_t argumentCount,
                                     uint16_t flags, uint32_t owner);
// Installs the handler of reports; null restores the default.
void SetReportErrorHook(ReportErrorHook hook);
