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
// The log's status hook runs with the log's lock held: it posts the line to
// the progress dialog once and never waits for the interface thread, which
// may itself be waiting for that lock to write a line.

#include "base/MessageTable.h"

#include <cstdint>

// The id of the error dialogs' Exit button.
constexpr uint16_t ERROR_EXIT = 15;

uint16_t ShowErrorReport(uint16_t code, uint16_t textId, uint16_t secondTextId,
                         const MessageArgument* arguments, uint16_t argumentCount, uint16_t flags,
                         uint32_t owner);

// The log's status hook: a pool copy of `text` posted to `window` with
// UM_SET_TEXT, or nothing when the window is 0 or its queue is full (the
// next line takes its place).
void PostLogStatusText(uint32_t window, const char* text);

// Connects ShowErrorReport to ReportError and PostLogStatusText to the log.
void InstallRunReports();
