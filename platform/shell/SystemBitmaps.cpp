/*
 * Draws the system's small pictures by formula instead of loading them. QuerySystemBitmap is the
 * way in: it returns the cached handle, or has Make build a Surface, registers it under a new
 * handle and remembers that. Make describes each picture as a function from a position to a pixel,
 * which Shape runs over the whole surface, and Letter adds a character on top where one is needed.
 */
#include "platform/shell/Paint.h"
#include "platform/shell/private/FontEngine.h"
#include "platform/shell/private/ShellState.h"

#include <cmath>
#include <functional>

namespace qrx {

using namespace shell;

namespace {

constexpr uint32_t kClear = TRANSPARENT_PIXEL;

// Paints a bitmap pel by pel from a shape function (x, y from the bottom
// left, pel centres at integer coordinates).
Surface Shape(int32_t w, int32_t h, const std::function<uint32_t(int32_t, int32_t)>& pel) {
    Surface s;
    s.Resize(w, h, kClear);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            s.At(x, y) = pel(x, y);
    return s;
}

// Draws one character of the bold face centred in the surface.
void Letter(Surface& s, char c, uint32_t colour, int32_t pixels) {
    const GlyphImage* g = Glyph(FONT_SANS_BOLD, pixels, uint8_t(c));
    if (!g)
        return;
    // Centres the glyph's image itself, not its advance box. Image row 0 is the top one while y
    // grows upwards, hence yTop - r.
    int32_t x0 = (s.width - g->width) / 2;
    int32_t yTop = (s.height + g->rows) / 2 - 1;
    // Coverage of 128 or more sets the full colour and less leaves the pel alone, so no blend with
    // the transparent marker can arise.
    for (int32_t r = 0; r < g->rows; ++r)
        for (int32_t col = 0; col < g->width; ++col)
            if (g->coverage[size_t(r) * size_t(g->width) + size_t(col)] >= 128 &&
                s.Contains(x0 + col, yTop - r))
                s.At(x0 + col, yTop - r) = colour;
}

// The centre 15.5 lies between pels 15 and 16, which keeps the 32-pel disc symmetric. On row 15, x
// = 0 is 15.51 away and clear, x = 1 is 14.51 away and black, and x = 2 has the fill colour.
Surface Disc(uint32_t colour, char letter) {
    Surface s = Shape(32, 32, [&](int32_t x, int32_t y) {
        double d = std::hypot(x - 15.5, y - 15.5);
        return d <= 14.5 ? colour : d <= 15.5 ? 0x000000 : kClear;
    });
    Letter(s, letter, 0xFFFFFF, 22);
    return s;
}

// `along` runs from base to tip and `across` over the width, so one formula serves four
// directions.
Surface Triangle(int32_t size, int direction) {
    // A filled arrow head pointing up, down, left or right.
    return Shape(size, size, [=](int32_t x, int32_t y) {
        int32_t half = size / 2;
        int32_t along = 0, across = 0;
        switch (direction) {
        case 0:
            along = y;
            across = x;
            break; // up
        case 1:
            along = size - 1 - y;
            across = x;
            break; // down
        case 2:
            along = size - 1 - x;
            across = y;
            break; // left
        default:
            along = x;
            across = y;
            break; // right
        }
        // Centres the head in the square. For size 9, half is 4 and row is along - 2: the base at
        // along 2 spans 0 to 8, and the tip at along 6 is the single pel 4.
        int32_t row = along - (size - half) / 2; // 0 at the base
        int32_t width = half - row;
        return row >= 0 && row <= half && std::abs(across - half) <= width ? 0x000000u : kClear;
    });
}

// Light left and top edges with dark right and bottom ones make the button look raised. The light
// test comes first, so the corners (0, 0) and (15, 15) are light; `mark` is asked about inner pels
// only.
Surface Button(const std::function<bool(int32_t, int32_t)>& mark) {
    return Shape(16, 16, [&](int32_t x, int32_t y) -> uint32_t {
        if (x == 0 || y == 15)
            return 0xFFFFFF;
        if (x == 15 || y == 0)
            return 0x404040;
        return mark(x, y) ? 0x000000 : PixelOfColor(SYSTEM_COLOR_BUTTON_FACE);
    });
}

Surface Make(uint16_t id) {
    switch (id) {
    case SYSTEM_BITMAP_CHECK:
        return Shape(13, 13, [](int32_t x, int32_t y) {
            // Two strokes three pels thick that meet at (5, 4): one falls from (2, 7), the other
            // rises to (10, 9).
            bool down = x >= 2 && x <= 5 && std::abs(y - (9 - x)) <= 1;
            bool up = x >= 5 && x <= 10 && std::abs(y - (x - 1)) <= 1;
            return (down || up) && y >= 2 ? 0x000000u : kClear;
        });
    case SYSTEM_BITMAP_ARROW_UP:
        return Triangle(9, 0);
    case SYSTEM_BITMAP_ARROW_DOWN:
        return Triangle(9, 1);
    case SYSTEM_BITMAP_ARROW_LEFT:
        return Triangle(9, 2);
    case SYSTEM_BITMAP_ARROW_RIGHT:
        return Triangle(9, 3);
    case SYSTEM_BITMAP_SYSTEM_MENU:
        return Button([](int32_t x, int32_t y) { return x >= 3 && x <= 12 && y >= 7 && y <= 8; });
    case SYSTEM_BITMAP_MINIMIZE:
        return Button([](int32_t x, int32_t y) { return x >= 4 && x <= 11 && y >= 3 && y <= 4; });
    case SYSTEM_BITMAP_MAXIMIZE:
        return Button([](int32_t x, int32_t y) {
            bool inBox = x >= 3 && x <= 12 && y >= 3 && y <= 12;
            // y >= 11 makes the top edge two pels thick, like a title bar; inBox stops it at 12.
            bool edge = x == 3 || x == 12 || y == 3 || y >= 11;
            return inBox && edge;
        });
    case SYSTEM_BITMAP_RESTORE:
        return Button([](int32_t x, int32_t y) {
            // Two small windows, the back one up and to the right. Both outlines are drawn in
            // full, so the back one also shows through the front one where they overlap.
            bool back =
                x >= 6 && x <= 12 && y >= 6 && y <= 12 && (x == 6 || x == 12 || y == 6 || y >= 11);
            bool front =
                x >= 3 && x <= 9 && y >= 3 && y <= 9 && (x == 3 || x == 9 || y == 3 || y >= 8);
            return back || front;
        });
    case SYSTEM_BITMAP_ICON_INFORMATION:
        return Disc(0x1F5FBF, 'i');
    case SYSTEM_BITMAP_ICON_QUESTION:
        return Disc(0x2E8B3A, '?');
    case SYSTEM_BITMAP_ICON_ERROR:
        return Disc(0xC0201E, 'X');
    case SYSTEM_BITMAP_ICON_WARNING: {
        Surface s = Shape(32, 32, [](int32_t x, int32_t y) {
            // A triangle standing on its base, apex up.
            double half = (y - 1) * 0.5; // half width shrinks towards the top
            double edge = 15.5 - (29 - y) * 0.5;
            // `half` is what the slope takes off 15.5 on each side: at y = 2 the row spans x 1 to
            // 30, at y = 29 only 14 to 17.
            bool inside = y >= 2 && y <= 29 && std::fabs(x - 15.5) <= 15.5 - half;
            // Black covers the two bottom rows and a band two pels wide along the slopes; from y =
            // 27 up the bands meet and the tip is solid.
            bool border = inside && (y <= 3 || std::fabs(x - 15.5) >= 13.5 - half);
            (void)edge;
            return border ? 0x000000u : inside ? 0xF2C500u : kClear;
        });
        Letter(s, '!', 0x000000, 20);
        return s;
    }
    case SYSTEM_BITMAP_PROGRAM:
        return Shape(32, 32, [](int32_t x, int32_t y) -> uint32_t {
            if (x < 2 || x > 29 || y < 4 || y > 27)
                return kClear;
            if (x == 2 || x == 29 || y == 4 || y == 27)
                return 0x000000;
            // The rows 22 to 26 form the title band under the black top edge.
            return y >= 22 ? 0x1C3F8C : 0xFFFFFF;
        });
    default:
        return Surface{};
    }
}

} // namespace

// The lock is held from lookup to insertion, so two threads asking for the same id get one bitmap
// and the same handle.
BitmapHandle QuerySystemBitmap(uint16_t id) {
    auto lock = Lock();
    auto& s = State();
    auto it = s.systemBitmaps.find(id);
    if (it != s.systemBitmaps.end())
        return it->second;
    Surface made = Make(id);
    // An unknown id gives an empty surface; it uses up no handle and is not cached.
    if (made.width == 0)
        return 0;
    BitmapHandle handle = NewHandle();
    s.bitmaps[handle] = std::make_unique<Surface>(std::move(made));
    s.systemBitmaps[id] = handle;
    return handle;
}

} // namespace qrx
