// The progress bar, checked by its pels on the headless screen: the frame,
// the labels, the tiles cut by the inner box and the slider that covers
// the box from the right.

#include "ui/ProgressControl.h"

#include "platform/shell/Resources.h"
#include "tests/controls/Snapshot.h"
#include "tests/support/PoolReleaseAtEnd.h"
#include "tests/support/ShellFixture.h"

#include <optional>
#include <string>
#include <vector>

using namespace qrx;

namespace {

// The tile picture: a first column, a last column and a bottom row of
// their own, so the pels tell where each tile starts, ends and sits.
constexpr int32_t TILE_WIDTH = 70, TILE_HEIGHT = 100;
constexpr uint16_t TILE_ID = 51;
constexpr uint32_t kFirstColumn = 0xFF0000, kLastColumn = 0x0000FF, kBottomRow = 0xFFFF00,
                   kTileInside = 0x00FF00;

uint32_t TilePel(int32_t column, int32_t rowFromBottom) {
    if (column == 0)
        return kFirstColumn;
    if (column == TILE_WIDTH - 1)
        return kLastColumn;
    return rowFromBottom == 0 ? kBottomRow : kTileInside;
}

bool IsTilePel(uint32_t pel) {
    return pel == kFirstColumn || pel == kLastColumn || pel == kBottomRow || pel == kTileInside;
}

std::vector<uint32_t> MarkedTile() {
    std::vector<uint32_t> pixels;
    for (int32_t row = 0; row < TILE_HEIGHT; ++row) // from the top down
        for (int32_t column = 0; column < TILE_WIDTH; ++column)
            pixels.push_back(TilePel(column, TILE_HEIGHT - 1 - row));
    return pixels;
}

// The dialog's values.
constexpr uint16_t BORDER = 3, BAND = 17;
constexpr int32_t FILL = COLOR_BLACK, COVER = SYSTEM_COLOR_DIALOG_BACKGROUND, FRAME = COLOR_BLACK;
// W - 2b = 554: eight 70-pel tiles, the last one cut.
constexpr int32_t W = 560, H = 90;

MResult PanelProc(WindowHandle w, MessageId msg, MParam mp1, MParam mp2) {
    if (msg != QM_PAINT)
        return DefaultWindowProc(w, msg, mp1, mp2);
    Rect update;
    PsHandle ps = BeginPaint(w, &update);
    FillRect(ps, &update, SYSTEM_COLOR_DIALOG_BACKGROUND);
    EndPaint(ps);
    return 0;
}

struct BarLayout {
    int32_t width = W, height = H;
    uint16_t band = BAND, border = BORDER, bitmap = TILE_ID;
    int32_t fill = FILL, cover = COVER, frame = FRAME;
};

class ProgressBar : public ShellTest {
  protected:
    void SetUp() override {
        Start(640, 480);
        ClearResources();
        tile_ = MarkedTile();
        tileResource_ = BitmapResource{TILE_WIDTH, TILE_HEIGHT, tile_.data(), nullptr};
        ASSERT_TRUE(AddBitmapResource(OWN_MODULE, TILE_ID, &tileResource_));
        RegisterClass(anchor, "TestPanel", PanelProc, 0, 4);
        panel_ = CreateWindow(DESKTOP_WINDOW, "TestPanel", "", WIN_VISIBLE, PANEL_X, PANEL_Y, 600,
                              460, NO_WINDOW, PLACE_TOP, 1, nullptr);
        ASSERT_NE(panel_, NO_WINDOW);
    }
    void TearDown() override {
        ClearResources();
        ShellTest::TearDown();
    }

    // A bar at (BAR_X, BAR_Y + yOffset) in the panel, painted.
    WindowHandle Bar(const BarLayout& s, int32_t yOffset = 0) {
        WindowHandle bar =
            CreateProgressControl(panel_, BAR_X, BAR_Y + yOffset, s.width, s.height, s.band,
                                  s.border, s.bitmap, s.fill, s.cover, s.frame);
        Drain();
        barY_ = BAR_Y + yOffset;
        return bar;
    }
    void SetPercent(WindowHandle bar, uint16_t percent) {
        SendMessage(bar, UM_SET_PERCENT, MakeParam(percent, 0), 0);
        Drain();
    }

  public:
    // A pel of the last bar made, in its own coordinates.
    uint32_t Pel(int32_t x, int32_t y) const {
        return ScreenPixel(PANEL_X + BAR_X + x, PANEL_Y + barY_ + y);
    }

  protected:
    Rect BarOnScreen(const BarLayout& s) const {
        int32_t x = PANEL_X + BAR_X, y = PANEL_Y + barY_;
        return Rect{x, y, x + s.width, y + s.height};
    }

