#include "base/MemoryPool.h"

#include "base/PersonPort.h"
#include "base/PoolRoom.h"
#include "base/ServiceState.h"
#include "platform/kernel/Process.h"
#include "platform/kernel/Segments.h"
#include "platform/kernel/Semaphore.h"

#include <cstring>
#include <new>
#include <vector>

// Alignment: the segment sub-allocator grants blocks whose offsets are 6
// more than a multiple of 8, and a segment starts on a 64 KB boundary. The
// size word fills a block's first two bytes, so the address handed out is
// always 8-byte aligned while a block still costs only size + 2 bytes
// (rounded up to 8), and the largest request (65522) fits a fresh segment.

namespace {

constexpr uint16_t MSG_MEMORY = 129;
constexpr uint16_t EXIT_MEMORY = 8;

// The table grows as segments are taken: the old system's 20 slots were its
// own limit, not the host's. It lives on the host's heap; a host that cannot
// grow it is short of memory as when it has no segment to give.
struct MemoryPool {
    qrx::RamSemaphore lock;
    std::vector<qrx::Selector> segments; // in the order obtained
    std::vector<uint32_t> indexOf;       // by selector: its place in `segments`
    PoolRoom room;
    uint16_t needNewSegment;
};

MemoryPool pool = {{}, {}, {}, {}, 1};

// Tries the segments in table order, skipping those known to be too full;
// answers the block or null.
uint8_t* AllocFromSegments(uint32_t grant) {
    for (;;) {
        uint32_t i = PoolRoomFirst(pool.room, grant);
        if (i >= pool.segments.size())
            return nullptr;
        uint16_t offset = 0;
        if (qrx::SubAlloc(pool.segments[i], &offset, grant) == qrx::RC_OK)
            return static_cast<uint8_t*>(qrx::SegmentBase(pool.segments[i])) + offset;
        PoolRoomRefused(&pool.room, i, grant);
    }
}

// Enters a fresh segment in the table. False when the host cannot grow
// the table; nothing is entered then.
bool EnterSegment(qrx::Selector selector) {
    try {
        if (pool.indexOf.size() <= selector)
            pool.indexOf.resize(static_cast<size_t>(selector) + 1, UINT32_MAX);
        pool.segments.reserve(pool.segments.size() + 1);
        PoolRoomAdd(&pool.room);
    } catch (const std::bad_alloc&) {
        return false;
    }
    pool.indexOf[selector] = static_cast<uint32_t>(pool.segments.size());
    pool.segments.push_back(selector);
    return true;
}

// Takes a fresh segment and grants the block from it. False with the
// platform's code when there is no segment.
bool AllocFromNewSegment(uint32_t grant, uint8_t** block, qrx::Result* result) {
    qrx::Selector selector = 0;
    *result = qrx::AllocateSegment(qrx::SEGMENT_SIZE, &selector);
    if (*result != qrx::RC_OK)
        return false;
    if (!EnterSegment(selector)) {
        (void)qrx::FreeSegment(selector); // the selector just granted
        *result = qrx::RC_NOT_ENOUGH_MEMORY;
        return false;
    }
    *result = qrx::SubAllocInit(selector, qrx::SEGMENT_SIZE);
    if (*result != qrx::RC_OK)
        return false;
    uint16_t offset = 0;
    *result = qrx::SubAlloc(selector, &offset, grant);
    if (*result != qrx::RC_OK)
        return false;
    pool.needNewSegment = 0;
    *block = static_cast<uint8_t*>(qrx::SegmentBase(selector)) + offset;
    return true;
}

// A request that no retry can serve: the block is larger than a segment
// grants. Retry would ask again in vain, so the report is fatal; the
// process ends with the memory code even if the report returns.
[[noreturn]] void FailForGood() {
    ReportError(EXIT_MEMORY, MSG_MEMORY, 0, nullptr, 0, ERR_FATAL + ERR_ALLOW_EXIT,
                serviceState.frameWindow);
    qrx::ExitProcess(EXIT_MEMORY);
}

// Serves the block from the segments there are or from a new one; null
// when the host has no segment to give. The caller holds the lock.
uint8_t* AllocLocked(uint32_t grant) {
    uint8_t* block = nullptr;
    if (!pool.needNewSegment)
        block = AllocFromSegments(grant);
    if (block)
        return block;
    qrx::Result result = qrx::RC_OK;
    if (AllocFromNewSegment(grant, &block, &result))
        return block;
    return nullptr;
}

void* WithSizeWord(uint8_t* block, uint32_t grant) {
    const uint16_t word = static_cast<uint16_t>(grant);
    std::memcpy(block, &word, sizeof word);
    return block + 2;
}

} // namespace

