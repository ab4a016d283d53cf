/*
 * Checks that pixels survive the way through PNG files. A painted window is saved from the screen,
 * decoded and compared with the framebuffer; a handful of known pixels is written and loaded back
 * as a bitmap; bad paths and contents have to be refused.
 */
#include "tests/support/ShellFixture.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace qrx;

namespace {

// Fills the whole 30 x 20 window before drawing the text, so its corners have a known colour.
MResult Painter(WindowHandle window, MessageId msg, MParam mp1, MParam mp2) {
    if (msg == QM_PAINT) {
        PsHandle ps = BeginPaint(window, nullptr);
        Rect r{0, 0, 30, 20};
        FillRect(ps, &r, SYSTEM_COLOR_DIALOG_BACKGROUND);
        SetColor(ps, COLOR_BLACK);
        DrawString(ps, Point{2, 6}, "Ok", -1);
        EndPaint(ps);
        return 0;
    }
    return DefaultWindowProc(window, msg, mp1, mp2);
}

std::string TempPath(const char* name) {
    return ::testing::TempDir() + "/" + name + std::to_string(getpid());
}

} // namespace

TEST_F(ShellTest, SnapshotPngDecodesToTheFramebuffer) {
    RegisterClass(anchor, "Painter", Painter, 0, 0);
    CreateWindow(DESKTOP_WINDOW, "Painter", "", WIN_VISIBLE, 7, 9, 30, 20, NO_WINDOW, PLACE_TOP, 1,
                 nullptr);
    // Lets the window paint itself; before that the snapshot would not show it.
    Drain();
    std::string path = TempPath("snapshot.png");
    std::string error;
    ASSERT_TRUE(SaveSnapshot(path, &error)) << error;
    int32_t w = 0, h = 0;
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(ReadPng(path, &w, &h, &pixels, &error)) << error;
    EXPECT_EQ(w, ScreenWidth());
    EXPECT_EQ(h, ScreenHeight());
    EXPECT_EQ(pixels, ScreenPixels());
    // Rows run from the top: the window's top-left pel is row h - 29.
    EXPECT_EQ(pixels[size_t(h - 29) * size_t(w) + 7], PixelOfColor(SYSTEM_COLOR_DIALOG_BACKGROUND));
    std::remove(path.c_str());
}

// Covers a file with the wrong content, a missing file and a folder that does not exist; the
// bitmap loader reports failure as handle 0.
TEST_F(ShellTest, ReadPngRejectsWhatIsNotAPng) {
    std::string path = TempPath("not.png");
    std::ofstream(path) << "hello";
    int32_t w, h;
    std::vector<uint32_t> pixels;
    std::string error;
    EXPECT_FALSE(ReadPng(path, &w, &h, &pixels, &error));
    EXPECT_NE(error.find("not a PNG"), std::string::npos) << error;
    EXPECT_FALSE(ReadPng(path + ".missing", &w, &h, &pixels, &error));
    EXPECT_FALSE(SaveSnapshot("/nonexistent-folder/x.png", &error));
    EXPECT_EQ(LoadPngBitmap(path.c_str()), 0u);
    std::remove(path.c_str());
}

TEST_F(ShellTest, PngRoundTripKeepsEveryPixel) {
    std::string path = TempPath("tile.png");
    // Unequal channels and a 3 x 2 shape make swapped colours or rows visible.
    std::vector<uint32_t> in = {0x102030, 0xFFFFFF, 0x000000, 0xABCDEF, 0x00FF00, 0x123456};
    ASSERT_TRUE(WritePng(path, 3, 2, in, nullptr));
    BitmapHandle b = LoadPngBitmap(path.c_str());
    ASSERT_NE(b, 0u);
    std::vector<uint32_t> out(6);
    ASSERT_TRUE(QueryBitmapPixels(b, out.data(), 6));
    EXPECT_EQ(out, in);
    std::remove(path.c_str());
}
