#pragma once
// The one memory pool of the tool: 64 KB segments from the kernel, blocks
// sub-allocated first fit in table order, a size word before each block,
// segments kept until process end. The segment table grows as segments are
// needed; the host's memory is the only limit. Both threads allocate; one
// lock serialises every allocation and release.

#include <cstdint>

// Never answers null: on shortage it reports through ReportError (Retry or
// Exit with code 8) and tries again.
void* PoolAlloc(uint16_t size);
// As PoolAlloc, but null instead of the memory dialog when the host has no
// segment to give: for a caller whose own answer to a shortage is better
// than asking the person (the log view opened from an error dialog).
void* PoolTryAlloc(uint16_t size);
void PoolFree(void* pointer);
// Frees every segment; only the exit routine calls it.
void PoolReleaseAll();

// A zero-terminated copy of `text` from the pool.
char* PoolCopyText(const char* text);

constexpr uint16_t POOL_LARGEST_REQUEST = 65522;

// For tests and benchmarks: how many segments the pool holds now.
uint16_t PoolSegmentCount();
