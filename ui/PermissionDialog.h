#pragma once
// The service engine's permission questions about one file: 206 (replace a
// read-only, hidden or system file?), 208 (leave the file unserviced?) and
// 209 (replace a file newer than the package's?).
//
// Interface thread; modal, through REQ_DIALOG_BOX for the worker. Creation
// parameter: the file's path text. Answers 1 for OK (its id is 9 in 206,
// 1 in 208 and 209) and 0 for Cancel; Close does nothing.

#include "platform/shell/Types.h"

qrx::MResult PermissionDialog(qrx::WindowHandle dialog, qrx::MessageId msg, qrx::MParam mp1,
                              qrx::MParam mp2);
