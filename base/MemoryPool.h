#pragma once
// The one memory pool of the tool: 64 KB segments from the kernel, blocks
// sub-allocated first fit in table order, a size word before each block,
// segments kept until process end. Both threads allocate; one lock
// serialises every allocation and release.

#include <cstdint>

// Never answers null: on shortage it reports through ReportError (Retry or
// Exit with code 8) and tries again.
void* PoolAlloc(uint16_t size);
void PoolFree(void* pointer);
// Frees every segment; only the exit routine calls it.
void PoolReleaseAll();

// A zero-terminated copy of `text` from the pool.
char* PoolCopyText(const char* text);

constexpr uint16_t POOL_SEGMENT_SLOTS = 20;
constexpr uint16_t POOL_LARGEST_REQUEST = 65522;

// For tests and benchmarks: how many segments the pool holds now.
uint16_t PoolSegmentCount();
