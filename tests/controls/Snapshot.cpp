/*
 * Cuts a rectangle out of the screen and holds it against a picture named after the running test.
 * The area is clipped, its pels are copied from the top row down, and they are then either stored
 * as the new reference or compared under the chosen tolerance. Since the names come from the test
 * alone, two snapshots in one test would share the same files. The actual picture stays on disk
 * only after a failed comparison: success and updating both remove it.
 */
#include "Snapshot.h"

#include "platform/shell/Shell.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Works only while a test is running, as gtest has no current test info otherwise.
std::string ReferencePath(const char* suffix) {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    return std::string(CONTROLS_REFERENCE_DIR) + "/" + info->test_suite_name() + "/" +
           info->name() + suffix;
}

bool Updating() {
    const char* value = std::getenv("TENDRAK_UPDATE_SNAPSHOTS");
    return value && std::string(value) == "1";
}

// The largest gap in any of the three low bytes; the top byte is ignored. 0x102030 against
// 0x142010 gives gaps of 4, 0 and 32, so 32.
int ChannelDifference(uint32_t a, uint32_t b) {
    int most = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        int d = std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF));
        most = std::max(most, d);
    }
    return most;
}

} // namespace

void ExpectSnapshot(const qrx::Rect& area, SnapshotMatch match,
                    const std::vector<uint32_t>& screenPixels) {
    std::vector<uint32_t> screen = screenPixels.empty() ? qrx::ScreenPixels() : screenPixels;
    int32_t sw = qrx::ScreenWidth(), sh = qrx::ScreenHeight();
    int32_t x0 = std::max(0, area.xLeft), x1 = std::min(sw, area.xRight);
    int32_t y0 = std::max(0, area.yBottom), y1 = std::min(sh, area.yTop);
    // A failed ASSERT leaves only this function; the calling test runs on.
    ASSERT_GT(x1, x0);
    ASSERT_GT(y1, y0);
    int32_t w = x1 - x0, h = y1 - y0;
    std::vector<uint32_t> actual;
    // Screen rows run from the top while the area counts from the bottom. On a screen 240 high, y
    // from 8 to 84 becomes rows 156 to 231.
    for (int32_t row = sh - y1; row < sh - y0; ++row)
        for (int32_t x = x0; x < x1; ++x)
            actual.push_back(screen[size_t(row) * size_t(sw) + size_t(x)]);

    std::string reference = ReferencePath(".png");
    std::string actualPath = ReferencePath(".actual.png");
    std::string error;
    if (Updating()) {
        std::filesystem::create_directories(std::filesystem::path(reference).parent_path());
        ASSERT_TRUE(qrx::WritePng(reference, w, h, actual, &error)) << error;
        std::filesystem::remove(actualPath);
        return;
    }
    int32_t rw = 0, rh = 0;
    std::vector<uint32_t> expected;
    bool loaded = qrx::ReadPng(reference, &rw, &rh, &expected, &error);
    // The sizes must agree before the loop below, which indexes both pictures alike.
    bool same = loaded && rw == w && rh == h;
    size_t differing = 0;
    int worst = 0;
    if (same) {
        for (size_t i = 0; i < actual.size(); ++i) {
            int d = ChannelDifference(actual[i], expected[i]);
            if (d) {
                ++differing;
                worst = std::max(worst, d);
            }
        }
        // Text allows one pel in 200 to differ, each by at most 96 in a channel: of 10000 pels, 50
        // may differ and 51 fail.
        if (match == SnapshotMatch::Exact)
            same = differing == 0;
        else
            same = differing * 200 <= actual.size() && worst <= 96;
    }
    if (same) {
        std::filesystem::remove(actualPath);
        return;
    }
    std::filesystem::create_directories(std::filesystem::path(actualPath).parent_path());
    qrx::WritePng(actualPath, w, h, actual, nullptr);
    if (!loaded)
        ADD_FAILURE() << "no reference " << reference << " (" << error
                      << "); run with TENDRAK_UPDATE_SNAPSHOTS=1 to write it";
    else if (rw != w || rh != h)
        ADD_FAILURE() << reference << " is " << rw << " x " << rh << ", the screen part " << w
                      << " x " << h << "; see " << actualPath;
    else
        ADD_FAILURE() << differing << " pels differ (most by " << worst << ") from " << reference
                      << "; see " << actualPath;
}
