#include "base/PoolBlock.h"
#include "platform/kernel/Segments.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

namespace {

// How a scope that owns a block is left.
enum class Exit { End, Return, Throw };

// Owns a block of most of a segment and leaves by `exit`; `address` is
// where the block was.
void OwnAndLeave(Exit exit, void** address) {
    PoolBlock<char> block(40000);
    *address = block.Get();
    if (exit == Exit::Return)
        return;
    if (exit == Exit::Throw)
        throw std::runtime_error("out");
    std::memset(block.Get(), 0, 40000);
}

// A block owned by a scope comes from the pool and is back in it on every
// way out: the same request is served again from the first segment, at
// the same place, instead of taking a second segment.
TEST(PoolBlock, IsGivenBackOnEveryPathOutOfItsScope) {
    struct Case {
        const char* what;
        Exit exit;
    };
    const Case cases[] = {
        {"end of scope", Exit::End}, {"early return", Exit::Return}, {"exception", Exit::Throw}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PoolReleaseAll();
        void* address = nullptr;
        try {
            OwnAndLeave(c.exit, &address);
        } catch (const std::runtime_error&) {
        }
        ASSERT_NE(address, nullptr);
        EXPECT_NE(qrx::SegmentOf(address), 0) << "not a pool block";
        void* again = PoolAlloc(40000);
        EXPECT_EQ(again, address);
        EXPECT_EQ(PoolSegmentCount(), 1);
        PoolFree(again);
    }
    PoolReleaseAll();
}

// A record's own size by default, with its fields at hand.
TEST(PoolBlock, HoldsARecordOfItsOwnSize) {
    PoolReleaseAll();
    struct Record {
        uint32_t a;
        char text[300];
    };
    {
        PoolBlock<Record> record;
        record->a = 7;
        uint16_t word = 0;
        std::memcpy(&word, reinterpret_cast<char*>(record.Get()) - 2, 2);
        EXPECT_EQ(word, sizeof(Record) + 2) << "the size word before the block";
        EXPECT_EQ(record.Get()->a, 7u);
    }
    PoolReleaseAll();
}

} // namespace
