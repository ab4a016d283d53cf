#include "base/MemoryPool.h"

#include "base/ErrorReport.h"
#include "base/ServiceState.h"
#include "platform/kernel/Process.h"
#include "platform/kernel/Segments.h"
#include "platform/kernel/Semaphore.h"

#include <cstring>

// Alignment: the segment sub-allocator grants blocks whose offsets are 6
// more than a multiple of 8, and a segment starts on a 64 KB boundary. The
// size word fills a block's first two bytes, so the address handed out is
// always 8-byte aligned while a block still costs only size + 2 bytes
// (rounded up to 8), and the largest request (65522) fits a fresh segment.

namespace {

constexpr uint16_t MSG_MEMORY = 129;
constexpr uint16_t EXIT_MEMORY = 8;

struct MemoryPool {
    qrx::RamSemaphore lock;
    qrx::Selector segments[POOL_SEGMENT_SLOTS];
    uint16_t segmentCount;
    uint16_t needNewSegment;
};

MemoryPool pool = {{}, {}, 0, 1};

// Tries each segment in table order; answers the block or null.
uint8_t* AllocFromSegments(uint32_t grant) {
    for (uint16_t i = 0; i < pool.segmentCount; ++i) {
        uint16_t offset = 0;
        if (qrx::SubAlloc(pool.segments[i], &offset, grant) == qrx::RC_OK)
            return static_cast<uint8_t*>(qrx::SegmentBase(pool.segments[i])) + offset;
    }
    return nullptr;
}

// Takes a fresh segment and grants the block from it. False with the
// platform's code when there is no segment.
bool AllocFromNewSegment(uint32_t grant, uint8_t** block, qrx::Result* result) {
    qrx::Selector selector = 0;
    *result = qrx::AllocateSegment(qrx::SEGMENT_SIZE, &selector);
    if (*result != qrx::RC_OK)
        return false;
    pool.segments[pool.segmentCount++] = selector;
    qrx::SubAllocInit(selector, qrx::SEGMENT_SIZE);
    uint16_t offset = 0;
    *result = qrx::SubAlloc(selector, &offset, grant);
    if (*result != qrx::RC_OK)
        return false;
    pool.needNewSegment = 0;
    *block = static_cast<uint8_t*>(qrx::SegmentBase(selector)) + offset;
    return true;
}

// A request that no retry can serve: the table is full or the block is larger
// than a segment grants. Retry would ask again in vain, so the report is
// fatal; the process ends with the memory code even if the report returns.
[[noreturn]] void FailForGood() {
    ReportError(EXIT_MEMORY, MSG_MEMORY, 0, nullptr, 0, ERR_FATAL + ERR_ALLOW_EXIT,
                serviceState.frameWindow);
    qrx::ExitProcess(EXIT_MEMORY);
}

} // namespace

void* PoolAlloc(uint16_t size) {
    if (size > POOL_LARGEST_REQUEST)
        FailForGood();
    const uint32_t grant = static_cast<uint32_t>(size) + 2;

    qrx::RequestSemaphore(&pool.lock);
    uint8_t* block = nullptr;
    for (;;) {
        // Searched again after each report: the other thread may have taken
        // a segment or freed blocks meanwhile.
        if (!pool.needNewSegment)
            block = AllocFromSegments(grant);
        if (block)
            break;
        if (pool.segmentCount >= POOL_SEGMENT_SLOTS) {
            qrx::ClearSemaphore(&pool.lock);
            FailForGood();
        }
        qrx::Result result = qrx::RC_OK;
        if (AllocFromNewSegment(grant, &block, &result))
            break;
        qrx::ClearSemaphore(&pool.lock);
        ReportError(EXIT_MEMORY, MSG_MEMORY, 0, nullptr, 0, ERR_RETRY + ERR_ALLOW_EXIT,
                    serviceState.frameWindow);
        qrx::RequestSemaphore(&pool.lock);
    }
    const uint16_t word = static_cast<uint16_t>(grant);
    std::memcpy(block, &word, sizeof word);
    qrx::ClearSemaphore(&pool.lock);
    return block + 2;
}

void PoolFree(void* pointer) {
    if (!pointer)
        return;
    uint8_t* block = static_cast<uint8_t*>(pointer) - 2;
    uint16_t word = 0;
    std::memcpy(&word, block, sizeof word);
    qrx::RequestSemaphore(&pool.lock);
    qrx::Selector selector = qrx::SegmentOf(block);
    uint8_t* base = static_cast<uint8_t*>(qrx::SegmentBase(selector));
    if (base)
        qrx::SubFree(selector, static_cast<uint16_t>(block - base), word);
    qrx::ClearSemaphore(&pool.lock);
}

void PoolReleaseAll() {
    qrx::RequestSemaphore(&pool.lock);
    for (uint16_t i = 0; i < POOL_SEGMENT_SLOTS; ++i) {
        if (pool.segments[i] != 0)
            qrx::FreeSegment(pool.segments[i]);
        pool.segments[i] = 0;
    }
    pool.segmentCount = 0;
    pool.needNewSegment = 1;
    qrx::ClearSemaphore(&pool.lock);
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
    qrx::RequestSemaphore(&pool.lock);
    uint16_t count = pool.segmentCount;
    qrx::ClearSemaphore(&pool.lock);
    return count;
}
