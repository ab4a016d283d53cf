#pragma once
// "Select Drives" (template 222): the eligible drives, the selected ones
// offering their directories. OK searches a newly chosen drive if needed
// and offers its directories, or says with message 33 that it has none;
// a drive no longer chosen withdraws its directories.
//
// Interface thread; modal, owned by the directory dialog. Creation
// parameter: the directory dialog's SelectionRecord. Answers 1 when a
// drive's state changed, else 0 (Cancel changes nothing).

#include "platform/shell/Types.h"

qrx::MResult SelectDrivesDialog(qrx::WindowHandle dialog, qrx::MessageId msg, qrx::MParam mp1,
                                qrx::MParam mp2);
