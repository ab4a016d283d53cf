#pragma once
// The error report as the user sees it, and the other reports the folders
// below hand to run control.
//
// ShowErrorReport is what ReportError calls once InstallRunReports has run:
// a fatal report is written to the log, which is then closed, before its
// dialog shows; the dialog (217 to 220, by the first flag set) runs on the
// interface thread, through the request bridge when the worker reports; Exit
// ends the process with the caller's code.
//
// The log's status lines go to the progress dialog through PostStatusText
// (base/DialogRequests.h), which the log calls after releasing its lock.

#include "base/MessageTable.h"

#include <cstdint>

// The id of the error dialogs' Exit button.
constexpr uint16_t ERROR_EXIT = 15;

uint16_t ShowErrorReport(uint16_t code, uint16_t textId, uint16_t secondTextId,
                         const MessageArgument* arguments, uint16_t argumentCount, uint16_t flags,
                         uint32_t owner);

// Connects ShowErrorReport to ReportError and PostStatusText to the log.
void InstallRunReports();
