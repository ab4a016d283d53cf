#include "tests/support/ShellFixture.h"

#include "platform/kernel/Process.h"
#include "platform/shell/Shell.h"

#include <atomic>
#include <chrono>
#include <future>

using namespace qrx;

namespace {

std::atomic<bool> g_stop{false};
std::atomic<uint32_t> g_rounds{0};

// Takes and lets go of the shell's lock as fast as it can, as a worker
// posting to the interface does.
void TakeTheShellLock(void*) {
    while (!g_stop.load()) {
        (void)ShellStarted();
        g_rounds.fetch_add(1);
    }
}

} // namespace

// The exit routine stops the worker for good and then takes the windows
// down, which needs the shell's lock: the worker must never be left
// stopped inside it, and the stop must not wait for the lock itself (a
// thread sanitizer holds the stop back while the worker waits for it).
TEST_F(ShellTest, AThreadStoppedOutsideTheShellLeavesTheLockFree) {
    for (int round = 0; round < 20; ++round) {
        g_stop.store(false);
        g_rounds.store(0);
        ThreadId thread = 0;
        ASSERT_EQ(CreateThread(&thread, TakeTheShellLock, nullptr, 0), RC_OK);
        while (g_rounds.load() < 100)
            SleepMilliseconds(0);

        auto stop =
            std::async(std::launch::async, [&] { return SuspendThreadOutsideShell(thread); });
        ASSERT_EQ(stop.wait_for(std::chrono::seconds(10)), std::future_status::ready)
            << "round " << round << ": the stop never came back";
        ASSERT_EQ(stop.get(), 0) << "round " << round;

        auto take = std::async(std::launch::async, [] { return ShellStarted(); });
        EXPECT_EQ(take.wait_for(std::chrono::seconds(5)), std::future_status::ready)
            << "round " << round << ": the thread was stopped holding the shell's lock";
        uint32_t rounds = g_rounds.load();
        SleepMilliseconds(5);
        EXPECT_EQ(g_rounds.load(), rounds) << "round " << round << ": the thread did not stop";

        g_stop.store(true);
        ASSERT_EQ(ResumeThread(thread), RC_OK);
        ASSERT_EQ(WaitThread(thread), RC_OK);
        take.wait();
    }
}
