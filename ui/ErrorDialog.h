#pragma once
// The error report's dialogs (templates 217 to 220): the report's two
// texts under an icon, with the buttons of the template and, when the
// report allows it (ERR_ALLOW_EXIT), Exit.
//
// - 217 (fatal): "Display Logfile" opens the log view and the dialog stays.
//   One view at a time: pressed again in an error dialog reported while a
//   view is open, it only beeps. A view that cannot be opened (no text of
//   the log to be had) says so in one message box (message 149), and the
//   error dialog stays.
// - 218: Retry. 219: Retry and Cancel (also Esc). 220: Yes and No.
// - Cancel and Esc end the dialog only when the report has ERR_RETRY_CANCEL.
// - Retry, Yes, No and Exit end it with their ids (9, 6, 7, 15); any other
//   command only beeps; Close does nothing.
//
// Interface thread; modal, through REQ_DIALOG_BOX for the worker. Creation
// parameter: an ErrorDialogRecord (ui/ErrorDialogRecord.h), which the
// dialog keeps as its creation parameter while it is up.

#include "platform/shell/Types.h"

qrx::MResult ErrorDialog(qrx::WindowHandle dialog, qrx::MessageId msg, qrx::MParam mp1,
                         qrx::MParam mp2);
