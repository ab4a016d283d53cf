// What the run report costs a service of 20,000 files: the records the
// run keeps as it goes (one decision and one result per target, made by
// the worker between replacements), and the JSON written once at the end.
// The goal: both together well under 1 % of such a run (the whole service
// of 20,000 files takes tens of seconds), so under 200 ms.

#include "base/RunRecord.h"
#include "control/Report.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

constexpr int FILES = 20000;

void RecordFiles() {
    ResetRunRecord();
    RecordProduct("Bench Wide Product", "C:\\BENCH\\WIDE\\SYSLEVEL.BWP", "BW000100", "BW000200");
    char target[64];
    char entry[16];
    for (int i = 0; i < FILES; ++i) {
        std::snprintf(entry, sizeof entry, "F%07d.DAT", i);
        std::snprintf(target, sizeof target, "C:\\BENCH\\WIDE\\D%04d\\%s", i / 500, entry);
        uint32_t index = RecordFileDecision("Bench Wide Product", entry, 1, target,
                                            FileDecision::Replace, "older than the package's file");
        RecordFileResult(index, FileResult::Done, 0);
    }
}

void BM_RecordTwentyThousandFiles(benchmark::State& state) {
    for (auto _ : state)
        RecordFiles();
    state.SetItemsProcessed(state.iterations() * FILES);
}
BENCHMARK(BM_RecordTwentyThousandFiles)->Unit(benchmark::kMillisecond);

void BM_ReportOfTwentyThousandFiles(benchmark::State& state) {
    RecordFiles();
    size_t bytes = 0;
    for (auto _ : state) {
        std::string text = RunReportText(0);
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ReportOfTwentyThousandFiles)->Unit(benchmark::kMillisecond);

} // namespace
