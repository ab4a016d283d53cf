/*
 * Measures text and renders glyphs with FreeType from three DejaVu font files. StartFonts opens
 * the library and the faces; before that, and after StopFonts, Glyph answers null and Metrics
 * answers zeros. Glyph renders on first request and keeps the result in a map, from which
 * TextAdvance takes its widths.
 */
#include "platform/shell/private/FontEngine.h"

#include "platform/shell/CodePage.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <map>
#include <sys/stat.h>
#include <tuple>

namespace qrx::shell {

namespace {

constexpr const char* kFontFolder = "/usr/share/fonts/truetype/dejavu/";
constexpr const char* kFaceFiles[] = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf",
                                      "DejaVuSansMono.ttf"};
constexpr int kFaceCount = 3;

FT_Library g_library = nullptr;
FT_Face g_faces[kFaceCount] = {};
std::map<std::tuple<uint16_t, int32_t, uint32_t>, GlyphImage> g_glyphs;

// A face number out of range falls back to face 0. The faces are shared between sizes, so the
// pixel size is set again on each call.
FT_Face FaceAt(uint16_t face, int32_t pixels) {
    if (!g_library)
        return nullptr;
    FT_Face f = g_faces[face < kFaceCount ? face : 0];
    FT_Set_Pixel_Sizes(f, 0, FT_UInt(std::max(pixels, 1)));
    return f;
}

} // namespace

std::string FontFile(uint16_t face) {
    return std::string(kFontFolder) + kFaceFiles[face < kFaceCount ? face : 0];
}

bool StartFonts(std::string* error) {
    if (g_library)
        return true;
    // The files are checked before FreeType starts, so a missing font is reported by its path and
    // leaves nothing to undo.
    for (int i = 0; i < kFaceCount; ++i) {
        struct stat st;
        if (stat(FontFile(uint16_t(i)).c_str(), &st) != 0) {
            *error = "font " + FontFile(uint16_t(i)) + " is missing (the DejaVu fonts are needed)";
            return false;
        }
    }
    if (FT_Init_FreeType(&g_library) != 0) {
        *error = "FreeType does not start";
        return false;
    }
    for (int i = 0; i < kFaceCount; ++i)
        if (FT_New_Face(g_library, FontFile(uint16_t(i)).c_str(), 0, &g_faces[i]) != 0) {
            *error = "font " + FontFile(uint16_t(i)) + " cannot be read";
            StopFonts();
            return false;
        }
    return true;
}

void StopFonts() {
    g_glyphs.clear();
    // Faces go before the library that owns them. Clearing the pointers lets StartFonts run again
    // and makes a second StopFonts harmless.
    for (FT_Face& f : g_faces)
        if (f) {
            FT_Done_Face(f);
            f = nullptr;
        }
    if (g_library)
        FT_Done_FreeType(g_library);
    g_library = nullptr;
}

// The pointer stays valid until StopFonts, since adding entries to a std::map does not move the
// others.
const GlyphImage* Glyph(uint16_t face, int32_t pixels, uint32_t codePoint) {
    auto key = std::make_tuple(face, pixels, codePoint);
    auto it = g_glyphs.find(key);
    if (it != g_glyphs.end())
        return &it->second;
    FT_Face f = FaceAt(face, pixels);
    if (!f)
        return nullptr;
    GlyphImage image;
    // A code point the font lacks gives index 0, the font's missing-glyph shape. A glyph that
    // fails to load is cached as well and not tried again.
    FT_UInt index = FT_Get_Char_Index(f, codePoint);
    if (FT_Load_Glyph(f, index, FT_LOAD_DEFAULT) == 0) {
        image.advance = int32_t(f->glyph->advance.x);
        if (FT_Render_Glyph(f->glyph, FT_RENDER_MODE_NORMAL) == 0) {
            const FT_Bitmap& b = f->glyph->bitmap;
            image.left = f->glyph->bitmap_left;
            image.top = f->glyph->bitmap_top;
            image.width = int32_t(b.width);
            image.rows = int32_t(b.rows);
            image.coverage.resize(size_t(b.width) * b.rows);
            // Rows in FreeType's bitmap are pitch bytes apart, which can exceed the width; the
            // copy is packed without gaps.
            for (unsigned r = 0; r < b.rows; ++r)
                for (unsigned c = 0; c < b.width; ++c)
                    image.coverage[r * b.width + c] = b.buffer[r * b.pitch + int(c)];
        }
    }
    return &g_glyphs.emplace(key, std::move(image)).first->second;
}

FontMetrics Metrics(uint16_t face, int32_t pixels) {
    FontMetrics m{};
    FT_Face f = FaceAt(face, pixels);
    if (!f)
        return m;
    const FT_Size_Metrics& s = f->size->metrics;
    // FreeType gives these in 64ths of a pixel, and adding 63 rounds up: 950 becomes 15. The
    // descender is negative below the baseline, so it is negated first.
    m.maxAscender = int32_t((s.ascender + 63) >> 6);
    m.maxDescender = int32_t((-s.descender + 63) >> 6);
    m.maxBaselineExtent = m.maxAscender + m.maxDescender;
    m.maxCharWidth = int32_t((s.max_advance + 63) >> 6);
    m.emHeight = pixels;
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
    // The OS/2 table holds the average width in font units: 1038 at 16 pixels with 2048 units per
    // em gives 8.
    if (os2 && f->units_per_EM)
        m.averageCharWidth =
            int32_t(std::lround(double(os2->xAvgCharWidth) * pixels / f->units_per_EM));
    else
        m.averageCharWidth = TextAdvance(face, pixels, "x", 1);
    return m;
}

int32_t TextAdvance(uint16_t face, int32_t pixels, const char* text, size_t length) {
    int64_t sum = 0;
    for (size_t i = 0; i < length; ++i) {
        uint8_t byte = uint8_t(text[i]);
        if (byte < 0x20)
            continue; // control characters take no room
        if (const GlyphImage* g = Glyph(face, pixels, CodePointOf(byte)))
            sum += g->advance;
    }
    // Rounds once for the whole string: three advances of 474 make 1422, or 22 pixels, where
    // rounding them singly would give 21.
    return int32_t((sum + 32) >> 6);
}

} // namespace qrx::shell
