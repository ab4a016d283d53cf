/*
 * Draws and measures strings in the font chosen for a presentation space. Each function that takes
 * a handle locks the shell state, looks the space up and reports false or 0 if there is none. The
 * measuring calls rely on TextAdvance, while DrawString steps its own pen from glyph to glyph and
 * leaves the space's current position at the end of the text.
 */
#include "platform/shell/CodePage.h"
#include "platform/shell/Paint.h"
#include "platform/shell/private/FontEngine.h"
#include "platform/shell/private/PaintTarget.h"
#include "platform/shell/private/ShellState.h"

#include <cstring>

namespace qrx {

using namespace shell;

namespace {

// A negative length means zero-terminated text; null text counts as empty whatever the length.
size_t LengthOf(const char* text, int32_t length) {
    if (!text)
        return 0;
    return length < 0 ? std::strlen(text) : size_t(length);
}

} // namespace

bool DrawString(PsHandle handle, Point at, const char* text, int32_t length) {
    auto lock = Lock();
    PresentationSpace* ps = FindSpace(handle);
    if (!ps)
        return false;
    size_t n = LengthOf(text, length);
    DrawTarget t;
    // With nothing to draw on, the call still succeeds and moves the current position by the
    // text's width.
    if (!ResolveTarget(*ps, &t)) {
        ps->current = Point{at.x + TextAdvance(ps->fontFace, ps->fontPixels, text, n), at.y};
        return true;
    }
    uint32_t pixel = PixelOfColor(ps->color);
    // The pen counts 64ths of a pel and is rounded only when a glyph is placed, so fractions do
    // not add up to an error. From x = 10, advances of 480 (7.5 pels) put the next glyphs at 18
    // and 25.
    int64_t pen = int64_t(at.x) * 64;
    for (size_t i = 0; i < n; ++i) {
        uint8_t byte = uint8_t(text[i]);
        // Control bytes draw nothing and do not move the pen.
        if (byte < 0x20)
            continue;
        const GlyphImage* g = Glyph(ps->fontFace, ps->fontPixels, CodePointOf(byte));
        if (!g)
            continue;
        int32_t x0 = int32_t((pen + 32) >> 6) + g->left;
        for (int32_t r = 0; r < g->rows; ++r) {
            int32_t y = at.y + g->top - 1 - r;
            for (int32_t c = 0; c < g->width; ++c)
                Blend(t, x0 + c, y, pixel, g->coverage[size_t(r) * size_t(g->width) + size_t(c)]);
        }
        pen += g->advance;
    }
    ps->current = Point{int32_t((pen + 32) >> 6), at.y};
    Finish(t);
    return true;
}

// Everything is checked before anything is stored, so a refused call keeps the old font. Sizes 4
// and 200 are both accepted.
bool SetFont(PsHandle handle, uint16_t face, int32_t pixels) {
    auto lock = Lock();
    PresentationSpace* ps = FindSpace(handle);
    if (!ps || face > FONT_MONO || pixels < 4 || pixels > 200)
        return false;
    ps->fontFace = face;
    ps->fontPixels = pixels;
    return true;
}

bool QueryFontMetrics(PsHandle handle, FontMetrics* metrics) {
    auto lock = Lock();
    PresentationSpace* ps = FindSpace(handle);
    if (!ps || !metrics)
        return false;
    *metrics = Metrics(ps->fontFace, ps->fontPixels);
    return true;
}

FontMetrics DefaultFontMetrics() {
    auto lock = Lock();
    return Metrics(FONT_SANS, DEFAULT_FONT_PIXELS);
}

// The corners are relative to a string that starts at (0, 0) on its baseline, so the bottom ones
// have negative y. The concat point is where a following string would start.
bool QueryTextBox(PsHandle handle, const char* text, int32_t length, Point box[TEXTBOX_COUNT]) {
    auto lock = Lock();
    PresentationSpace* ps = FindSpace(handle);
    if (!ps || !box)
        return false;
    FontMetrics m = Metrics(ps->fontFace, ps->fontPixels);
    int32_t width = TextAdvance(ps->fontFace, ps->fontPixels, text, LengthOf(text, length));
    box[TEXTBOX_TOP_LEFT] = Point{0, m.maxAscender};
    box[TEXTBOX_BOTTOM_LEFT] = Point{0, -m.maxDescender};
    box[TEXTBOX_TOP_RIGHT] = Point{width, m.maxAscender};
    box[TEXTBOX_BOTTOM_RIGHT] = Point{width, -m.maxDescender};
    box[TEXTBOX_CONCAT] = Point{width, 0};
    return true;
}

int32_t TextWidth(PsHandle handle, const char* text, int32_t length) {
    auto lock = Lock();
    PresentationSpace* ps = FindSpace(handle);
    if (!ps)
        return 0;
    return TextAdvance(ps->fontFace, ps->fontPixels, text, LengthOf(text, length));
}

} // namespace qrx
