#pragma once
// The log view (template 213): this run's part of the log file, read-only
// in a multi-line edit the person can scroll and select in. Opened from an
// error dialog's "Display Logfile".
//
// Interface thread; modal, owner the error dialog; creation parameter
// none. Answers 1 (Cancel, Esc or Close), or LOGFILE_NOT_SHOWN at once,
// never shown, when no text of the log could be had.

#include "platform/shell/Types.h"

#include <cstdint>

constexpr uint32_t LOGFILE_NOT_SHOWN = 2;

qrx::MResult LogfileDialog(qrx::WindowHandle dialog, qrx::MessageId msg, qrx::MParam mp1,
                           qrx::MParam mp2);
