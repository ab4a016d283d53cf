#pragma once
// 64 KB segments and sub-allocation within them.
//
// A segment is named by a selector; its memory stays at one address for
// its life. Sub-allocation does not serialise: callers lock around it.

#include "platform/kernel/Result.h"

#include <cstdint>

namespace qrx {

using Selector = uint16_t;
constexpr uint32_t SEGMENT_SIZE = 65536;

Result AllocateSegment(uint32_t size, Selector* selector); // size at most 65536; 8 when none left
Result FreeSegment(Selector selector);
void* SegmentBase(Selector selector); // null for an unknown selector
// The selector of the segment holding `address`, or 0.
Selector SegmentOf(const void* address);

// At most this many segments live at once (65,534, all that selectors can
// name, unless a test lowers it); AllocateSegment answers 8 beyond it and
// when the host has no memory. 0 restores the default.
void SetSegmentLimit(uint16_t limit);

// Bookkeeping of the sub-allocator at the start of a prepared segment.
constexpr uint32_t SUBALLOC_OVERHEAD = 8;

// Prepares `size` bytes of the segment for sub-allocation.
Result SubAllocInit(Selector selector, uint32_t size);
// Grants `size` bytes (rounded up to 8) at `*offset`; 8 when the segment lacks room.
// Granted offsets are 6 more than a multiple of 8, so that the address after
// a 2-byte prefix is 8-byte aligned.
Result SubAlloc(Selector selector, uint16_t* offset, uint32_t size);
Result SubFree(Selector selector, uint16_t offset, uint32_t size);

} // namespace qrx
