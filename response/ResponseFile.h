#pragma once
// The response file reader: presets the service source, the log path, the
// flags and the package identity in `serviceState` from the file named by
// `serviceState.responsePath`. The selection file left by an earlier run is
// read the same way. Directory-list blocks are skipped unread.
//
// An error in the text is a fatal report (ReportError with ERR_FATAL and
// ERR_ALLOW_EXIT, code 1) naming the line and the file; choosing Exit ends
// the process. Should the report return, the reader stops and answers 1.

#include "platform/kernel/Result.h"
#include "response/ResponseLine.h"

#include <cstdint>

// Message identifiers of the reader's errors.
constexpr uint16_t MSG_RESPONSE_TOO_MANY_PARAMETERS = 150;
constexpr uint16_t MSG_RESPONSE_NO_DIRECTORY = 151;
constexpr uint16_t MSG_RESPONSE_SYNTAX = 152;
constexpr uint16_t MSG_RESPONSE_INVALID_FLAG = 153;
constexpr uint16_t MSG_RESPONSE_INVALID_NAME = 154;
constexpr uint16_t MSG_RESPONSE_NOT_A_LOG = 155;
// The package name when the file names none.
constexpr uint16_t MSG_DEFAULT_PACKAGE_NAME = 49;

// 0 when the file was read, the platform's error when it cannot be opened
// or read (without a report; the lines before a read error have taken
// effect, the line it cut short has not), 1 after a reported error in the
// text.
qrx::Result ReadResponseFile();

// The same over an input already opened (the file's bytes or bytes in
// memory); messages still name `serviceState.responsePath`.
qrx::Result ReadResponseInput(ResponseInput* input);
