#pragma once
// The progress dialog of the service run (template 203): the file being
// handled, the progress bar (ui/ProgressControl.h, created where item 12
// marks) and "Diskette n of m". The worker drives it:
//
//   UM_PROGRESS  mp1 low: diskette number, mp2 low: its steps. The bar
//                goes back to 0 %, the file line is emptied and, unless
//                the source is a directory, the diskette line is set.
//   UM_STEP      one step more, while fewer than the diskette's are done.
//   UM_SET_TEXT  mp1: a pool text for the file line; the dialog frees it.
//   UM_CLOSE     ends the dialog with 1.
//
// A headless run shows the same state on its terminal as one status line
// (ProgressStatusText), cleared when the dialog ends.
//
// Commands are ignored: the person cannot close it. Interface thread;
// modeless through REQ_LOAD_DIALOG, run to its end and destroyed by the
// interface. Creation parameter: low word the number of diskettes. The
// counts live in serviceState (progressControl, disketteCount,
// disketteSteps, stepsDone).

#include "platform/shell/Types.h"

#include <cstdint>
#include <string>

// The progress bar's look in this dialog.
constexpr uint16_t UPDATING_BAR_BORDER = 3;
constexpr uint16_t UPDATING_BAR_BAND = 17;

qrx::MResult UpdatingFilesDialog(qrx::WindowHandle dialog, qrx::MessageId msg, qrx::MParam mp1,
                                 qrx::MParam mp2);

// The progress as one status line for a terminal (platform/shell/
// StatusLine.h): the files done of the diskette's, then the diskette line
// and the file line as the dialog shows them, those that are not empty.
std::string ProgressStatusText(uint16_t done, uint16_t steps, const std::string& disketteLine,
                               const std::string& fileLine);

// The percentage `done` steps of `steps` make (the product formed in 32
// bits, so more than 655 steps still count up to 100).
uint16_t StepPercent(uint16_t done, uint16_t steps);
