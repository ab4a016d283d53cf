#pragma once
// The Wait dialog (template 223): one message while the worker inspects,
// searches or prepares the service; no buttons. UM_CLOSE ends it with 1.
//
// Interface thread; modeless through REQ_LOAD_DIALOG. Creation parameter:
// low word the message id.

#include "platform/shell/Types.h"

qrx::MResult WaitDialog(qrx::WindowHandle dialog, qrx::MessageId msg, qrx::MParam mp1,
                        qrx::MParam mp2);
