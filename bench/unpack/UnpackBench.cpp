// The unpack tool as the service run uses it: one request's round trip
// through the pipes for a small file (what a run of many files pays per
// file), a large file expanded through the tool, and the reader alone.

#include "base/ServiceState.h"
#include "engine/UnpackTool.h"
#include "tests/support/MachineFixture.h"
#include "tools/unpack/PackedReader.h"
#include "tools/unpack/PackedWriter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// 16 MiB, the unpacked size.
constexpr size_t LARGE = 16u << 20;

// Makes the same bytes on each call, so runs stay comparable. The shift binds before the mask,
// which keeps values in 0 to 63: i = 1 gives 324027 & 63 = 59.
std::vector<uint8_t> Content(size_t size) {
    std::vector<uint8_t> content(size);
    for (size_t i = 0; i < size; ++i)
        content[i] = static_cast<uint8_t>((i * 2654435761u) >> 13 & 0x3F); // deflates to about half
    return content;
}

PackedFileFields Fields(const char* name) {
    PackedFileFields fields;
    fields.storedPath = name;
    return fields;
}

// Built on the first call and then shared. The benchmarks that use the tool call this before
// StartUnpackTool, because it also sets the tool's path.
MachineFixture& Machine() {
    static std::unique_ptr<MachineFixture> m;
    if (!m) {
        m = std::make_unique<MachineFixture>();
        m->Drive('C').Drive('D');
        m->File("D:\\FIX\\SMALL.DL_", BuildPackedFile(Fields("SMALL.DLL"), Content(20000)));
        m->File("D:\\FIX\\LARGE.DL_", BuildPackedFile(Fields("LARGE.DLL"), Content(LARGE)));
        m->Folder("C:\\QRX\\DLL");
        m->Toml(std::string("[programs]\n'UNPACK.EXE' = '") + TENDRAK_UNPACK_PROGRAM + "'\n");
        m->Load();
        // Must match the key under [programs] above, which maps this name to the real program on
        // the host.
        std::strcpy(serviceState.unpackToolPath, "UNPACK.EXE");
    }
    return *m;
}

void RoundTripSmallFile(benchmark::State& state) {
    Machine();
    if (StartUnpackTool() != 0) {
        state.SkipWithError("the unpack tool did not start");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(UnpackFile("D:\\FIX\\SMALL.DL_", "C:\\QRX\\DLL", nullptr));
    StopUnpackTool();
}
BENCHMARK(RoundTripSmallFile)->Unit(benchmark::kMicrosecond)->UseRealTime();

void ExpandLargeFileThroughTheTool(benchmark::State& state) {
    Machine();
    if (StartUnpackTool() != 0) {
        state.SkipWithError("the unpack tool did not start");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(UnpackFile("D:\\FIX\\LARGE.DL_", "C:\\QRX\\DLL", nullptr));
    StopUnpackTool();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * LARGE));
}
BENCHMARK(ExpandLargeFileThroughTheTool)->Unit(benchmark::kMillisecond)->UseRealTime();

// A read position in a borrowed vector; at must not pass the vector's size, or the subtraction in
// ReadMemory would wrap.
struct Memory {
    const std::vector<uint8_t>* file;
    size_t at;
};

// Gives fewer bytes than asked near the end and 0 at the end, still answering 0.
uint16_t ReadMemory(void* context, uint8_t* buffer, uint32_t count, uint32_t* done) {
    Memory* m = static_cast<Memory*>(context);
    size_t n = std::min<size_t>(count, m->file->size() - m->at);
    std::memcpy(buffer, m->file->data() + m->at, n);
    m->at += n;
    *done = static_cast<uint32_t>(n);
    return 0;
}

// Drops the output so that no writing is timed.
uint16_t Discard(void*, const uint8_t*, uint32_t) {
    return 0;
}

void ExpandLargeFileInMemory(benchmark::State& state) {
    static const std::vector<uint8_t> file = BuildPackedFile(Fields("LARGE.DLL"), Content(LARGE));
    for (auto _ : state) {
        PackedHeader header;
        PackedFault fault;
        if (ReadPackedHeader(file.data(), PACKED_HEADER_MAX, &header, &fault) != 0) {
            state.SkipWithError("the packed header was refused");
            break;
        }
        Memory m{&file, header.dataOffset};
        benchmark::DoNotOptimize(ExpandPackedData(header, PackedSource{&m, ReadMemory},
                                                  PackedSink{nullptr, Discard}, &fault));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * LARGE));
}
BENCHMARK(ExpandLargeFileInMemory)->Unit(benchmark::kMillisecond);

} // namespace
