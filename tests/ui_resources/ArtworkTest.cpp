// The artwork as the tool registers it: every picture under its id at its
// size, the progress tile within 16 colours, icons that let the dialog show
// around them, and a logo and texts that fit the product-information
// dialog.

#include "ui/Artwork.h"
#include "platform/shell/Controls.h"
#include "platform/shell/Dialog.h"
#include "platform/shell/Frame.h"
#include "platform/shell/Paint.h"
#include "platform/shell/Resources.h"
#include "platform/shell/Window.h"
#include "tests/support/ShellFixture.h"
#include "ui/ProductInfoTexts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

namespace {

// Each test gets a fresh shell and a fresh registration of the artwork, because a second
// registration for the same module is refused.
class Artwork : public ShellTest {
  protected:
    // The control classes are needed as well as the pictures, since the last test builds a real
    // dialog with a static text item.
    void SetUp() override {
        Start(640, 480);
        ASSERT_TRUE(qrx::RegisterControlClasses(anchor));
        ASSERT_TRUE(AddArtworkResources(qrx::OWN_MODULE));
    }
    // The registered resources outlive the shell session, so they are cleared by hand; left in
    // place, they would make the next test's AddArtworkResources return false and its SetUp fail.
    void TearDown() override {
        ShellTest::TearDown();
        qrx::ClearResources();
    }
};

// A picture copied out of its bitmap handle, so the tests can look at pels after the handle is
// deleted. The pels lie row after row, width entries to a row.
struct Loaded {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;
};

// Loads through the same resource calls a program would use, picking the pointer or the bitmap
// loader by the first argument.
Loaded Load(bool pointer, uint16_t id) {
    Loaded out;
    qrx::BitmapHandle bitmap = pointer ? qrx::LoadPointerResource(qrx::OWN_MODULE, id)
                                       : qrx::LoadBitmapResource(qrx::OWN_MODULE, id);
    // A failed load comes back with no pels. Callers therefore assert on the width or on the pels
    // before they index into them.
    if (!bitmap || !qrx::QueryBitmapSize(bitmap, &out.width, &out.height))
        return out;
    out.pixels.resize(size_t(out.width) * size_t(out.height));
    qrx::QueryBitmapPixels(bitmap, out.pixels.data(), int32_t(out.pixels.size()));
    qrx::DeleteBitmap(bitmap);
    return out;
}

// The position must lie inside the picture, as the index is not checked. In a 32 x 32 icon the
// corner 31, 31 is entry 31 * 32 + 31 = 1023, the last of 1024.
bool Clear(const Loaded& picture, int32_t x, int32_t y) {
    return picture.pixels[size_t(y) * size_t(picture.width) + size_t(x)] == qrx::TRANSPARENT_PIXEL;
}

} // namespace

TEST_F(Artwork, EveryPictureIsRegisteredUnderItsIdAtItsSize) {
    struct Case {
        bool pointer;
        uint16_t id;
        int32_t width, height;
    } cases[] = {
        {false, BITMAP_LOGO, 232, 66},         {false, BITMAP_PROGRESS_TILE, 70, 100},
        {true, POINTER_TOOL, 32, 32},          {true, POINTER_DISKETTE_35, 32, 32},
        {true, POINTER_INFORMATION, 32, 32},   {true, POINTER_WAIT_FULL, 32, 32},
        {true, POINTER_WAIT_RUN_DOWN, 32, 32}, {true, POINTER_WARNING, 32, 32},
        {true, POINTER_DISKETTE_525, 32, 32},
    };
    for (const Case& c : cases) {
        Loaded picture = Load(c.pointer, c.id);
        EXPECT_EQ(picture.width, c.width) << c.id;
        EXPECT_EQ(picture.height, c.height) << c.id;
    }
    // SetUp has already registered everything for this module, so this call is the second one.
    EXPECT_FALSE(AddArtworkResources(qrx::OWN_MODULE)) << "a second registration is refused";
}

TEST_F(Artwork, TheProgressTileIsOpaqueWithinSixteenColours) {
    Loaded tile = Load(false, BITMAP_PROGRESS_TILE);
    ASSERT_FALSE(tile.pixels.empty());
    // The set drops repeated values, so its size is the number of different colours in the tile's
    // 7000 pels.
    std::set<uint32_t> colours(tile.pixels.begin(), tile.pixels.end());
    EXPECT_LE(colours.size(), 16u);
    EXPECT_EQ(colours.count(qrx::TRANSPARENT_PIXEL), 0u) << "the bar's fill would show through";
    // Tiles are drawn side by side, so the last column meets the first: the
    // rows where they differ must be as many as between two neighbours
    // inside the tile, or the bar shows a seam every 70 pels.
    auto differingRows = [&](int32_t a, int32_t b) {
        // Compares two columns from top to bottom and counts the rows where their pels differ; 70
        // is the tile's width and so the distance from one row to the next.
        int32_t rows = 0;
        for (int32_t y = 0; y < tile.height; ++y)
            rows +=
                tile.pixels[size_t(y) * 70 + size_t(a)] != tile.pixels[size_t(y) * 70 + size_t(b)];
        return rows;
    };
    // Column 69 ends one tile and column 0 begins the next, while 34 and 35 are neighbours in the
    // middle and serve as the measure. Redrawing the tile must keep both counts equal.
    EXPECT_EQ(differingRows(69, 0), differingRows(34, 35));
}

