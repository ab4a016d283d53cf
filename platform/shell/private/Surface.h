#pragma once
// Pixel surfaces (the screen and bitmaps) and clip masks. Internal.
//
// A surface stores rows from the top row down, as image files do; the
// shell's coordinates have y upwards, so row index = height - 1 - y.

#include "platform/shell/Types.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qrx::shell {

struct PointF {
    double x = 0;
    double y = 0;
};

struct Surface {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;

    void Resize(int32_t w, int32_t h, uint32_t fill);
    bool Contains(int32_t x, int32_t y) const {
        return x >= 0 && y >= 0 && x < width && y < height;
    }
    uint32_t& At(int32_t x, int32_t y) {
        return pixels[size_t(height - 1 - y) * size_t(width) + size_t(x)];
    }
    uint32_t At(int32_t x, int32_t y) const {
        return pixels[size_t(height - 1 - y) * size_t(width) + size_t(x)];
    }
};

// A one-byte-per-pel mask over a rectangle; pels outside `bounds` are out.
struct Mask {
    Rect bounds;
    std::vector<uint8_t> bits;

    void Reset(const Rect& area);
    bool Test(int32_t x, int32_t y) const;
    void Set(int32_t x, int32_t y, bool on);
    // Keeps only the pels set in both.
    void IntersectWith(const Mask& other);
};

} // namespace qrx::shell
