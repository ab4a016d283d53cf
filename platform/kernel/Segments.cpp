#include "platform/kernel/Segments.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace qrx {

namespace {

// As many as selectors can name (4 GiB): the host's own memory is the
// limit, and a package of 100,000 files needs several hundred segments.
constexpr uint16_t DEFAULT_SEGMENT_LIMIT = 0xFFFE;

// Segments are aligned on their own size, so the segment of an address is
// that address with its low 16 bits cleared.
struct SegmentTable {
    std::mutex lock;
    std::map<Selector, void*> bySelector;
    std::map<uintptr_t, Selector> byBase;
    uint16_t limit = DEFAULT_SEGMENT_LIMIT;
    Selector next = 1;
};

SegmentTable& Table() {
    static SegmentTable table;
    return table;
}

// The sub-allocator's layout: a 6-byte header at offset 0, then blocks in
// 8-byte granules from offset 6, so each block's first two bytes hold a
// caller's prefix and the rest is 8-byte aligned; the 2 bytes left at the
// end make up the 8 bytes of bookkeeping. Free blocks form a list sorted by
// offset, each holding its next offset (16 bits, 0 ends) and its size in
// granules (16 bits). Fields are read with memcpy: they are 2-byte aligned.
constexpr uint16_t HEADER_MAGIC = 0x5153; // "SQ": the segment is prepared
constexpr uint32_t FIRST_BLOCK = 6;
constexpr uint32_t GRANULE = 8;

uint16_t Load16(const uint8_t* base, uint32_t offset) {
    uint16_t value;
    std::memcpy(&value, base + offset, sizeof value);
    return value;
}

void Store16(uint8_t* base, uint32_t offset, uint16_t value) {
    std::memcpy(base + offset, &value, sizeof value);
}

// Header fields.
constexpr uint32_t H_MAGIC = 0;
constexpr uint32_t H_FIRST_FREE = 2;
constexpr uint32_t H_END = 4; // end of the block area, in granules after FIRST_BLOCK

uint32_t AreaEnd(const uint8_t* base) {
    return FIRST_BLOCK + Load16(base, H_END) * GRANULE;
}

uint8_t* PreparedBase(Selector selector) {
    uint8_t* base = static_cast<uint8_t*>(SegmentBase(selector));
    if (!base || Load16(base, H_MAGIC) != HEADER_MAGIC)
        return nullptr;
    return base;
}

uint32_t Granules(uint32_t size) {
    return (size + GRANULE - 1) / GRANULE;
}

} // namespace

void SetSegmentLimit(uint16_t limit) {
    SegmentTable& t = Table();
    std::lock_guard guard(t.lock);
    t.limit = limit ? limit : DEFAULT_SEGMENT_LIMIT;
}

Result AllocateSegment(uint32_t size, Selector* selector) {
    if (!selector || size > SEGMENT_SIZE)
        return RC_INVALID_PARAMETER;
    SegmentTable& t = Table();
    std::lock_guard guard(t.lock);
    if (t.bySelector.size() >= t.limit || t.bySelector.size() >= 0xFFFE)
        return RC_NOT_ENOUGH_MEMORY;
    void* memory = std::aligned_alloc(SEGMENT_SIZE, SEGMENT_SIZE);
    if (!memory)
        return RC_NOT_ENOUGH_MEMORY;
    // Selectors are never 0 and are not reused while a segment lives.
    while (t.next == 0 || t.bySelector.count(t.next))
        ++t.next;
    Selector chosen = t.next++;
    t.bySelector[chosen] = memory;
    t.byBase[reinterpret_cast<uintptr_t>(memory)] = chosen;
    *selector = chosen;
    return RC_OK;
}

Result FreeSegment(Selector selector) {
    SegmentTable& t = Table();
    std::lock_guard guard(t.lock);
    auto it = t.bySelector.find(selector);
    if (it == t.bySelector.end())
        return RC_INVALID_ACCESS;
    t.byBase.erase(reinterpret_cast<uintptr_t>(it->second));
    std::free(it->second);
    t.bySelector.erase(it);
    return RC_OK;
}

void* SegmentBase(Selector selector) {
    SegmentTable& t = Table();
    std::lock_guard guard(t.lock);
    auto it = t.bySelector.find(selector);
    return it == t.bySelector.end() ? nullptr : it->second;
}

