// The pool's first fit against the host's malloc: single blocks, an
// allocation behind many full segments (the segment table grows with the
// run and full segments are skipped through its room index), and the
// records of a package of 100,000 files, taken and then released.

#include "base/MemoryPool.h"
#include "platform/kernel/Segments.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

// A package file record: its 68-byte entry and two links.
constexpr uint16_t RECORD_SIZE = 84;

void SmallAllocationFromTheFirstSegment(benchmark::State& state) {
    for (auto _ : state) {
        void* block = PoolAlloc(64);
        benchmark::DoNotOptimize(block);
        PoolFree(block);
    }
}
BENCHMARK(SmallAllocationFromTheFirstSegment);

void SmallAllocationFromMalloc(benchmark::State& state) {
    for (auto _ : state) {
        void* block = std::malloc(64);
        benchmark::DoNotOptimize(block);
        std::free(block);
    }
}
BENCHMARK(SmallAllocationFromMalloc);

// Fill `range(0)` segments to the brim (blocks of 60000 leave less than a
// 4 KB block needs), so that every allocation comes after all of them.
void AllocationPastFullSegments(benchmark::State& state) {
    const auto full = static_cast<uint16_t>(state.range(0));
    qrx::SetSegmentLimit(static_cast<uint16_t>(full + 16));
    std::vector<void*> fillers;
    while (PoolSegmentCount() < full)
        fillers.push_back(PoolAlloc(60000));
    for (auto _ : state) {
        void* block = PoolAlloc(4096);
        benchmark::DoNotOptimize(block);
        PoolFree(block);
    }
    for (void* f : fillers)
        PoolFree(f);
    PoolReleaseAll();
    qrx::SetSegmentLimit(0);
}
BENCHMARK(AllocationPastFullSegments)->Arg(19)->Arg(200)->Arg(2000);

// 100,000 package file records and a path copy of each (48 bytes), as the
// search holds them for a package of 100,000 files, then every release.
template <bool pool> void RecordsOfAHundredThousandFiles(benchmark::State& state) {
    constexpr size_t FILES = 100000;
    std::vector<void*> blocks(2 * FILES);
    for (auto _ : state) {
        for (size_t i = 0; i < FILES; ++i) {
            blocks[2 * i] = pool ? PoolAlloc(RECORD_SIZE) : std::malloc(RECORD_SIZE);
            blocks[2 * i + 1] = pool ? PoolAlloc(48) : std::malloc(48);
        }
        for (void* b : blocks)
            pool ? PoolFree(b) : std::free(b);
    }
    state.SetItemsProcessed(state.iterations() * 2 * FILES);
    state.counters["segments"] = pool ? PoolSegmentCount() : 0;
    PoolReleaseAll();
}
BENCHMARK(RecordsOfAHundredThousandFiles<true>)->Name("RecordsOfAHundredThousandFiles/pool");
BENCHMARK(RecordsOfAHundredThousandFiles<false>)->Name("RecordsOfAHundredThousandFiles/malloc");

} // namespace