void* PoolAlloc(uint16_t size) {
    if (size > POOL_LARGEST_REQUEST)
        FailForGood();
    const uint32_t grant = static_cast<uint32_t>(size) + 2;

    (void)qrx::RequestSemaphore(&pool.lock);
    uint8_t* block = nullptr;
    // Searched again after each report: the other thread may have taken
    // a segment or freed blocks meanwhile.
    while (!(block = AllocLocked(grant))) {
        (void)qrx::ClearSemaphore(&pool.lock);
        ReportError(EXIT_MEMORY, MSG_MEMORY, 0, nullptr, 0, ERR_RETRY + ERR_ALLOW_EXIT,
                    serviceState.frameWindow);
        (void)qrx::RequestSemaphore(&pool.lock);
    }
    void* pointer = WithSizeWord(block, grant);
    (void)qrx::ClearSemaphore(&pool.lock);
    return pointer;
}

void* PoolTryAlloc(uint16_t size) {
    if (size > POOL_LARGEST_REQUEST)
        return nullptr;
    const uint32_t grant = static_cast<uint32_t>(size) + 2;
    (void)qrx::RequestSemaphore(&pool.lock);
    uint8_t* block = AllocLocked(grant);
    void* pointer = block ? WithSizeWord(block, grant) : nullptr;
    (void)qrx::ClearSemaphore(&pool.lock);
    return pointer;
}

void PoolFree(void* pointer) {
    if (!pointer)
        return;
    uint8_t* block = static_cast<uint8_t*>(pointer) - 2;
    uint16_t word = 0;
    std::memcpy(&word, block, sizeof word);
    (void)qrx::RequestSemaphore(&pool.lock);
    qrx::Selector selector = qrx::SegmentOf(block);
    uint8_t* base = static_cast<uint8_t*>(qrx::SegmentBase(selector));
    if (base && qrx::SubFree(selector, static_cast<uint16_t>(block - base), word) == qrx::RC_OK &&
        selector < pool.indexOf.size())
        PoolRoomFreed(&pool.room, pool.indexOf[selector]);
    (void)qrx::ClearSemaphore(&pool.lock);
}

void PoolReleaseAll() {
    (void)qrx::RequestSemaphore(&pool.lock);
    for (qrx::Selector selector : pool.segments) {
        (void)qrx::FreeSegment(selector); // one the table holds
        pool.indexOf[selector] = UINT32_MAX;
    }
    pool.segments.clear();
    PoolRoomClear(&pool.room);
    pool.needNewSegment = 1;
    (void)qrx::ClearSemaphore(&pool.lock);
}

char* PoolCopyText(const char* text) {
    if (!text)
        text = "";
    size_t length = std::strlen(text);
    if (length >= POOL_LARGEST_REQUEST)
        FailForGood();
    char* copy = static_cast<char*>(PoolAlloc(static_cast<uint16_t>(length + 1)));
    std::memcpy(copy, text, length + 1);
    return copy;
}

uint16_t PoolSegmentCount() {
    (void)qrx::RequestSemaphore(&pool.lock);
    uint16_t count = static_cast<uint16_t>(pool.segments.size());
    (void)qrx::ClearSemaphore(&pool.lock);
    return count;
}