Selector SegmentOf(const void* address) {
    uintptr_t base = reinterpret_cast<uintptr_t>(address) & ~static_cast<uintptr_t>(0xFFFF);
    SegmentTable& t = Table();
    std::lock_guard guard(t.lock);
    auto it = t.byBase.find(base);
    return it == t.byBase.end() ? 0 : it->second;
}

Result SubAllocInit(Selector selector, uint32_t size) {
    uint8_t* base = static_cast<uint8_t*>(SegmentBase(selector));
    if (!base)
        return RC_INVALID_ACCESS;
    if (size == 0)
        size = SEGMENT_SIZE;
    if (size > SEGMENT_SIZE || size < FIRST_BLOCK + GRANULE)
        return RC_INVALID_PARAMETER;
    uint16_t granules = static_cast<uint16_t>((size - FIRST_BLOCK) / GRANULE);
    Store16(base, H_MAGIC, HEADER_MAGIC);
    Store16(base, H_FIRST_FREE, static_cast<uint16_t>(FIRST_BLOCK));
    Store16(base, H_END, granules);
    Store16(base, FIRST_BLOCK, 0);
    Store16(base, FIRST_BLOCK + 2, granules);
    return RC_OK;
}

Result SubAlloc(Selector selector, uint16_t* offset, uint32_t size) {
    uint8_t* base = PreparedBase(selector);
    if (!base)
        return RC_INVALID_ACCESS;
    if (!offset || size == 0 || size > SEGMENT_SIZE)
        return RC_INVALID_PARAMETER;
    uint32_t wanted = Granules(size);
    uint32_t previous = 0; // 0: the header's first-free field
    uint32_t block = Load16(base, H_FIRST_FREE);
    while (block != 0) {
        uint16_t next = Load16(base, block);
        uint32_t granules = Load16(base, block + 2);
        if (granules >= wanted) {
            uint16_t follower = next;
            if (granules > wanted) {
                // Keep the tail free where the block was in the list.
                uint32_t tail = block + wanted * GRANULE;
                Store16(base, tail, next);
                Store16(base, tail + 2, static_cast<uint16_t>(granules - wanted));
                follower = static_cast<uint16_t>(tail);
            }
            Store16(base, previous == 0 ? H_FIRST_FREE : previous, follower);
            *offset = static_cast<uint16_t>(block);
            return RC_OK;
        }
        previous = block;
        block = next;
    }
    return RC_NOT_ENOUGH_MEMORY;
}

Result SubFree(Selector selector, uint16_t offset, uint32_t size) {
    uint8_t* base = PreparedBase(selector);
    if (!base)
        return RC_INVALID_ACCESS;
    uint32_t granules = Granules(size);
    if (size == 0 || offset < FIRST_BLOCK || (offset - FIRST_BLOCK) % GRANULE != 0 ||
        offset + granules * GRANULE > AreaEnd(base))
        return RC_INVALID_PARAMETER;
    uint32_t start = offset;
    uint32_t end = start + granules * GRANULE;

    // Find the free neighbours around the block; an overlap is a double free.
    uint32_t previous = 0;
    uint32_t block = Load16(base, H_FIRST_FREE);
    while (block != 0 && block < start) {
        uint32_t blockEnd = block + Load16(base, block + 2) * GRANULE;
        if (blockEnd > start)
            return RC_INVALID_PARAMETER;
        previous = block;
        block = Load16(base, block);
    }
    if (block != 0 && block < end)
        return RC_INVALID_PARAMETER;

    // Join with the following free block, then with the preceding one.
    uint16_t next = static_cast<uint16_t>(block);
    if (block != 0 && block == end) {
        granules += Load16(base, block + 2);
        next = Load16(base, block);
    }
    if (previous != 0 && previous + Load16(base, previous + 2) * GRANULE == start) {
        Store16(base, previous, next);
        Store16(base, previous + 2, static_cast<uint16_t>(Load16(base, previous + 2) + granules));
        return RC_OK;
    }
    Store16(base, start, next);
    Store16(base, start + 2, static_cast<uint16_t>(granules));
    Store16(base, previous == 0 ? H_FIRST_FREE : previous, static_cast<uint16_t>(start));
    return RC_OK;
}

} // namespace qrx
