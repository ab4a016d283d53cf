// The pool walks at most 20 segments first fit; these measure an
// allocation that the first segment serves, one that only the last of a
// full table serves, and a release.

#include "base/MemoryPool.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void SmallAllocationFromTheFirstSegment(benchmark::State& state) {
    for (auto _ : state) {
        void* block = PoolAlloc(64);
        benchmark::DoNotOptimize(block);
        PoolFree(block);
    }
}
BENCHMARK(SmallAllocationFromTheFirstSegment);

// Fill 19 segments to the brim, so that every allocation walks past them.
void AllocationPastNineteenFullSegments(benchmark::State& state) {
    std::vector<void*> fillers;
    while (PoolSegmentCount() < POOL_SEGMENT_SLOTS - 1)
        fillers.push_back(PoolAlloc(60000));
    for (auto _ : state) {
        void* block = PoolAlloc(4096);
        benchmark::DoNotOptimize(block);
        PoolFree(block);
    }
    for (void* f : fillers)
        PoolFree(f);
}
BENCHMARK(AllocationPastNineteenFullSegments);

void ManyRecordsThenRelease(benchmark::State& state) {
    std::vector<void*> blocks(1000);
    for (auto _ : state) {
        for (void*& b : blocks)
            b = PoolAlloc(40);
        for (void* b : blocks)
            PoolFree(b);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(ManyRecordsThenRelease);

} // namespace
