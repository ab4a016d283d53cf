#include "base/MemoryPool.h"
#include "base/PersonPort.h"
#include "platform/kernel/Process.h"
#include "platform/kernel/Segments.h"
#include "tests/support/FakePerson.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The arguments of one report call, kept so that a test can check them after PoolAlloc has
// returned.
struct Report {
    uint16_t code;
    uint16_t textId;
    uint16_t secondTextId;
    uint16_t argumentCount;
    uint16_t flags;
};

std::vector<Report> g_reports;
// Block taken by the hook during a report; its segment shows which part of the pool served it.
void* g_allocatedInsideReport = nullptr;

// The memory dialog: the user frees memory elsewhere and chooses Retry.
// ReportError takes its text buffers from the pool, so the hook does too.
uint16_t RetryAfterFreeing(uint16_t code, uint16_t textId, uint16_t secondTextId,
                           const MessageArgument*, uint16_t argumentCount, uint16_t flags,
                           uint32_t) {
    g_reports.push_back({code, textId, secondTextId, argumentCount, flags});
    g_allocatedInsideReport = PoolAlloc(16);
    // Zero lifts the limit. It has to happen before the hook answers, so that the repeated attempt
    // can get its segment.
    qrx::SetSegmentLimit(0);
    return 9;
}

// A report that returns without ending the process, as a test hook does.
uint16_t SayAndReturn(uint16_t code, uint16_t textId, uint16_t, const MessageArgument*, uint16_t,
                      uint16_t flags, uint32_t) {
    // The fatal tests match this line word for word in the child's error output, so its wording
    // and theirs must change together.
    std::fprintf(stderr, "report code=%u text=%u fatal=%d exit=%d\n", code, textId,
                 (flags & ERR_FATAL) != 0, (flags & ERR_ALLOW_EXIT) != 0);
    return 0;
}

class Pool : public testing::Test {
  protected:
    void SetUp() override {
        PoolReleaseAll();
        g_reports.clear();
        g_allocatedInsideReport = nullptr;
        ConnectPersonPort(nullptr);
    }
    void TearDown() override {
        PoolReleaseAll();
        qrx::SetSegmentLimit(0);
        ConnectPersonPort(nullptr);
    }
};

// The pool takes no segment until something is asked for; the second small block then shares the
// first one's segment.
TEST_F(Pool, FirstAllocationTakesASegmentAndTheSecondIsServedFromIt) {
    EXPECT_EQ(PoolSegmentCount(), 0);
    void* first = PoolAlloc(100);
    EXPECT_EQ(PoolSegmentCount(), 1);
    void* second = PoolAlloc(100);
    EXPECT_EQ(PoolSegmentCount(), 1);
    EXPECT_NE(first, second);
    EXPECT_EQ(qrx::SegmentOf(first), qrx::SegmentOf(second));
    EXPECT_NE(qrx::SegmentOf(first), 0);
}

// The two bytes before each block hold its size plus their own two, so a request for 10 stores 12.
// Sizes 0 to 69 cover every remainder of the 8-byte alignment, and even a request for 0 gets a
// block of its own, with the word 2.
TEST_F(Pool, BlocksAreAlignedAndCarryTheirSizeWord) {
    std::vector<char*> blocks;
    for (uint16_t size = 0; size < 70; ++size) {
        char* p = static_cast<char*>(PoolAlloc(size));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u) << size;
        uint16_t word = 0;
        std::memcpy(&word, p - 2, 2);
        EXPECT_EQ(word, size + 2) << size;
        std::memset(p, 0x5A, size);
        blocks.push_back(p);
    }
    // Writing each block whole left its neighbours' size words intact.
    for (uint16_t size = 0; size < 70; ++size) {
        uint16_t word = 0;
        std::memcpy(&word, blocks[size] - 2, 2);
        EXPECT_EQ(word, size + 2) << size;
    }
}

// Two blocks of 40000 do not fit in one segment, which leaves room in both. The small block could
// go to either and must go to the earlier one.
TEST_F(Pool, FirstFitInTableOrder) {
    void* a = PoolAlloc(40000);
    void* b = PoolAlloc(40000);
    EXPECT_EQ(PoolSegmentCount(), 2) << "the first segment could not hold the second block";
    EXPECT_NE(qrx::SegmentOf(a), qrx::SegmentOf(b));
    void* small = PoolAlloc(100);
    EXPECT_EQ(qrx::SegmentOf(small), qrx::SegmentOf(a)) << "the first segment still has room";
    EXPECT_EQ(PoolSegmentCount(), 2);
}

