/*
 * Stores pixels and on/off masks as flat arrays, row by row from the bottom.
 */
#include "platform/shell/private/Surface.h"

#include "platform/shell/private/Region.h"

namespace qrx::shell {

void Surface::Resize(int32_t w, int32_t h, uint32_t fill) {
    width = w < 0 ? 0 : w;
    height = h < 0 ? 0 : h;
    pixels.assign(size_t(width) * size_t(height), fill);
}

// Starts with every bit off; an empty area becomes a zero rectangle with no storage.
void Mask::Reset(const Rect& area) {
    bounds = RectEmpty(area) ? Rect{} : area;
    bits.assign(size_t(bounds.xRight - bounds.xLeft) * size_t(bounds.yTop - bounds.yBottom), 0);
}

bool Mask::Test(int32_t x, int32_t y) const {
    if (!PointInRect(bounds, x, y))
        return false;
    // With bounds {10, 20, 14, 30} a row is 4 wide, so (12, 21) is at 1 * 4 + 2 = 6.
    return bits[size_t(y - bounds.yBottom) * size_t(bounds.xRight - bounds.xLeft) +
                size_t(x - bounds.xLeft)] != 0;
}

void Mask::Set(int32_t x, int32_t y, bool on) {
    if (!PointInRect(bounds, x, y))
        return;
    bits[size_t(y - bounds.yBottom) * size_t(bounds.xRight - bounds.xLeft) +
         size_t(x - bounds.xLeft)] = on ? 1 : 0;
}

// Points outside `other` test as off, so they are cleared here too.
void Mask::IntersectWith(const Mask& other) {
    for (int32_t y = bounds.yBottom; y < bounds.yTop; ++y)
        for (int32_t x = bounds.xLeft; x < bounds.xRight; ++x)
            if (!other.Test(x, y))
                Set(x, y, false);
}

} // namespace qrx::shell
