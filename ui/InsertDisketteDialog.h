#pragma once
// The diskette prompt (templates 204 and 224): asks for a diskette of the
// package until that diskette is in the source drive. The check runs at
// initialization, before anything is shown, and again at every OK:
//
// - the volume label of the source drive is "DISK " and the diskette
//   number minus 1 (DSK_CHECK_LABEL; compared without regard to case);
// - the label file on it reads and names that diskette number;
// - with DSK_SAME_PACKAGE, its level is the one of serviceState.packageLabel.
//
// The right diskette's label file becomes serviceState.packageLabel and the
// dialog ends with 1. A wrong one shows "Remove the diskette from drive
// X." above the request (an empty drive shows only the request); OK then
// only beeps. There is no way to cancel.
//
// Interface thread; modal, through REQ_DIALOG_BOX for the worker. Creation
// parameter: a DisketteRequest (base/PersonPort.h), whose expected
// label the dialog writes; serviceState.disketteRequest points to it while
// the dialog is up.

#include "platform/shell/Types.h"

qrx::MResult InsertDisketteDialog(qrx::WindowHandle dialog, qrx::MessageId msg, qrx::MParam mp1,
                                  qrx::MParam mp2);
