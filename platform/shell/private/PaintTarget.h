#pragma once
// Where a presentation space draws and what clips it. Internal.

#include "platform/shell/private/ShellState.h"

namespace qrx::shell {

struct DrawTarget {
    Surface* surface = nullptr;
    int32_t originX = 0; // the space's (0, 0) in surface coordinates
    int32_t originY = 0;
    Region clip;                // space coordinates
    const Mask* mask = nullptr; // space coordinates; nullptr = no clip path
    bool screen = false;
};

// Resolves the surface and clipping of a space (lock held). False when it
// has nowhere to draw.
bool ResolveTarget(PresentationSpace& ps, DrawTarget* target);
// Writes one pel if the clipping lets it through.
inline void Plot(DrawTarget& t, int32_t x, int32_t y, uint32_t pixel) {
    if (!t.clip.Contains(x, y) || (t.mask && !t.mask->Test(x, y)))
        return;
    int32_t sx = x + t.originX, sy = y + t.originY;
    if (t.surface->Contains(sx, sy))
        t.surface->At(sx, sy) = pixel;
}
// Blends `pixel` over the pel with coverage 0..255 (text).
void Blend(DrawTarget& t, int32_t x, int32_t y, uint32_t pixel, uint8_t coverage);
// After drawing: tells the presenter when the screen changed.
void Finish(DrawTarget& t);

// The space area a clip path or fill may cover (window rectangle or bitmap).
Rect SpaceArea(PresentationSpace& ps);

} // namespace qrx::shell
