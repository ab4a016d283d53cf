#pragma once
// Which of the pool's segments may still grant a block, so that first fit
// skips the full ones without asking each of them.
//
// Per segment the smallest grant it refused since a block was last freed
// in it: a segment may grant anything smaller, and nothing larger. A
// tournament tree of the maxima over these finds the first segment in
// table order that may grant a request in one descent. The bound only
// ever errs upward (a freed block forgets it), so no segment that could
// grant is skipped and the order of first fit stays exact.
//
// Not thread-safe: the pool's lock guards it.

#include <cstdint>
#include <vector>

struct PoolRoom {
    std::vector<uint32_t> tree{}; // node 1 is the root; leaves from `leaves` on
    uint32_t leaves = 0;          // a power of two, at least `count`
    uint32_t count = 0;           // segments entered
};

// More than any grant: a segment that refused nothing yet.
constexpr uint32_t POOL_ROOM_ANY = 0x10001;

// Enters the next segment (index `count`), able to grant anything. Throws
// std::bad_alloc when the host cannot grow the tree; nothing changes then.
void PoolRoomAdd(PoolRoom* room);
// Segment `index` refused `grant` bytes.
void PoolRoomRefused(PoolRoom* room, uint32_t index, uint32_t grant);
// A block was freed in segment `index`: it may grant anything again.
void PoolRoomFreed(PoolRoom* room, uint32_t index);
// The first segment in table order that may grant `grant` bytes, or `count`.
uint32_t PoolRoomFirst(const PoolRoom& room, uint32_t grant);
// Forgets every segment.
void PoolRoomClear(PoolRoom* room);
