#pragma once
// The progress bar of the Updating Files dialog: a ProgClass window (a
// frame with curved corners, a label strip "0%", "50%", "100%" under an
// inner box tiled with a picture) and its SliderClass child, which covers
// the inner box from the right in the cover colour. UM_SET_PERCENT moves
// the slider's left edge, so the picture shows from the left.
//
// Both classes live on the interface thread; create the control there.

#include "base/WindowMessages.h"
#include "platform/shell/Types.h"

#include <cstdint>

// The creation data of a ProgClass window, from the pool, kept (and freed)
// with the control.
struct ProgressControlData {
    uint16_t border;    // line width of the frame and inset of the inner box, pels
    uint16_t band;      // height of the label strip below the inner box (and the strip above)
    uint16_t bitmap;    // resource id of the tile picture; 0: none
    int32_t fillColor;  // what the inner box shows where no picture is
    int32_t coverColor; // the slider's colour
    int32_t frameColor; // the frame, the two lines and the labels
};

// Per-window data of a ProgClass window (its first window word).
struct ProgressInstance {
    qrx::WindowHandle slider;
    uint16_t tileWidth;
    qrx::BitmapHandle tile; // 0 without a picture
    ProgressControlData* data;
};

constexpr const char* PROG_CLASS = "ProgClass";
constexpr const char* SLIDER_CLASS = "SliderClass";
constexpr uint16_t PROGRESS_CONTROL_ID = 22;
constexpr uint16_t PROGRESS_SLIDER_ID = 23;

// Labels are drawn only when the band is at least this high.
constexpr uint16_t PROGRESS_LABEL_BAND = 16;

// Registers both classes and creates a visible ProgClass child of `parent`
// (owned by it, topmost, id 22) at 0 %. Answers NO_WINDOW when the window
// cannot be created.
qrx::WindowHandle CreateProgressControl(qrx::WindowHandle parent, int32_t x, int32_t y,
                                        int32_t width, int32_t height, uint16_t band,
                                        uint16_t border, uint16_t bitmap, int32_t fillColor,
                                        int32_t coverColor, int32_t frameColor);

// The slider's left edge for a control `width` wide at `percent` (32-bit
// product, truncated).
int32_t SliderLeft(int32_t width, uint16_t border, uint16_t percent);
