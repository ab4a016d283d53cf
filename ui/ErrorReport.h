#pragma once
// The error report as the user sees it: the interface port's ReportError
// (ui/PersonDialogs.h).
//
// A fatal report is written to the log, which is then closed, before its
// dialog shows; the dialog (217 to 220, by the first flag set) runs on the
// interface thread, through the request bridge when the worker reports;
// Exit ends the process with the caller's code.

#include "base/MessageTable.h"

#include <cstdint>

uint16_t ShowErrorReport(uint16_t code, uint16_t textId, uint16_t secondTextId,
                         const MessageArgument* arguments, uint16_t argumentCount, uint16_t flags,
                         uint32_t owner);
