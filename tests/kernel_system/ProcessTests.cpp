#include "platform/kernel/Process.h"
#include "platform/kernel/Segments.h"
#include "platform/kernel/Semaphore.h"
#include "tests/support/MachineFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// ---- The exit list ----------------------------------------------------------
//
// Each case forks a child that registers two routines writing to a pipe and
// then ends in one way; the parent reads what the routines wrote.

int g_exitPipe = -1;

void WriteMark(char routine, uint16_t reason) {
    char mark[2] = {routine, static_cast<char>('0' + reason)};
    if (write(g_exitPipe, mark, 2) != 2)
        _exit(99);
}

void RoutineA(uint16_t reason) {
    WriteMark('A', reason);
    qrx::ExitRoutineDone();
}

void RoutineB(uint16_t reason) {
    WriteMark('B', reason);
    qrx::ExitRoutineDone();
}

void EndFromThread(void*) {
    qrx::ExitProcess(7);
}

std::atomic<int> g_racers{0};

void RaceToEnd(void*) {
    g_racers.fetch_add(1);
    while (g_racers.load() < 4) {
    }
    qrx::ExitProcess(7);
}

std::atomic<bool> g_idleHasSlept{false};

void Idle(void*) {
    qrx::SleepMilliseconds(1);
    g_idleHasSlept = true;
    for (;;)
        qrx::SleepMilliseconds(1000);
}

enum class Ender { ThreadExit, MainExit, ReturnFromMain, RacingThreads, Signal };

struct ExitCase {
    const char* name;
    Ender ender;
    int status; // exit status, or the signal for Ender::Signal
    const char* marks;
};

const ExitCase EXIT_CASES[] = {
    {"ExitProcessOnASecondThread", Ender::ThreadExit, 7, "A0B0"},
    {"ExitProcessOnTheFirstThread", Ender::MainExit, 9, "A0B0"},
    {"ReturnFromMain", Ender::ReturnFromMain, 3, "A0B0"},
    {"FourThreadsEndingAtOnce", Ender::RacingThreads, 7, "A0B0"},
    {"TerminationSignal", Ender::Signal, SIGTERM, "A3B3"},
    {"InterruptSignal", Ender::Signal, SIGINT, "A3B3"},
};

[[noreturn]] void ChildBody(Ender ender, int ready) {
    // The child's own steps: a refusal ends it with a status no case waits for.
    if (qrx::AddExitRoutine(RoutineA) != 0 || qrx::AddExitRoutine(RoutineB) != 0)
        std::_Exit(100);
    qrx::ThreadId idle = 0;
    if (qrx::CreateThread(&idle, Idle, nullptr, 16384) != 0)
        std::_Exit(100);
    qrx::ThreadId thread = 0;
    switch (ender) {
    case Ender::ThreadExit:
        if (qrx::CreateThread(&thread, EndFromThread, nullptr, 16384) != 0)
            std::_Exit(100);
        for (;;)
            pause();
    case Ender::MainExit:
        qrx::ExitProcess(9);
    case Ender::ReturnFromMain:
        std::exit(3); // what a return from main does
    case Ender::RacingThreads:
        for (int i = 0; i < 3; ++i)
            if (qrx::CreateThread(&thread, RaceToEnd, nullptr, 0) != 0)
                std::_Exit(100);
        RaceToEnd(nullptr);
        break;
    case Ender::Signal:
        // ThreadSanitizer's runtime (gcc 12) sets up a thread's record of
        // pending signals in its first blocking call, and a signal that lands
        // meanwhile is kept in a record that is then replaced: it is lost,
        // and the watcher never hears of it. So each thread that may take
        // the signal has blocked once before the parent sends it.
        do
            qrx::SleepMilliseconds(1);
        while (!g_idleHasSlept.load());
        if (write(ready, "R", 1) != 1)
            _exit(98);
        for (;;)
            pause();
    }
    _exit(97);
}

class ExitList : public testing::TestWithParam<ExitCase> {};

TEST_P(ExitList, RunsExactlyOnceInOrder) {
    const ExitCase& c = GetParam();
    int marks[2], ready[2];
    ASSERT_EQ(pipe(marks), 0);
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(marks[0]);
        close(ready[0]);
        g_exitPipe = marks[1];
        ChildBody(c.ender, ready[1]);
    }
    close(marks[1]);
    close(ready[1]);
    if (c.ender == Ender::Signal) {
        char r = 0;
        ASSERT_EQ(read(ready[0], &r, 1), 1);
        kill(child, c.status);
    }
    std::string written;
    char buffer[64];
    ssize_t n;
    while ((n = read(marks[0], buffer, sizeof buffer)) > 0)
        written.append(buffer, static_cast<size_t>(n));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(marks[0]);
    close(ready[0]);
    EXPECT_EQ(written, c.marks);
    if (c.ender == Ender::Signal) {
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), c.status);
    } else {
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), c.status);
    }
}

