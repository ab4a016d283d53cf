#pragma once
// Where the tool's dialogs appear: centred over their owner while the main
// window is shown (over the screen before that), or at a fixed offset from
// the owner's top-left corner; always whole on the screen, on top, shown
// and active.
//
// Interface thread only (the dialog's own).

#include "platform/shell/Types.h"

#include <cstdint>

void CenterDialog(qrx::WindowHandle dialog);

// The dialog's left edge `dx` right of the owner's and its top edge `dy`
// above the owner's (negative: below).
void PlaceDialogAtOwner(qrx::WindowHandle dialog, int32_t dx, int32_t dy);