TEST_F(Artwork, IconsLeaveTheirCornersClear) {
    for (uint16_t id : {POINTER_TOOL, POINTER_DISKETTE_35, POINTER_INFORMATION, POINTER_WAIT_FULL,
                        POINTER_WAIT_RUN_DOWN, POINTER_WARNING, POINTER_DISKETTE_525}) {
        Loaded icon = Load(true, id);
        // Stops the test on a picture that did not load, before the corner checks index into an
        // empty vector.
        ASSERT_EQ(icon.width, 32) << id;
        EXPECT_TRUE(Clear(icon, 0, 0) && Clear(icon, 31, 0) && Clear(icon, 0, 31) &&
                    Clear(icon, 31, 31))
            << "pointer " << id << " paints over the dialog around it";
        // Clear corners alone would also pass for a wholly transparent icon, so a pel in the
        // middle has to be painted.
        EXPECT_FALSE(Clear(icon, 16, 16)) << "pointer " << id << " is empty in the middle";
    }
}

// The product-information dialog's own measures: 184 x 145 units, the
// product line (item 18) at 5, 75, 174, 9 with the logo centred above it,
// the version and notice lines 174 units wide.
TEST_F(Artwork, TheLogoAndTextsFitTheProductInformationDialog) {
    // Only the product line is built, since the logo is placed from that item alone. Its numbers
    // repeat the real dialog's and must be changed together with them.
    const qrx::DialogItemTemplate items[] = {
        {qrx::CLASS_STATIC, 18, "Quarix Restavo Service Facility", 5, 75, 174, 9,
         qrx::WIN_VISIBLE | qrx::STATIC_TEXT | qrx::STATIC_CENTER},
    };
    const qrx::DialogTemplate dialogTemplate = {"Product Information",
                                                0,
                                                0,
                                                184,
                                                145,
                                                qrx::FRAME_TITLE_BAR | qrx::FRAME_DIALOG_BORDER,
                                                0,
                                                items,
                                                1};
    qrx::WindowHandle dialog = qrx::CreateDialogFromTemplate(
        qrx::DESKTOP_WINDOW, qrx::DESKTOP_WINDOW, nullptr, &dialogTemplate, 200, nullptr);
    ASSERT_NE(dialog, qrx::NO_WINDOW);
    qrx::Rect window, item;
    qrx::WindowPos at;
    ASSERT_TRUE(qrx::QueryWindowRect(dialog, &window));
    ASSERT_TRUE(qrx::QueryWindowRect(qrx::DialogItem(dialog, 18), &item));
    ASSERT_TRUE(qrx::QueryWindowPos(qrx::DialogItem(dialog, 18), &at));
    int32_t y18 = at.y;
    // Coordinates run upwards from the window's lower edge. Taking the item's own 75 units off its
    // position leaves the bottom of the dialog's inside, and adding the full 145 units gives its
    // top, just under the title bar.
    int32_t insideTop = y18 - qrx::DialogUnitsToPelsY(75) + qrx::DialogUnitsToPelsY(145);

    Loaded logo = Load(false, BITMAP_LOGO);
    ASSERT_GT(logo.width, 0);
    // Half of the width left over goes to the left of the logo. A window 332 pels wide would leave
    // 332 - 232 = 100, so the logo would start at 50.
    uint16_t x = uint16_t(window.xRight - logo.width) >> 1;
    // Centres the logo between the product line's lower edge and the window's top. With a window
    // 300 high and the line at 150, the 66 pel logo leaves 84, so it would start at 150 + 42 =
    // 192.
    int32_t y = y18 + (uint16_t(window.yTop - logo.height - y18) >> 1);
    EXPECT_GE(x, at.x) << "the logo is wider than the product line";
    // The logo is centred from the lower edge of the product line, so the line's own height has to
    // be cleared separately here.
    EXPECT_GE(y, y18 + (item.yTop - item.yBottom)) << "the logo covers the product line";
    EXPECT_LE(y + logo.height, insideTop) << "the logo runs into the title bar";

    // Widths are measured in the dialog's own presentation space, so they can be compared with 174
    // dialog units turned into pels. It is given back before the window is destroyed.
    qrx::PsHandle ps = qrx::GetPS(dialog);
    for (const char* text :
         {PRODUCT_INFO_VERSION_LINE, PRODUCT_INFO_NOTICE_FIRST, PRODUCT_INFO_NOTICE_SECOND})
        EXPECT_LE(qrx::TextWidth(ps, text, int32_t(std::strlen(text))),
                  qrx::DialogUnitsToPelsX(174))
            << text;
    qrx::ReleasePS(ps);
    qrx::DestroyWindow(dialog);
}