INSTANTIATE_TEST_SUITE_P(Enders, ExitList, testing::ValuesIn(EXIT_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Threads ----------------------------------------------------------------

struct Probe {
    std::atomic<qrx::ThreadId> id{0};
    std::atomic<uint64_t> count{0};
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
};

void ReportId(void* raw) {
    static_cast<Probe*>(raw)->id = qrx::CurrentThreadId();
}

// Needs more than a 16-bit system's stack.
void UseDeepStack(void* raw) {
    volatile char block[128 * 1024];
    for (size_t i = 0; i < sizeof block; i += 512)
        block[i] = static_cast<char>(i);
    static_cast<Probe*>(raw)->count = block[512];
    static_cast<Probe*>(raw)->done = true;
}

void Count(void* raw) {
    Probe* p = static_cast<Probe*>(raw);
    while (!p->stop.load())
        p->count.fetch_add(1);
    p->done = true;
}

// Calls into the thread services all the time, so a suspension is likely to
// land while it is inside one.
void CallThreadServices(void* raw) {
    Probe* p = static_cast<Probe*>(raw);
    while (!p->stop.load()) {
        (void)qrx::ResumeThread(p->id.load()); // of a thread not suspended: nothing to do
        p->count.fetch_add(1);
    }
    p->done = true;
}

TEST(Threads, IdsAreSmallAndTheFirstThreadIsOne) {
    EXPECT_EQ(qrx::CurrentThreadId(), 1);
    EXPECT_EQ(qrx::CurrentProcessId(), static_cast<uint32_t>(getpid()));
    std::set<qrx::ThreadId> seen;
    for (int i = 0; i < 5; ++i) {
        Probe p;
        qrx::ThreadId id = 0;
        ASSERT_EQ(qrx::CreateThread(&id, ReportId, &p, 0), qrx::RC_OK);
        ASSERT_EQ(qrx::WaitThread(id), qrx::RC_OK);
        EXPECT_EQ(p.id.load(), id);
        EXPECT_GT(id, 1);
        seen.insert(id);
    }
    EXPECT_EQ(qrx::WaitThread(60000), qrx::RC_INVALID_PROCESS);
}

TEST(Threads, SmallStackRequestGetsAHostSizedStack) {
    Probe p;
    qrx::ThreadId id = 0;
    ASSERT_EQ(qrx::CreateThread(&id, UseDeepStack, &p, 16384), qrx::RC_OK);
    ASSERT_EQ(qrx::WaitThread(id), qrx::RC_OK);
    EXPECT_TRUE(p.done.load());
}

TEST(Threads, SuspendStopsAThreadUntilResumed) {
    Probe p;
    qrx::ThreadId id = 0;
    ASSERT_EQ(qrx::CreateThread(&id, Count, &p, 0), qrx::RC_OK);
    while (p.count.load() == 0) {
    }
    ASSERT_EQ(qrx::SuspendThread(id), qrx::RC_OK);
    uint64_t held = p.count.load();
    qrx::SleepMilliseconds(50);
    EXPECT_EQ(p.count.load(), held) << "the thread ran while suspended";
    ASSERT_EQ(qrx::ResumeThread(id), qrx::RC_OK);
    while (p.count.load() == held) {
    }
    p.stop = true;
    ASSERT_EQ(qrx::WaitThread(id), qrx::RC_OK);
    EXPECT_TRUE(p.done.load());
    EXPECT_EQ(qrx::SuspendThread(id), qrx::RC_INVALID_PROCESS) << "an ended thread";
}

void SuspendTheFirstThread(void* raw) {
    Probe* p = static_cast<Probe*>(raw);
    p->count = qrx::SuspendThread(1) == qrx::RC_OK && qrx::ResumeThread(1) == qrx::RC_OK;
    p->done = true;
}

// The first suspension comes at once, before the new thread may have run at
// all; the later ones are likely to land inside a thread service.
TEST(Threads, AThreadSuspendedAtAnyMomentCanBeResumed) {
    Probe p;
    p.id = qrx::CurrentThreadId();
    qrx::ThreadId id = 0;
    ASSERT_EQ(qrx::CreateThread(&id, CallThreadServices, &p, 0), qrx::RC_OK);
    for (int round = 0; round < 200; ++round) {
        ASSERT_EQ(qrx::SuspendThread(id), qrx::RC_OK);
        uint64_t held = p.count.load();
        ASSERT_EQ(qrx::ResumeThread(id), qrx::RC_OK) << round;
        while (p.count.load() == held) {
        }
    }
    p.stop = true;
    ASSERT_EQ(qrx::WaitThread(id), qrx::RC_OK);
    EXPECT_TRUE(p.done.load());
}

TEST(Threads, AnotherThreadCanSuspendTheFirstOne) {
    Probe p;
    qrx::ThreadId id = 0;
    // ThreadSanitizer's runtime sets up a thread's record of pending signals
    // at its first blocking call and loses a signal that arrives meanwhile;
    // block once before the other thread may signal this one.
    qrx::SleepMilliseconds(1);
    ASSERT_EQ(qrx::CreateThread(&id, SuspendTheFirstThread, &p, 0), qrx::RC_OK);
    // Waits in sleeps, not in WaitThread: under ThreadSanitizer a signal
    // reaches a thread only inside a call the runtime intercepts, which
    // WaitThread's futex wait is not, so the suspension would never land.
    while (!p.done.load())
        qrx::SleepMilliseconds(1);
    ASSERT_EQ(qrx::WaitThread(id), qrx::RC_OK);
    EXPECT_EQ(p.count.load(), 1u);
}

TEST(Process, BootDriveFromTheDescription) {
    MachineFixture m;
    m.Boot('D').Drive('C').Drive('D');
    m.Load();
    EXPECT_EQ(qrx::BootDrive(), 4);
}

// ---- RAM semaphores ---------------------------------------------------------

struct Shared {
    qrx::RamSemaphore lock;
    qrx::RamSemaphore gate;
    uint64_t counter = 0; // guarded by `lock` only
    std::atomic<bool> passed{false};
};

constexpr int ROUNDS = 20000;

void AddUnderLock(void* raw) {
    Shared* s = static_cast<Shared*>(raw);
    for (int i = 0; i < ROUNDS; ++i) {
        (void)qrx::RequestSemaphore(&s->lock);
        uint64_t value = s->counter;
        s->counter = value + 1;
        (void)qrx::ClearSemaphore(&s->lock);
    }
}

void PassGate(void* raw) {
    Shared* s = static_cast<Shared*>(raw);
    (void)qrx::WaitSemaphore(&s->gate);
    s->passed = true;
}

TEST(Semaphores, RequestGivesOwnershipToOneThreadAtATime) {
    Shared s;
    qrx::ThreadId ids[4];
    for (qrx::ThreadId& id : ids)
        ASSERT_EQ(qrx::CreateThread(&id, AddUnderLock, &s, 0), qrx::RC_OK);
    for (qrx::ThreadId id : ids)
        ASSERT_EQ(qrx::WaitThread(id), qrx::RC_OK);
    EXPECT_EQ(s.counter, 4u * ROUNDS);
    EXPECT_EQ(s.lock.state.load(), 0u);
}

TEST(Semaphores, WaitHoldsUntilCleared) {
    Shared s;
    ASSERT_EQ(qrx::SetSemaphore(&s.gate), qrx::RC_OK);
    qrx::ThreadId id = 0;
    ASSERT_EQ(qrx::CreateThread(&id, PassGate, &s, 0), qrx::RC_OK);
    qrx::SleepMilliseconds(30);
    EXPECT_FALSE(s.passed.load());
    ASSERT_EQ(qrx::ClearSemaphore(&s.gate), qrx::RC_OK);
    ASSERT_EQ(qrx::WaitThread(id), qrx::RC_OK);
    EXPECT_TRUE(s.passed.load());
    // A clear semaphore does not hold anyone.
    ASSERT_EQ(qrx::WaitSemaphore(&s.gate), qrx::RC_OK);
}

// ---- Segments and sub-allocation --------------------------------------------

class Segments : public testing::Test {
  protected:
    void TearDown() override {
        for (qrx::Selector s : taken)
            (void)qrx::FreeSegment(s);
        qrx::SetSegmentLimit(0);
    }
    qrx::Selector Take() {
        qrx::Selector s = 0;
        EXPECT_EQ(qrx::AllocateSegment(qrx::SEGMENT_SIZE, &s), qrx::RC_OK);
        taken.push_back(s);
        return s;
    }
    std::vector<qrx::Selector> taken;
};

TEST_F(Segments, LimitAnswersNotEnoughMemory) {
    qrx::SetSegmentLimit(2);
    Take();
    Take();
    qrx::Selector s = 0;
    EXPECT_EQ(qrx::AllocateSegment(qrx::SEGMENT_SIZE, &s), qrx::RC_NOT_ENOUGH_MEMORY);
    qrx::SetSegmentLimit(3);
    EXPECT_EQ(qrx::AllocateSegment(qrx::SEGMENT_SIZE, &s), qrx::RC_OK);
    taken.push_back(s);
    EXPECT_EQ(qrx::AllocateSegment(qrx::SEGMENT_SIZE + 1, &s), qrx::RC_INVALID_PARAMETER);
}

TEST_F(Segments, SegmentOfFindsEveryAddressInside) {
    qrx::Selector a = Take();
    qrx::Selector b = Take();
    auto* base = static_cast<uint8_t*>(qrx::SegmentBase(a));
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(base) % qrx::SEGMENT_SIZE, 0u);
    EXPECT_EQ(qrx::SegmentOf(base), a);
    EXPECT_EQ(qrx::SegmentOf(base + 65535), a);
    EXPECT_EQ(qrx::SegmentOf(qrx::SegmentBase(b)), b);
    int local = 0;
    EXPECT_EQ(qrx::SegmentOf(&local), 0);
    ASSERT_EQ(qrx::FreeSegment(a), qrx::RC_OK);
    taken.erase(taken.begin());
    EXPECT_EQ(qrx::SegmentOf(base), 0);
    EXPECT_EQ(qrx::SegmentBase(a), nullptr);
    EXPECT_NE(qrx::FreeSegment(a), qrx::RC_OK);
}

TEST_F(Segments, SubAllocationIsFirstFitAndAligned) {
    qrx::Selector s = Take();
    ASSERT_EQ(qrx::SubAllocInit(s, qrx::SEGMENT_SIZE), qrx::RC_OK);
    uint16_t a = 0, b = 0, c = 0, d = 0;
    ASSERT_EQ(qrx::SubAlloc(s, &a, 10), qrx::RC_OK); // 16 bytes
    ASSERT_EQ(qrx::SubAlloc(s, &b, 100), qrx::RC_OK);
    ASSERT_EQ(qrx::SubAlloc(s, &c, 8), qrx::RC_OK);
    for (uint16_t o : {a, b, c})
        EXPECT_EQ((o + 2) % 8, 0) << o;
    EXPECT_EQ(b, a + 16);
    EXPECT_EQ(c, b + 104);
    // The first hole that fits is taken again.
    ASSERT_EQ(qrx::SubFree(s, b, 100), qrx::RC_OK);
    ASSERT_EQ(qrx::SubAlloc(s, &d, 50), qrx::RC_OK);
    EXPECT_EQ(d, b);
}

TEST_F(Segments, FreedBlocksJoinAgain) {
    qrx::Selector s = Take();
    ASSERT_EQ(qrx::SubAllocInit(s, qrx::SEGMENT_SIZE), qrx::RC_OK);
    const uint32_t whole = qrx::SEGMENT_SIZE - qrx::SUBALLOC_OVERHEAD;
    const uint32_t part = 8184;
    uint16_t offsets[9];
    for (int i = 0; i < 8; ++i)
        ASSERT_EQ(qrx::SubAlloc(s, &offsets[i], part), qrx::RC_OK);
    const uint32_t rest = whole - 8 * part;
    ASSERT_EQ(qrx::SubAlloc(s, &offsets[8], rest), qrx::RC_OK);
    uint16_t extra = 0;
    EXPECT_EQ(qrx::SubAlloc(s, &extra, 8), qrx::RC_NOT_ENOUGH_MEMORY) << "the segment is full";
    // Free in an order that joins with the following, the preceding and both.
    for (int i : {1, 3, 2, 0, 8, 7, 5, 6, 4})
        ASSERT_EQ(qrx::SubFree(s, offsets[i], i == 8 ? rest : part), qrx::RC_OK) << i;
    uint16_t all = 0;
    ASSERT_EQ(qrx::SubAlloc(s, &all, whole), qrx::RC_OK);
    EXPECT_EQ(all, offsets[0]);
}

TEST_F(Segments, LargestGrantAndBadReleases) {
    qrx::Selector s = Take();
    ASSERT_EQ(qrx::SubAllocInit(s, qrx::SEGMENT_SIZE), qrx::RC_OK);
    uint16_t o = 0;
    EXPECT_EQ(qrx::SubAlloc(s, &o, qrx::SEGMENT_SIZE - qrx::SUBALLOC_OVERHEAD + 1),
              qrx::RC_NOT_ENOUGH_MEMORY);
    ASSERT_EQ(qrx::SubAlloc(s, &o, 65524), qrx::RC_OK) << "the pool's largest block fits";
    ASSERT_EQ(qrx::SubFree(s, o, 65524), qrx::RC_OK);
    EXPECT_EQ(qrx::SubFree(s, o, 16), qrx::RC_INVALID_PARAMETER) << "freed twice";
    EXPECT_EQ(qrx::SubFree(s, 7, 16), qrx::RC_INVALID_PARAMETER) << "not a block boundary";
    EXPECT_EQ(qrx::SubFree(s, 65534, 16), qrx::RC_INVALID_PARAMETER) << "past the end";
    qrx::Selector raw = Take();
    EXPECT_NE(qrx::SubAlloc(raw, &o, 8), qrx::RC_OK) << "a segment not prepared";
}

} // namespace
