#pragma once
// The confirmation before the service starts (template 207): after it the
// service cannot be interrupted.
//
// Interface thread; modal, owner the frame; creation parameter none.
// Answers 1 for Continue, 0 for Cancel or Close.

#include "platform/shell/Types.h"

qrx::MResult InitiatingServiceDialog(qrx::WindowHandle dialog, qrx::MessageId msg, qrx::MParam mp1,
                                     qrx::MParam mp2);