    static constexpr int32_t PANEL_X = 10, PANEL_Y = 10, BAR_X = 20, BAR_Y = 30;
    std::vector<uint32_t> tile_;
    BitmapResource tileResource_;
    WindowHandle panel_ = NO_WINDOW;
    int32_t barY_ = BAR_Y;
};

bool InInnerBox(const BarLayout& s, int32_t x, int32_t y) {
    return x >= s.border && x <= s.width - s.border - 1 && y >= s.band + s.border &&
           y <= s.height - s.band - s.border;
}

// Every pel of the inner box left of `cut` is `uncovered(pel, x, y)`,
// every pel from `cut` on is the cover colour, and nothing of the tiles
// (nor `fill`, when given) shows outside the box.
template <typename Uncovered>
void ExpectInnerBox(const ProgressBar& test, const BarLayout& s, int32_t cut, Uncovered uncovered,
                    std::optional<uint32_t> fill = std::nullopt) {
    uint32_t cover = PixelOfColor(s.cover);
    int32_t wrong = 0;
    for (int32_t y = 0; y < s.height; ++y)
        for (int32_t x = 0; x < s.width; ++x) {
            uint32_t pel = test.Pel(x, y);
            bool ok;
            if (!InInnerBox(s, x, y))
                ok = !IsTilePel(pel) && pel != fill;
            else if (x < cut)
                ok = uncovered(pel, x, y);
            else
                ok = pel == cover;
            if (!ok && wrong++ < 5)
                ADD_FAILURE() << "pel " << x << "," << y << " is " << std::hex << pel;
        }
    EXPECT_EQ(wrong, 0);
}

} // namespace

TEST_F(ProgressBar, FreshBarIsAFrameWithLinesAndACoveredBox) {
    BarLayout s;
    WindowHandle bar = Bar(s);
    ASSERT_NE(bar, NO_WINDOW);
    EXPECT_EQ(WindowFromId(panel_, PROGRESS_CONTROL_ID), bar);
    EXPECT_EQ(OwnerOf(bar), panel_);
    WindowHandle slider = WindowFromId(bar, PROGRESS_SLIDER_ID);
    ASSERT_NE(slider, NO_WINDOW);
    EXPECT_EQ(OwnerOf(slider), bar);

    ExpectInnerBox(*this, s, BORDER, [](uint32_t, int32_t, int32_t) { return false; });
    uint32_t black = PixelOfColor(FRAME);
    struct {
        int32_t x, y;
        const char* what;
    } frame[] = {
        {1, H / 2, "left side"},
        {W - 2, H / 2, "right side"},
        {W / 2, 1, "bottom"},
        {W / 2, H - 2, "top"},
        {0, H / 2, "outer left pel"},
        {2, H / 2, "inner left pel"},
        {BORDER, BAND + BORDER - 1, "lower line's left end"},
        {W - BORDER, BAND + BORDER - 1, "lower line's right end"},
        {BORDER, H - BAND - BORDER + 1, "upper line's left end"},
        {W - BORDER, H - BAND - BORDER + 1, "upper line's right end"},
    };
    for (const auto& f : frame)
        EXPECT_EQ(Pel(f.x, f.y), black) << f.what;
    uint32_t cover = PixelOfColor(COVER);
    EXPECT_EQ(Pel(0, 0), cover) << "outside the curved corner";
    EXPECT_EQ(Pel(W / 2, H - BAND / 2), cover) << "the empty strip above the box";
    EXPECT_EQ(Pel(3, 3), black) << "the corner's curve";
}

TEST_F(ProgressBar, PercentUncoversTheBoxFromTheLeft) {
    BarLayout s;
    WindowHandle bar = Bar(s);
    const int32_t box = W - 2 * BORDER;
    struct {
        uint16_t percent;
        int32_t cut; // the slider's left edge
    } cases[] = {
        {50, BORDER + box / 2}, {100, W - BORDER},      {1, BORDER + 5}, {0, BORDER},
        {99, BORDER + 548},     {50, BORDER + box / 2}, // back from 99
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.percent) + " %");
        SetPercent(bar, c.percent);
        EXPECT_EQ(SliderLeft(W, BORDER, c.percent), c.cut);
        ExpectInnerBox(*this, s, c.cut,
                       [](uint32_t pel, int32_t, int32_t) { return IsTilePel(pel); });
    }
}

