#pragma once
// The tool's pictures: the logo, the progress bar's tile, the icon and the
// dialogs' signs. Their sources are the text pictures in ui/art/ (format in
// docs/pictures.md); the build turns them into the tables that
// AddArtworkResources registers, so the shell's LoadBitmapResource and
// LoadPointerResource find them by these ids.

#include "platform/shell/Resources.h"

#include <cstdint>

// Bitmaps.
constexpr uint16_t BITMAP_LOGO = 50;          // the product-information dialog, 232 x 66
constexpr uint16_t BITMAP_PROGRESS_TILE = 51; // the progress bar's tile, 70 x 100, 16 colours

// Pointers (32 x 32), shown by icon statics ("#n") and as the frame's icon.
constexpr uint16_t POINTER_TOOL = 1;           // the main window's icon
constexpr uint16_t POINTER_DISKETTE_35 = 10;   // a 3.5-inch diskette
constexpr uint16_t POINTER_INFORMATION = 11;   // an information sign
constexpr uint16_t POINTER_WAIT_FULL = 12;     // an hourglass, sand above
constexpr uint16_t POINTER_WAIT_RUN_DOWN = 13; // the hourglass, sand below
constexpr uint16_t POINTER_WARNING = 14;       // a warning triangle
constexpr uint16_t POINTER_DISKETTE_525 = 15;  // a 5.25-inch diskette

// Registers every picture under `module` (OWN_MODULE for the tool). False
// when one of them was registered already; the others are registered still.
bool AddArtworkResources(qrx::ModuleHandle module);
