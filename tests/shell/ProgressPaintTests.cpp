// A bar drawn the way the tool's progress control draws itself: a rounded
// frame, a clip path over the inner box, a fill and tiles cut by the clip,
// and a child slider that covers the right part. Exercises window spaces,
// clip paths, bitmaps and child clipping together.

#include "tests/support/ShellFixture.h"

using namespace qrx;

namespace {

// With these numbers the inner box spans x = 3..56 and y = 13..27, which is 54 by 15 pels.
constexpr int32_t W = 60, H = 40, B = 3, N = 10, TILE = 7;
constexpr uint32_t kTile = 0x00FF00;
BitmapHandle g_tile = 0;

MResult BarProc(WindowHandle w, MessageId msg, MParam mp1, MParam mp2) {
    if (msg != QM_PAINT)
        return DefaultWindowProc(w, msg, mp1, mp2);
    Rect update;
    PsHandle ps = BeginPaint(w, &update);
    // The frame lies outside the inner box, so no clip to that box may be in force while it is
    // stroked.
    SetClipPath(ps, CLIP_PATH_RESET);
    BeginPath(ps);
    // B / 2 is 1 in whole numbers, so a stroke 3 pels wide along x = 1 covers x = 0 to 2.
    MoveTo(ps, Point{B / 2, B / 2});
    Box(ps, Point{W - B / 2, H - B / 2}, 6, 6);
    EndPath(ps);
    SetColor(ps, COLOR_BLACK);
    SetLineWidthGeometric(ps, B);
    StrokePath(ps);
    BeginPath(ps);
    MoveTo(ps, Point{B, N + B});
    Box(ps, Point{W - B - 1, H - N - B}, 0, 0);
    EndPath(ps);
    SetClipPath(ps, CLIP_PATH_INTERSECT);
    FillRect(ps, &update, COLOR_BLACK);
    // 54 / 7 + 1 gives 8 tiles, 56 pels, so the last one overhangs the box by two columns. The
    // tiles are also 20 high against 15, and the clip has to cut both.
    for (int32_t k = 0; k < (W - 2 * B) / TILE + 1; ++k)
        DrawBitmap(ps, g_tile, Point{B + k * TILE, N + B});
    EndPaint(ps);
    return 0;
}

MResult SliderProc(WindowHandle w, MessageId msg, MParam mp1, MParam mp2) {
    if (msg != QM_PAINT)
        return DefaultWindowProc(w, msg, mp1, mp2);
    Rect update;
    PsHandle ps = BeginPaint(w, &update);
    FillRect(ps, &update, SYSTEM_COLOR_DIALOG_BACKGROUND);
    EndPaint(ps);
    return 0;
}

} // namespace

TEST_F(ShellTest, ProgressBarShowsTheTilesLeftOfTheSliderOnlyInsideTheInnerBox) {
    std::vector<uint32_t> tile(TILE * 20, kTile);
    // Made before the windows, because BarProc draws with it.
    g_tile = CreateBitmap(TILE, 20, tile.data());
    // With CLASS_CLIP_CHILDREN the bar's painting leaves out the area under the slider.
    RegisterClass(anchor, "Bar", BarProc, CLASS_CLIP_CHILDREN | CLASS_SYNC_PAINT, 4);
    RegisterClass(anchor, "Slider", SliderProc, CLASS_SAVE_BITS | CLASS_SYNC_PAINT, 4);
    const int32_t x0 = 20, y0 = 30; // the bar's place on the screen
    WindowHandle bar = CreateWindow(DESKTOP_WINDOW, "Bar", "", WIN_VISIBLE, x0, y0, W, H, NO_WINDOW,
                                    PLACE_TOP, 22, nullptr);
    // At first the slider covers the whole inner box: 54 wide, and 40 - 26 + 1 = 15 high.
    WindowHandle slider = CreateWindow(bar, "Slider", "", WIN_VISIBLE, B, N + B, W - 2 * B,
                                       H - 2 * (N + B) + 1, bar, PLACE_TOP, 23, nullptr);
    const int32_t percent = 50;
    // 3 + 54 * 50 / 100 = 30, so the move below uncovers x = 3..29, which the bar must paint, and
    // leaves the slider 27 pels at 30..56.
    int32_t cut = B + (W - 2 * B) * percent / 100;
    SetWindowPos(slider, NO_WINDOW, cut, B + N, W - cut - B, H - 2 * (B + N) + 1,
                 POS_MOVE | POS_SIZE | POS_SHOW);
    Drain();

    uint32_t cover = PixelOfColor(SYSTEM_COLOR_DIALOG_BACKGROUND);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            uint32_t pel = ScreenPixel(x0 + x, y0 + y);
            bool inner = x >= B && x <= W - B - 1 && y >= N + B && y <= H - N - B;
            // Frame, bar background and corners differ in colour out here, so the check is just
            // that no tile colour got out.
            if (!inner)
                ASSERT_NE(pel, kTile) << "the clip lets no tile out at " << x << "," << y;
            else if (x < cut)
                ASSERT_EQ(pel, kTile) << "uncovered at " << x << "," << y;
            else
                ASSERT_EQ(pel, cover) << "under the slider at " << x << "," << y;
        }
    EXPECT_EQ(ScreenPixel(x0 + 1, y0 + H / 2), 0x000000u) << "the frame's left side";
    EXPECT_EQ(ScreenPixel(x0 + W / 2, y0 + 1), 0x000000u) << "the frame's bottom";
    DeleteBitmap(g_tile);
}
