/*
 * Checks the shell's text measuring and drawing against outside evidence. Box widths are compared
 * with advances summed by FreeType itself from the font files, the default metrics are checked for
 * relations among themselves, and drawn text is read back from a bitmap pixel by pixel. The
 * drawing test measures its string with the same box query the first test checks, so a wrong box
 * tends to fail both.
 */
#include "tests/support/ShellFixture.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>

using namespace qrx;

namespace {

// The advance sum FreeType itself gives for ASCII text at a pixel size.
int32_t FreeTypeAdvance(const char* fontFile, int32_t pixels, const std::string& text) {
    FT_Library library;
    FT_Face face;
    EXPECT_EQ(FT_Init_FreeType(&library), 0);
    EXPECT_EQ(FT_New_Face(library, fontFile, 0, &face), 0);
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixels));
    int64_t sum = 0;
    for (unsigned char c : text) {
        EXPECT_EQ(FT_Load_Char(face, c, FT_LOAD_DEFAULT), 0);
        // Advances are in 1/64 pixel; they are summed unrounded, so rounding happens once for the
        // whole text.
        sum += face->glyph->advance.x;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    // Adding 32, half a pixel, rounds to the nearest pixel: 672 (10.5 pixels) gives 704 >> 6 = 11,
    // while 671 gives 10.
    return int32_t((sum + 32) >> 6);
}

} // namespace

TEST_F(ShellTest, TextBoxesMatchFreeTypeAdvances) {
    struct Case {
        uint16_t face;
        const char* file;
        int32_t pixels;
        std::string text;
    };
    const Case cases[] = {
        {FONT_SANS, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 12, "~Service"},
        {FONT_SANS, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 12, "Select ~directories"},
        {FONT_SANS, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 17, "WAVE iiii 100%"},
        {FONT_SANS_BOLD, "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", 12, "Help"},
        {FONT_MONO, "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", 14, "C:\\QRX\\X"},
        {FONT_SANS, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 12, ""},
    };
    PsHandle ps = GetPS(DESKTOP_WINDOW);
    for (const Case& c : cases) {
        ASSERT_TRUE(SetFont(ps, c.face, c.pixels));
        Point box[TEXTBOX_COUNT];
        ASSERT_TRUE(QueryTextBox(ps, c.text.c_str(), -1, box));
        int32_t expected = FreeTypeAdvance(c.file, c.pixels, c.text);
        EXPECT_EQ(box[TEXTBOX_TOP_RIGHT].x - box[TEXTBOX_TOP_LEFT].x, expected) << c.text;
        EXPECT_EQ(box[TEXTBOX_CONCAT].x, expected) << c.text;
        EXPECT_EQ(TextWidth(ps, c.text.c_str(), int32_t(c.text.size())), expected) << c.text;
        FontMetrics m;
        ASSERT_TRUE(QueryFontMetrics(ps, &m));
        // The height comes from the font and not from the letters, so even the empty text must
        // have a box of full height.
        EXPECT_EQ(box[TEXTBOX_TOP_LEFT].y - box[TEXTBOX_BOTTOM_LEFT].y, m.maxBaselineExtent);
    }
    ReleasePS(ps);
}

TEST_F(ShellTest, FontMetricsAreConsistent) {
    FontMetrics m = DefaultFontMetrics();
    EXPECT_EQ(m.maxBaselineExtent, m.maxAscender + m.maxDescender);
    EXPECT_GT(m.maxAscender, m.maxDescender);
    EXPECT_GT(m.averageCharWidth, 3);
    EXPECT_LT(m.averageCharWidth, m.maxCharWidth);
    EXPECT_EQ(m.emHeight, DEFAULT_FONT_PIXELS);
}

TEST_F(ShellTest, DrawnTextStaysInItsBoxAndInTheClip) {
    DcHandle dc = OpenMemoryDC();
    PsHandle ps = CreatePS(dc);
    // Nothing fills the bitmap before the first drawing, so the loop below relies on a new one
    // being white.
    BitmapHandle b = CreateBitmap(80, 24, nullptr);
    SetBitmap(ps, b);
    SetColor(ps, COLOR_BLACK);
    const char* text = "Wait 50%";
    Point at{10, 8};
    ASSERT_TRUE(DrawString(ps, at, text, -1));
    Point box[TEXTBOX_COUNT];
    QueryTextBox(ps, text, -1, box);
    std::vector<uint32_t> pixels(80 * 24);
    QueryBitmapPixels(b, pixels.data(), int32_t(pixels.size()));
    int inked = 0;
    for (int32_t row = 0; row < 24; ++row)
        for (int32_t x = 0; x < 80; ++x) {
            if (pixels[size_t(row) * 80 + size_t(x)] == 0xFFFFFF)
                continue;
            // Bitmap rows are read from the top while the shell's y grows upwards: row 0 is y 23.
            int32_t y = 23 - row;
            ++inked;
            // Ink may pass the box by one pixel sideways, but not above or below.
            EXPECT_GE(x, at.x + box[TEXTBOX_BOTTOM_LEFT].x - 1);
            EXPECT_LE(x, at.x + box[TEXTBOX_TOP_RIGHT].x + 1);
            EXPECT_GE(y, at.y + box[TEXTBOX_BOTTOM_LEFT].y);
            EXPECT_LT(y, at.y + box[TEXTBOX_TOP_LEFT].y);
        }
    // Without this, a call that drew nothing would pass.
    EXPECT_GT(inked, 20);

    // The same text through a narrow clip leaves everything else white.
    Rect all{0, 0, 80, 24}, narrow{10, 0, 20, 24};
    // Must come before the clip is narrowed, or the first drawing would stay outside it.
    FillRect(ps, &all, COLOR_WHITE);
    IntersectClipRect(ps, &narrow);
    DrawString(ps, at, text, -1);
    QueryBitmapPixels(b, pixels.data(), int32_t(pixels.size()));
    for (int32_t row = 0; row < 24; ++row)
        for (int32_t x = 0; x < 80; ++x)
            if (x < 10 || x >= 20) {
                // The clip's right edge is exclusive: x 19 may hold ink, x 20 may not.
                ASSERT_EQ(pixels[size_t(row) * 80 + size_t(x)], 0xFFFFFFu) << x << "," << row;
            }
    DestroyPS(ps);
    CloseDC(dc);
    DeleteBitmap(b);
}