TEST_F(Pool, FreedBlockIsServedAgainFromTheSameSegment) {
    void* a = PoolAlloc(40000);
    void* b = PoolAlloc(40000);
    void* small = PoolAlloc(300);
    // Never freed, so the space of the small block is given back and reused while another block of
    // that size is still in use.
    PoolAlloc(300);
    PoolFree(b);
    PoolFree(small);
    EXPECT_EQ(PoolAlloc(40000), b);
    EXPECT_EQ(PoolAlloc(300), small);
    EXPECT_EQ(qrx::SegmentOf(small), qrx::SegmentOf(a));
    EXPECT_EQ(PoolSegmentCount(), 2);
    PoolFree(nullptr); // allowed, does nothing
}

TEST_F(Pool, LargestRequestFitsAFreshSegment) {
    // Occupies part of the first segment, so the largest request cannot fit there and has to open
    // a second one.
    PoolAlloc(10);
    void* big = PoolAlloc(POOL_LARGEST_REQUEST);
    EXPECT_EQ(PoolSegmentCount(), 2);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(big) % 8, 0u);
    std::memset(big, 1, POOL_LARGEST_REQUEST);
    PoolFree(big);
    // Getting the same address back shows that freeing returned the whole segment, with nothing
    // lost to bookkeeping.
    EXPECT_EQ(PoolAlloc(POOL_LARGEST_REQUEST), big);
}

TEST_F(Pool, ShortageReportsAndRetrySucceedsOnceMemoryIsBack) {
    ConnectFakePerson(RetryAfterFreeing);
    void* a = PoolAlloc(40000);
    qrx::SetSegmentLimit(1);
    void* b = PoolAlloc(40000);
    ASSERT_EQ(g_reports.size(), 1u);
    const Report& r = g_reports[0];
    EXPECT_EQ(r.code, 8);
    EXPECT_EQ(r.textId, 129);
    EXPECT_EQ(r.secondTextId, 0);
    EXPECT_EQ(r.argumentCount, 0);
    EXPECT_EQ(r.flags, ERR_RETRY + ERR_ALLOW_EXIT);
    EXPECT_EQ(PoolSegmentCount(), 2);
    EXPECT_NE(qrx::SegmentOf(a), qrx::SegmentOf(b));
    // The report ran with the lock released: its own allocation was served.
    EXPECT_EQ(qrx::SegmentOf(g_allocatedInsideReport), qrx::SegmentOf(a));
}

TEST_F(Pool, ExitInTheMemoryDialogEndsWithCodeEight) {
    // Without a hook the report offers Exit, which ends the process.
    EXPECT_EXIT(
        {
            PoolAlloc(10);
            qrx::SetSegmentLimit(1);
            PoolAlloc(POOL_LARGEST_REQUEST);
        },
        testing::ExitedWithCode(8), "");
}

// The old system's table held 20 segments; here it grows with the run.
// Blocks that no earlier segment can hold take new segments in order, and
// a small block still goes to the first segment with room for it.
TEST_F(Pool, TheTableGrowsPastTwentySegmentsAndFirstFitStaysInOrder) {
    std::vector<void*> big;
    for (int i = 0; i < 300; ++i)
        big.push_back(PoolAlloc(60000));
    ASSERT_EQ(PoolSegmentCount(), 300);
    for (int i = 1; i < 300; ++i)
        EXPECT_NE(qrx::SegmentOf(big[i]), qrx::SegmentOf(big[i - 1])) << i;
    // Each segment has about 5.5 KB left: a 5000-byte block goes to the first.
    void* first = PoolAlloc(5000);
    EXPECT_EQ(qrx::SegmentOf(first), qrx::SegmentOf(big[0]));
    void* second = PoolAlloc(5000);
    EXPECT_EQ(qrx::SegmentOf(second), qrx::SegmentOf(big[1]));
    // A block freed deep in the table is found again before a new segment.
    PoolFree(big[250]);
    EXPECT_EQ(PoolAlloc(60000), big[250]);
    EXPECT_EQ(PoolSegmentCount(), 300);
    // Freed in an earlier segment: first fit takes it there, not later.
    PoolFree(second);
    PoolFree(big[7]);
    void* again = PoolAlloc(5000);
    EXPECT_EQ(qrx::SegmentOf(again), qrx::SegmentOf(big[1]));
    EXPECT_EQ(qrx::SegmentOf(PoolAlloc(5000)), qrx::SegmentOf(big[2]));
    EXPECT_EQ(PoolSegmentCount(), 300);
}

// Refused once, a segment is skipped for that size and larger, but still
// serves a smaller block; and a freed block makes it a candidate again.
TEST_F(Pool, ASegmentThatRefusedAGrantStillServesSmallerOnes) {
    void* a = PoolAlloc(50000);
    void* b = PoolAlloc(50000); // refused by the first segment
    ASSERT_NE(qrx::SegmentOf(a), qrx::SegmentOf(b));
    void* c = PoolAlloc(16000); // refused by both: a third segment
    EXPECT_EQ(PoolSegmentCount(), 3);
    EXPECT_EQ(qrx::SegmentOf(PoolAlloc(10000)), qrx::SegmentOf(a));
    PoolFree(a);
    EXPECT_EQ(qrx::SegmentOf(PoolAlloc(40000)), qrx::SegmentOf(a));
    EXPECT_EQ(qrx::SegmentOf(PoolAlloc(16000)), qrx::SegmentOf(c));
    EXPECT_EQ(PoolSegmentCount(), 3);
}

