// A window's anchor is its owning thread's, asked from any thread.

#include "tests/support/ShellFixture.h"

#include <atomic>
#include <thread>

using namespace qrx;

TEST_F(ShellTest, AnchorOfWindowIsItsOwnersAnchor) {
    // Registered once, by this thread; the other thread creates its window from the same class
    // name without registering it again.
    RegisterClass(anchor, "Plain", DefaultWindowProc, 0, 4);
    WindowHandle mine = CreateWindow(DESKTOP_WINDOW, "Plain", "", 0, 0, 0, 10, 10, NO_WINDOW,
                                     PLACE_TOP, 1, nullptr);
    ASSERT_NE(mine, NO_WINDOW);
    EXPECT_EQ(AnchorOfWindow(mine), anchor);

    std::atomic<AnchorHandle> otherAnchor{0};
    std::atomic<WindowHandle> theirs{NO_WINDOW};
    std::atomic<bool> checked{false};
    std::thread other([&] {
        AnchorHandle a = OpenAnchor(0);
        QueueHandle q = CreateQueue(a, 0);
        theirs = CreateWindow(DESKTOP_WINDOW, "Plain", "", 0, 0, 0, 10, 10, NO_WINDOW, PLACE_TOP, 2,
                              nullptr);
        // Stored after `theirs`: the main thread waits on this value alone, so once it is non-zero
        // the window handle is there too.
        otherAnchor = a;
        // Keeps the queue and its window alive until the main thread has asked.
        while (!checked)
            std::this_thread::yield();
        DestroyQueue(q);
        ReleaseAnchor(a);
    });
    while (otherAnchor == 0)
        std::this_thread::yield();
    EXPECT_NE(otherAnchor.load(), anchor);
    EXPECT_EQ(AnchorOfWindow(theirs), otherAnchor.load());
    checked = true;
    other.join();
    // The join guarantees DestroyQueue has run, so the handle no longer names a window.
    EXPECT_EQ(AnchorOfWindow(theirs), 0u) << "gone with its queue";
    EXPECT_EQ(AnchorOfWindow(NO_WINDOW), 0u);
}