TEST_F(ProgressBar, LabelsOnlyInABandOfSixteenOrMore) {
    struct {
        uint16_t band;
        bool labels;
    } cases[] = {{17, true}, {16, true}, {15, false}, {10, false}};
    int32_t yOffset = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE("band " + std::to_string(c.band));
        BarLayout s;
        s.band = c.band;
        Bar(s, yOffset);
        yOffset += H + 5;
        uint32_t cover = PixelOfColor(COVER);
        // The strip below the lower line, clear of the curved corners.
        auto inkIn = [&](int32_t x0, int32_t x1) {
            int32_t ink = 0;
            for (int32_t y = BORDER; y <= c.band + BORDER - 2; ++y)
                for (int32_t x = x0; x < x1; ++x)
                    ink += Pel(x, y) != cover;
            return ink;
        };
        const int32_t left = BORDER + 4, right = W - BORDER - 41;
        const int32_t middle = left + (right - left) / 2;
        if (c.labels) {
            EXPECT_GT(inkIn(left, left + 16), 20) << "0%";
            EXPECT_GT(inkIn(middle, middle + 22), 20) << "50%";
            EXPECT_GT(inkIn(right, right + 30), 20) << "100%";
            EXPECT_EQ(inkIn(left + 30, middle - 2), 0) << "nothing between the labels";
        } else {
            EXPECT_EQ(inkIn(BORDER + 7, W - BORDER - 7), 0);
        }
    }
}

TEST_F(ProgressBar, WithoutAPictureTheBoxShowsTheFillColour) {
    // Two bars at once: each slider takes its own bar's cover colour.
    const int32_t fills[] = {2, RgbColor(0x80, 0x20, 0x90)};
    const int32_t covers[] = {SYSTEM_COLOR_DIALOG_BACKGROUND, RgbColor(0x30, 0x60, 0x90)};
    const uint16_t bitmaps[] = {0, 77}; // none, and one that was never registered
    WindowHandle bars[2];
    BarLayout specs[2];
    for (int i = 0; i < 2; ++i) {
        specs[i].bitmap = bitmaps[i];
        specs[i].fill = fills[i];
        specs[i].cover = covers[i];
        bars[i] = Bar(specs[i], i * (H + 10));
        SetPercent(bars[i], 50);
    }
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE("bitmap " + std::to_string(bitmaps[i]));
        barY_ = BAR_Y + i * (H + 10);
        uint32_t fill = PixelOfColor(fills[i]);
        ExpectInnerBox(
            *this, specs[i], SliderLeft(W, BORDER, 50),
            [fill](uint32_t pel, int32_t, int32_t) { return pel == fill; }, fill);
    }
}

TEST_F(ProgressBar, TilesFollowTheWidthAndTheLastIsCut) {
    BarLayout s;
    WindowHandle bar = Bar(s);
    SetPercent(bar, 100);
    // Each pel of the box is the tile's own pel for its place: tiles start
    // at x = b + 70k with their bottom row on the box's bottom.
    ExpectInnerBox(*this, s, W - BORDER, [](uint32_t pel, int32_t x, int32_t y) {
        return pel == TilePel((x - BORDER) % TILE_WIDTH, y - (BAND + BORDER));
    });
    std::vector<int32_t> starts, ends;
    const int32_t row = BAND + BORDER + 5;
    for (int32_t x = 0; x < W; ++x) {
        if (Pel(x, row) == kFirstColumn)
            starts.push_back(x);
        if (Pel(x, row) == kLastColumn)
            ends.push_back(x);
    }
    EXPECT_EQ(starts, (std::vector<int32_t>{3, 73, 143, 213, 283, 353, 423, 493}));
    EXPECT_EQ(ends.size(), 7u) << "the eighth tile's last column falls outside the box";
    EXPECT_EQ(Pel(W - BORDER - 1, row), kTileInside) << "the last tile stops at the box's edge";
}

TEST_F(ProgressBar, SnapshotAtFortyPercent) {
    // The size of the Updating Files dialog's item 12 (280 x 45 dialog
    // units) and a picture with some drawing in it.
    FontMetrics m = DefaultFontMetrics();
    BarLayout s;
    s.width = 280 * m.averageCharWidth / 4;
    s.height = 45 * m.maxBaselineExtent / 8;
    std::vector<uint32_t> picture;
    picture.reserve(size_t(TILE_WIDTH) * TILE_HEIGHT);
    for (int32_t row = 0; row < TILE_HEIGHT; ++row)
        for (int32_t column = 0; column < TILE_WIDTH; ++column) {
            bool stripe = (column + row) % 20 < 10;
            picture.push_back(stripe ? 0x0000AA : 0x55FFFF);
        }
    tile_ = picture; // the registered resource points at it
    tileResource_.pixels = tile_.data();
    WindowHandle bar = Bar(s);
    SetPercent(bar, 40);
    Rect area = BarOnScreen(s);
    area.xLeft -= 4;
    area.yBottom -= 4;
    area.xRight += 4;
    area.yTop += 4;
    ExpectSnapshot(area, SnapshotMatch::Text);
}
