#pragma once
// The restart notice (template 205): one message, no buttons. It never
// closes; the person restarts the machine from diskette 1.
//
// Interface thread; modal, owner the frame. Creation parameter: low word
// the message id. A message that does not load leaves the dialog empty and
// where the template puts it.

#include "platform/shell/Types.h"

qrx::MResult RebootDialog(qrx::WindowHandle dialog, qrx::MessageId msg, qrx::MParam mp1,
                          qrx::MParam mp2);
