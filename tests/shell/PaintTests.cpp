/*
 * Checks the pels that painting leaves behind, on the headless screen and in memory bitmaps. The
 * window tests register a procedure that paints far too much and one that paints white, arrange
 * windows, call Drain so that pending paints run, and then read ScreenPixel. The bitmap tests need
 * no Drain: they draw through a MemorySpace at once and compare the result as rows of text made by
 * Picture. The y axis points up throughout, so the first text row is the highest y.
 */
#include "tests/support/ShellFixture.h"

#include <string>
#include <vector>

using namespace qrx;

namespace {

// A pel value is 0xRRGGBB, so this is what RgbColor(0xFF, 0, 0) leaves on the screen.
constexpr uint32_t kRed = 0xFF0000;

// Fills everything it is asked to paint, and far beyond, with red.
MResult Flood(WindowHandle window, MessageId msg, MParam mp1, MParam mp2) {
    if (msg == QM_PAINT) {
        PsHandle ps = BeginPaint(window, nullptr);
        Rect huge{-1000, -1000, 1000, 1000};
        FillRect(ps, &huge, RgbColor(0xFF, 0, 0));
        // No colour is set for the line, so it comes out in the space's default, which the first
        // test expects to be black.
        MoveTo(ps, Point{-500, -500});
        LineTo(ps, Point{500, 500});
        EndPaint(ps);
        return 0;
    }
    return DefaultWindowProc(window, msg, mp1, mp2);
}

// A quiet window that paints white.
MResult Plain(WindowHandle window, MessageId msg, MParam mp1, MParam mp2) {
    if (msg == QM_PAINT) {
        Rect update;
        PsHandle ps = BeginPaint(window, &update);
        // Fills just the rectangle BeginPaint reported, so what turns white is the part that
        // needed painting.
        FillRect(ps, &update, COLOR_WHITE);
        EndPaint(ps);
        return 0;
    }
    return DefaultWindowProc(window, msg, mp1, mp2);
}

// Renders a memory bitmap as text rows, top row first: '#' for `ink`,
// '.' for anything else.
std::vector<std::string> Picture(BitmapHandle bitmap, uint32_t ink) {
    int32_t w = 0, h = 0;
    QueryBitmapSize(bitmap, &w, &h);
    // Widened before multiplying, so that the product is not formed in 32-bit int.
    std::vector<uint32_t> pixels(size_t(w) * size_t(h));
    QueryBitmapPixels(bitmap, pixels.data(), int32_t(pixels.size()));
    std::vector<std::string> rows;
    for (int32_t y = 0; y < h; ++y) {
        std::string row;
        for (int32_t x = 0; x < w; ++x)
            row += pixels[size_t(y) * size_t(w) + size_t(x)] == ink ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

// A bitmap with a space to draw on it, released when the test leaves its scope. The members are
// initialised in the order declared, and `ps` is made from `dc`, so `dc` must stay first. The
// bitmap is created without pixels, so the tests fill it white before they draw.
struct MemorySpace {
    DcHandle dc = OpenMemoryDC();
    PsHandle ps = CreatePS(dc);
    BitmapHandle bitmap;
    MemorySpace(int32_t w, int32_t h) : bitmap(CreateBitmap(w, h, nullptr)) {
        SetBitmap(ps, bitmap);
    }
    ~MemorySpace() {
        // The space goes first, as it stands on the context and has the bitmap selected; the
        // bitmap goes once neither is left.
        DestroyPS(ps);
        CloseDC(dc);
        DeleteBitmap(bitmap);
    }
};

} // namespace

TEST_F(ShellTest, PaintingStaysInsideTheWindowsVisiblePart) {
    RegisterClass(anchor, "Flood", Flood, 0, 0);
    RegisterClass(anchor, "Plain", Plain, 0, 0);
    // A parent at (20, 20) 60 x 40 with a child inside, a child that sticks
    // out, and a top-level sibling in front of part of it.
    WindowHandle parent = CreateWindow(DESKTOP_WINDOW, "Flood", "", WIN_VISIBLE, 20, 20, 60, 40,
                                       NO_WINDOW, PLACE_TOP, 1, nullptr);
    WindowHandle inner = CreateWindow(parent, "Plain", "", WIN_VISIBLE, 5, 5, 10, 10, NO_WINDOW,
                                      PLACE_TOP, 2, nullptr);
    // Placed at (70, 50) on the screen and 30 pels wide and high, it would reach 100 and 80, but
    // the parent ends at 80 and 60, leaving 10 by 10 pels.
    WindowHandle outer = CreateWindow(parent, "Plain", "", WIN_VISIBLE, 50, 30, 30, 30, NO_WINDOW,
                                      PLACE_TOP, 3, nullptr);
    WindowHandle front = CreateWindow(DESKTOP_WINDOW, "Plain", "", WIN_VISIBLE, 70, 10, 30, 20,
                                      NO_WINDOW, PLACE_TOP, 4, nullptr);
    ASSERT_TRUE(parent && inner && outer && front);
    Drain();

    uint32_t desktop = PixelOfColor(SYSTEM_COLOR_DESKTOP);
    // The whole screen is compared, so a stray pel far from the windows fails too.
    for (int32_t y = 0; y < ScreenHeight(); ++y)
        for (int32_t x = 0; x < ScreenWidth(); ++x) {
            // The right and top edges are exclusive: 60 pels from 20 end at 79.
            bool inParent = x >= 20 && x < 80 && y >= 20 && y < 60;
            bool inInner = x >= 25 && x < 35 && y >= 25 && y < 35;
            bool inOuter = x >= 70 && x < 80 && y >= 50 && y < 60; // clipped to the parent
            bool inFront = x >= 70 && x < 100 && y >= 10 && y < 30;
            // Later tests override earlier ones, from back to front. At (75, 25), for instance,
            // the parent would give red, but the front window covers it and white wins. The
            // diagonal stays x == y on the screen because the parent's corner, (20, 20), lies on
            // it.
            uint32_t expected = desktop;
            if (inParent)
                expected = x == y ? 0x000000 : kRed; // the flood's diagonal line
            if (inInner || inOuter || inFront)
                expected = 0xFFFFFF;
            // ASSERT stops at the first wrong pel instead of reporting thousands.
            ASSERT_EQ(ScreenPixel(x, y), expected) << "at " << x << "," << y;
        }
}

TEST_F(ShellTest, HidingAndMovingRepaintWhatWasCovered) {
    RegisterClass(anchor, "Flood", Flood, 0, 0);
    RegisterClass(anchor, "Plain", Plain, 0, 0);
    WindowHandle back = CreateWindow(DESKTOP_WINDOW, "Flood", "", WIN_VISIBLE, 0, 0, 100, 100,
                                     NO_WINDOW, PLACE_TOP, 1, nullptr);
    WindowHandle front = CreateWindow(DESKTOP_WINDOW, "Plain", "", WIN_VISIBLE, 10, 10, 20, 20,
                                      NO_WINDOW, PLACE_TOP, 2, nullptr);
    Drain();
    // The points probed here have unequal x and y, as the flood's black line runs along x == y.
    EXPECT_EQ(ScreenPixel(12, 20), 0xFFFFFFu);
    // With POS_MOVE alone the zero size and the NO_WINDOW place are ignored. The window goes from
    // 10..29 to 50..69, which uncovers (12, 20) and covers (60, 52).
    ASSERT_TRUE(SetWindowPos(front, NO_WINDOW, 50, 50, 0, 0, POS_MOVE));
    Drain();
    EXPECT_EQ(ScreenPixel(12, 20), kRed) << "uncovered part repainted by the window behind";
    EXPECT_EQ(ScreenPixel(60, 52), 0xFFFFFFu);
    ASSERT_TRUE(ShowWindow(front, false));
    Drain();
    EXPECT_EQ(ScreenPixel(60, 52), kRed);
    ASSERT_TRUE(ShowWindow(front, true));
    // Both windows are visible again, and only the stacking order changes.
    ASSERT_TRUE(SetWindowPos(back, PLACE_TOP, 0, 0, 0, 0, POS_ZORDER));
    Drain();
    EXPECT_EQ(ScreenPixel(60, 52), kRed) << "brought to the top, it covers the other";
    // With the rear window gone, (5, 8) has nothing over the desktop, while (60, 52) shows the
    // small window again.
    DestroyWindow(back);
    Drain();
    EXPECT_EQ(ScreenPixel(5, 8), PixelOfColor(SYSTEM_COLOR_DESKTOP));
    EXPECT_EQ(ScreenPixel(60, 52), 0xFFFFFFu);
}

TEST_F(ShellTest, RepositioningUnchangedChildrenDoesNotRepaintForever) {
    // A parent that moves, sizes and shows its (non-overlapping) children in
    // front of their siblings at every paint must settle.
    static WindowHandle a, b;
    static int paints;
    // The counter outlives the test body, so a repeated run must reset it.
    paints = 0;
    RegisterClass(anchor, "Plain", Plain, 0, 0);
    RegisterClass(
        anchor, "Layout",
        [](WindowHandle w, MessageId msg, MParam mp1, MParam mp2) -> MResult {
            if (msg != QM_PAINT)
                return DefaultWindowProc(w, msg, mp1, mp2);
            ++paints;
            PsHandle ps = BeginPaint(w, nullptr);
            // The first paint really changes the children, which start hidden at 1 x 1. Later ones
            // ask for the same place and size, yet still raise `a` over `b` and then `b` over `a`.
            // The two cover x = 0..9 and 20..29, so the swap uncovers nothing and must not call
            // for another paint.
            SetWindowPos(a, PLACE_TOP, 0, 0, 10, 10, POS_MOVE | POS_SIZE | POS_ZORDER | POS_SHOW);
            SetWindowPos(b, PLACE_TOP, 20, 0, 10, 10, POS_MOVE | POS_SIZE | POS_ZORDER | POS_SHOW);
            EndPaint(ps);
            return 0;
        },
        0, 0);
    WindowHandle p = CreateWindow(DESKTOP_WINDOW, "Layout", "", WIN_VISIBLE, 0, 0, 50, 50,
                                  NO_WINDOW, PLACE_TOP, 1, nullptr);
    a = CreateWindow(p, "Plain", "", 0, 0, 0, 1, 1, NO_WINDOW, PLACE_TOP, 2, nullptr);
    b = CreateWindow(p, "Plain", "", 0, 0, 0, 1, 1, NO_WINDOW, PLACE_TOP, 3, nullptr);
    // `a` and `b` have their handles by now, so the paints dispatched here move real windows.
    Drain();
    // Leaves room for a few paints while the children settle; a layout that invalidated itself
    // would go well past it.
    EXPECT_LE(paints, 3);
    EXPECT_EQ(ScreenPixel(25, 5), 0xFFFFFFu);
}

TEST_F(ShellTest, RoundedBoxStrokedThreePelsWide) {
    MemorySpace m(20, 16);
    Rect all{0, 0, 20, 16};
    FillRect(m.ps, &all, COLOR_WHITE);
    SetColor(m.ps, COLOR_BLACK);
    SetLineWidthGeometric(m.ps, 3);
    // Until EndPath the figure is collected, not drawn; StrokePath then draws it with the
    // geometric width and colour set above.
    BeginPath(m.ps);
    MoveTo(m.ps, Point{1, 1});
    // The box runs from the current position to the given point, and both corners lie on the
    // outline.
    Box(m.ps, Point{18, 14}, 6, 6);
    EndPath(m.ps);
    ASSERT_TRUE(StrokePath(m.ps));
    // The outline runs through pel centres 1 and 18 across, 1 and 14 up;
    // the stroke covers 1.5 pels either side of it, with round corners of
    // radius 6 (4.5 inside, 7.5 outside).
    std::vector<std::string> expected = {
        ".....##########.....", // y = 15
        "...##############...", //
        "..################..", //
        ".####..........####.", //
        ".###............###.", //
        "###..............###", // y = 10
        "###..............###", //
        "###..............###", //
        "###..............###", //
        "###..............###", //
        "###..............###", // y = 5
        ".###............###.", //
        ".####..........####.", //
        "..################..", //
        "...##############...", //
        ".....##########.....", // y = 0
    };
    // Row y = 12 worked out: the top left corner's centre is (7, 8), so the row is 4 above it.
    // There the outer radius 7.5 reaches 6.3 pels to the left and the inner radius 4.5 reaches
    // 2.1, which leaves x = 1 to 4 black: ".####".
    EXPECT_EQ(Picture(m.bitmap, 0x000000), expected);
}

TEST_F(ShellTest, ClipPathKeepsFillsInsideTheBox) {
    MemorySpace m(12, 10);
    Rect all{0, 0, 12, 10};
    FillRect(m.ps, &all, COLOR_WHITE);
    // A square clip from (2, 3) to (8, 6), both corners included.
    BeginPath(m.ps);
    MoveTo(m.ps, Point{2, 3});
    Box(m.ps, Point{8, 6}, 0, 0);
    EndPath(m.ps);
    ASSERT_TRUE(SetClipPath(m.ps, CLIP_PATH_INTERSECT));
    // The rectangle covers the bitmap, so the clip alone decides what turns black. A path includes
    // its corners where a Rect leaves out its right and top edge: 2..8 is 7 pels wide and 3..6 is
    // 4 high, which puts the black in text rows 3 to 6.
    FillRect(m.ps, &all, COLOR_BLACK);
    std::vector<std::string> expected = {
        "............", "............", "............", "..#######...", "..#######...",
        "..#######...", "..#######...", "............", "............", "............",
    };
    EXPECT_EQ(Picture(m.bitmap, 0x000000), expected);

    // A second clip intersects the first; a reset lifts both.
    BeginPath(m.ps);
    MoveTo(m.ps, Point{5, 0});
    // Taken by itself this clip would be 7 pels wide and 10 high. Cut with the first, it leaves x
    // = 5..8 and y = 3..6, the 4 x 4 block below.
    Box(m.ps, Point{11, 9}, 0, 0);
    EndPath(m.ps);
    ASSERT_TRUE(SetClipPath(m.ps, CLIP_PATH_INTERSECT));
    // A new colour tells this fill from the black that the first one left.
    FillRect(m.ps, &all, RgbColor(0, 0, 0xFF));
    std::vector<std::string> blue = {
        "............", "............", "............", ".....####...", ".....####...",
        ".....####...", ".....####...", "............", "............", "............",
    };
    EXPECT_EQ(Picture(m.bitmap, 0x0000FF), blue);
    ASSERT_TRUE(SetClipPath(m.ps, CLIP_PATH_RESET));
    FillRect(m.ps, &all, RgbColor(0, 0, 0xFF));
    // Blue everywhere shows that the reset removed both clips, not just the latest.
    EXPECT_EQ(Picture(m.bitmap, 0x0000FF), std::vector<std::string>(10, "############"));
}

TEST_F(ShellTest, RoundedClipCutsTheCorners) {
    MemorySpace m(16, 16);
    Rect all{0, 0, 16, 16};
    FillRect(m.ps, &all, COLOR_WHITE);
    BeginPath(m.ps);
    MoveTo(m.ps, Point{0, 0});
    Box(m.ps, Point{15, 15}, 5, 5);
    EndPath(m.ps);
    SetClipPath(m.ps, CLIP_PATH_INTERSECT);
    FillRect(m.ps, &all, COLOR_BLACK);
    auto rows = Picture(m.bitmap, 0x000000);
    // The rows fit an arc half a pel wider than the path, radius 5.5 about (5, 10). At y = 15, 5
    // above the centre, it reaches 2.3 to the left, so x starts at 3; at y = 14 it reaches 3.8 and
    // x starts at 2.
    EXPECT_EQ(rows[0], "...##########...");
    EXPECT_EQ(rows[1], "..############..");
    EXPECT_EQ(rows[7], "################");
    EXPECT_EQ(rows[15], rows[0]);
    for (const std::string& row : rows)
        EXPECT_EQ(row, std::string(row.rbegin(), row.rend())) << "left and right mirror";
}

TEST_F(ShellTest, LinesIncludeBothEndsAndBitmapsDrawAtTheirSize) {
    MemorySpace m(8, 6);
    Rect all{0, 0, 8, 6};
    FillRect(m.ps, &all, COLOR_WHITE);
    SetColor(m.ps, COLOR_BLACK);
    MoveTo(m.ps, Point{1, 1});
    // The line ends at (6, 1) and becomes the current position, where the next one starts. Both
    // ends are drawn, so x = 1 to 6 gives six pels.
    LineTo(m.ps, Point{6, 1});
    LineTo(m.ps, Point{6, 4});
    uint32_t tile[] = {0x00FF00, TRANSPARENT_PIXEL, 0x00FF00, 0x00FF00}; // 2 x 2, top row first
    BitmapHandle small = CreateBitmap(2, 2, tile);
    // The point is the bitmap's lower left corner, so its two rows land on y = 4 and y = 5.
    DrawBitmap(m.ps, small, Point{0, 4});
    std::vector<std::string> expected = {
        "#.......", // y = 5: the bitmap's top row; its transparent pel left white
        "##....#.", "......#.", "......#.", ".######.", "........",
    };
    auto black = Picture(m.bitmap, 0x000000);
    auto green = Picture(m.bitmap, 0x00FF00);
    // Adds the green pels to the black picture, so that lines and bitmap are checked against one
    // drawing.
    for (size_t y = 0; y < black.size(); ++y)
        for (size_t x = 0; x < 8; ++x)
            if (green[y][x] == '#')
                black[y][x] = '#';
    EXPECT_EQ(black, expected);
    // The transparent pel lies at (1, 5), and the white fill must still show there.
    EXPECT_EQ(Picture(m.bitmap, 0xFFFFFF)[0][1], '#');
    DeleteBitmap(small);
}

TEST_F(ShellTest, SystemColoursAndSystemBitmaps) {
    EXPECT_NE(PixelOfColor(SYSTEM_COLOR_WINDOW), PixelOfColor(SYSTEM_COLOR_DIALOG_BACKGROUND));
    EXPECT_EQ(PixelOfColor(COLOR_BLACK), 0x000000u);
    EXPECT_EQ(PixelOfColor(COLOR_WHITE), 0xFFFFFFu);
    EXPECT_EQ(PixelOfColor(RgbColor(1, 2, 3)), 0x010203u);
    // Walks the ids by counting, which relies on them having no gaps from the first to the last.
    for (uint16_t id = SYSTEM_BITMAP_CHECK; id <= SYSTEM_BITMAP_PROGRAM; ++id) {
        BitmapHandle b = QuerySystemBitmap(id);
        ASSERT_NE(b, 0u) << id;
        EXPECT_EQ(QuerySystemBitmap(id), b) << "kept once";
        // The handle is shared by whoever asks for it, so deleting it is refused and callers have
        // nothing to free.
        EXPECT_FALSE(DeleteBitmap(b)) << "the shell keeps its own";
    }
    EXPECT_EQ(QuerySystemBitmap(999), 0u);
}

TEST_F(ShellTest, ASpaceKeptAcrossALayoutChangeClipsToTheNewLayout) {
    RegisterClass(anchor, "Plain", Plain, 0, 0);
    WindowHandle back = CreateWindow(DESKTOP_WINDOW, "Plain", "", WIN_VISIBLE, 0, 0, 60, 60,
                                     NO_WINDOW, PLACE_TOP, 1, nullptr);
    WindowHandle front = CreateWindow(DESKTOP_WINDOW, "Plain", "", WIN_VISIBLE, 100, 0, 20, 20,
                                      NO_WINDOW, PLACE_TOP, 2, nullptr);
    Drain();
    // Taken before the layout changes and held to the end; that one space is used for both fills
    // is the point of the test.
    PsHandle ps = GetPS(back);
    Rect all{0, 0, 60, 60};
    FillRect(ps, &all, RgbColor(0xFF, 0, 0));
    EXPECT_EQ(ScreenPixel(10, 10), kRed);
    SetWindowPos(front, NO_WINDOW, 5, 5, 0, 0, POS_MOVE); // now over `back`
    // Lets the moved window paint itself white before the old space is used again.
    Drain();
    // The front window now covers 5..24 both ways. A clip kept from the time of GetPS would let
    // blue run over (10, 10).
    FillRect(ps, &all, RgbColor(0, 0, 0xFF));
    EXPECT_EQ(ScreenPixel(10, 10), 0xFFFFFFu) << "the window in front keeps its pels";
    EXPECT_EQ(ScreenPixel(40, 40), 0x0000FFu);
    ReleasePS(ps);
}
