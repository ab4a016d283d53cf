#pragma once
// The file-in-use question (template 202): a file the service must replace
// is held by a running program; the person closes the program and chooses
// Retry, or chooses Reboot to finish the service from diskette 1.
//
// Interface thread; modal, through REQ_DIALOG_BOX for the worker. Creation
// parameter: a FileInUseRecord (base/PersonPort.h). Answers
// IN_USE_RETRY (0, also for Cancel and Close) or IN_USE_REBOOT (8).

#include "platform/shell/Types.h"

qrx::MResult ApplicationInUseDialog(qrx::WindowHandle dialog, qrx::MessageId msg, qrx::MParam mp1,
                                    qrx::MParam mp2);
