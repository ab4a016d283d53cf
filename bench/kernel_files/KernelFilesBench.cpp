// Path resolution, searches and the in-use test over a large folder: what
// the inspection walk and the pre-service scan do thousands of times.

#include "platform/kernel/FileCensus.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Find.h"
#include "platform/kernel/FolderListing.h"
#include "platform/kernel/Paths.h"
#include "tests/support/MachineFixture.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

using namespace qrx;

namespace {

constexpr int FILES = 2000;

std::string FileName(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "File%04d.Dll", i);
    return name;
}

// One machine for every benchmark: a folder of FILES files, spelt in mixed case.
MachineFixture& Machine() {
    static std::unique_ptr<MachineFixture> m;
    if (!m) {
        m = std::make_unique<MachineFixture>();
        m->Drive('C');
        for (int i = 0; i < FILES; ++i)
            m->File("C:\\Qrx\\Dll\\" + FileName(i), "x");
        m->Load();
    }
    return *m;
}

std::string UpperName(int i) {
    std::string name = FileName(i);
    for (char& c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

void ResolveExactCase(benchmark::State& state) {
    Machine();
    char full[MAX_PATH_LENGTH];
    int i = 0;
    for (auto _ : state) {
        std::string path = "C:\\Qrx\\Dll\\" + FileName(i++ % FILES);
        benchmark::DoNotOptimize(QueryFullPath(path.c_str(), full, sizeof full));
    }
}
BENCHMARK(ResolveExactCase);

void ResolveFoldedCase(benchmark::State& state) {
    Machine();
    char full[MAX_PATH_LENGTH];
    int i = 0;
    for (auto _ : state) {
        std::string path = "C:\\QRX\\DLL\\" + UpperName(i++ % FILES);
        benchmark::DoNotOptimize(QueryFullPath(path.c_str(), full, sizeof full));
    }
}
BENCHMARK(ResolveFoldedCase);

int ListAll() {
    FindHandle h = FIND_NEW;
    FindEntry e;
    int count = 0;
    for (Result rc = FindFirst("C:\\QRX\\DLL\\*", &h, 0x07, &e); rc == RC_OK; rc = FindNext(h, &e))
        ++count;
    (void)FindClose(h);
    return count;
}

void ListWholeFolder(benchmark::State& state) {
    Machine();
    for (auto _ : state)
        benchmark::DoNotOptimize(ListAll());
}
BENCHMARK(ListWholeFolder)->Unit(benchmark::kMillisecond);

// A drive walk lists each folder once: the same search with no kept listing.
void ListFolderSeenFirstTime(benchmark::State& state) {
    Machine();
    for (auto _ : state) {
        ForgetAllListings();
        benchmark::DoNotOptimize(ListAll());
    }
}
BENCHMARK(ListFolderSeenFirstTime)->Unit(benchmark::kMillisecond);

// The pre-service in-use test: open for reading and writing, deny none, close.
void InUseTestOfEveryFile(benchmark::State& state) {
    Machine();
    for (auto _ : state) {
        for (int i = 0; i < FILES; ++i) {
            std::string path = "C:\\QRX\\DLL\\" + UpperName(i);
            FileHandle h;
            uint16_t action;
            if (OpenFile(path.c_str(), &h, &action, 0, 0, OPEN_IF_EXISTS,
                         ACCESS_READWRITE | SHARE_DENY_NONE) == RC_OK)
                (void)CloseFile(h);
        }
    }
}
BENCHMARK(InUseTestOfEveryFile)->Unit(benchmark::kMillisecond);

// The first in-use test after the census has lapsed: one scan of every
// host process's open and mapped files, and the open itself.
void InUseTestWithAFreshCensus(benchmark::State& state) {
    Machine();
    std::string path = "C:\\QRX\\DLL\\" + UpperName(0);
    for (auto _ : state) {
        ForgetFileCensus();
        FileHandle h;
        uint16_t action;
        if (OpenFile(path.c_str(), &h, &action, 0, 0, OPEN_IF_EXISTS,
                     ACCESS_READWRITE | SHARE_DENY_NONE) == RC_OK)
            (void)CloseFile(h);
    }
}
BENCHMARK(InUseTestWithAFreshCensus)->Unit(benchmark::kMillisecond);

// Matching a pattern with many stars against a long host name: each star
// tries every place in the rest of the name, so the work must stay
// polynomial in the lengths (state.range(0) is the name's length).
void WildcardWithManyStars(benchmark::State& state) {
    std::string name(static_cast<size_t>(state.range(0)), 'A');
    for (auto _ : state)
        benchmark::DoNotOptimize(MatchesWildcard("*A*A*A*A*A*A*A*A*B", name.c_str()));
}
BENCHMARK(WildcardWithManyStars)->Arg(16)->Arg(64)->Arg(255)->Unit(benchmark::kMicrosecond);

} // namespace