// When the host cannot give a segment, the try form answers null at once
// and no report is made; with memory back it serves again.
TEST_F(Pool, TryAllocAnswersNullWithoutAReport) {
    ConnectFakePerson(RetryAfterFreeing);
    void* a = PoolAlloc(40000);
    qrx::SetSegmentLimit(1);
    EXPECT_EQ(PoolTryAlloc(40000), nullptr);
    EXPECT_EQ(PoolTryAlloc(POOL_LARGEST_REQUEST + 1), nullptr);
    void* small = PoolTryAlloc(100);
    EXPECT_EQ(qrx::SegmentOf(small), qrx::SegmentOf(a));
    EXPECT_TRUE(g_reports.empty());
    qrx::SetSegmentLimit(0);
    void* b = PoolTryAlloc(40000);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(qrx::SegmentOf(b), qrx::SegmentOf(a));
    uint16_t word = 0;
    std::memcpy(&word, static_cast<char*>(b) - 2, 2);
    EXPECT_EQ(word, 40002);
}

TEST_F(Pool, OverLargeRequestIsFatal) {
    EXPECT_EXIT(
        {
            ConnectFakePerson(SayAndReturn);
            PoolAlloc(POOL_LARGEST_REQUEST + 1);
            std::_Exit(51);
        },
        testing::ExitedWithCode(8), "report code=8 text=129 fatal=1 exit=1");
}

TEST_F(Pool, CopyText) {
    char* copy = PoolCopyText("C:\\QRX\\INSTALL");
    EXPECT_STREQ(copy, "C:\\QRX\\INSTALL");
    // A null text gives an allocated empty string, so callers can read and free the result like
    // any other copy.
    char* empty = PoolCopyText(nullptr);
    EXPECT_STREQ(empty, "");
    PoolFree(copy);
    PoolFree(empty);
}

// The blocks are not freed one by one; releasing the pool drops their segments, and pointers into
// them are dead afterwards.
TEST_F(Pool, ReleaseAllStartsAgainFromNothing) {
    PoolAlloc(40000);
    PoolAlloc(40000);
    ASSERT_EQ(PoolSegmentCount(), 2);
    PoolReleaseAll();
    EXPECT_EQ(PoolSegmentCount(), 0);
    PoolAlloc(1);
    EXPECT_EQ(PoolSegmentCount(), 1);
}

// Both threads of the tool allocate and free at once.
struct Worker {
    // Blocks whose content had changed by the time they were freed, at most one count for each.
    std::atomic<int> failures{0};
    uint8_t tag;
};

// Fills each block with the worker's tag and checks it again about 40 allocations later, just
// before freeing it. Sizes run from 8 to 907 in mixed order: round 0 asks for 8, round 1 for 45,
// round 25 for 33. Freed gaps therefore seldom match the next request.
void Churn(void* raw) {
    Worker* w = static_cast<Worker*>(raw);
    std::vector<std::pair<uint8_t*, uint16_t>> held;
    for (int round = 0; round < 3000; ++round) {
        uint16_t size = static_cast<uint16_t>(8 + (round * 37) % 900);
        auto* p = static_cast<uint8_t*>(PoolAlloc(size));
        std::memset(p, w->tag, size);
        held.push_back({p, size});
        if (held.size() > 40) {
            auto [q, n] = held.front();
            held.erase(held.begin());
            for (uint16_t i = 0; i < n; ++i)
                if (q[i] != w->tag) {
                    w->failures.fetch_add(1);
                    break;
                }
            PoolFree(q);
        }
    }
    for (auto [q, n] : held)
        PoolFree(q);
}

// Both threads are started before either is waited for, so that their work can overlap. If a block
// were given to both, one would find the other's tag in it. The workers live on this stack, so
// both threads must end before the test does.
TEST_F(Pool, TwoThreadsNeverShareABlock) {
    Worker one, two;
    one.tag = 0x11;
    two.tag = 0x22;
    qrx::ThreadId a = 0, b = 0;
    ASSERT_EQ(qrx::CreateThread(&a, Churn, &one, 0), qrx::RC_OK);
    ASSERT_EQ(qrx::CreateThread(&b, Churn, &two, 0), qrx::RC_OK);
    ASSERT_EQ(qrx::WaitThread(a), qrx::RC_OK);
    ASSERT_EQ(qrx::WaitThread(b), qrx::RC_OK);
    EXPECT_EQ(one.failures.load(), 0);
    EXPECT_EQ(two.failures.load(), 0);
}

} // namespace
