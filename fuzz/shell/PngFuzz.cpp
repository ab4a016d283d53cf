// Feeds arbitrary bytes as a host PNG file to the reader behind a bitmap
// resource that names one (`ReadPng`): the only pictures read at run time,
// the compiled artwork being pixel tables built into the tool.

#include "fuzz/support/FuzzMachine.h"
#include "platform/shell/Paint.h"
#include "platform/shell/Shell.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// What the reader allows is 16384 pels a side; inputs whose header asks
// for more than this many pels are passed over, so that a run stays within
// the fuzzer's memory limit.
constexpr uint64_t MOST_PELS = uint64_t(1) << 22;

uint32_t BigEndianAt(const uint8_t* data, size_t at) {
    return uint32_t(data[at]) << 24 | uint32_t(data[at + 1]) << 16 | uint32_t(data[at + 2]) << 8 |
           data[at + 3];
}

void Require(bool holds) {
    if (!holds)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    UseFuzzMachine();
    // The first chunk's width and height (when it is where IHDR would be).
    if (size >= 24 && uint64_t(BigEndianAt(data, 16)) * BigEndianAt(data, 20) > MOST_PELS)
        return 0;
    WriteFuzzFile("PICTURE.PNG", data, size);
    const std::string path = FuzzHostPath("PICTURE.PNG");

    int32_t width = -1, height = -1;
    std::vector<uint32_t> pixels;
    std::string error;
    if (!qrx::ReadPng(path, &width, &height, &pixels, &error)) {
        Require(!error.empty());
        return 0;
    }
    // An accepted picture has its size's pels, each a colour or clear.
    Require(width > 0 && height > 0 && width <= 16384 && height <= 16384);
    Require(pixels.size() == size_t(width) * size_t(height));
    for (uint32_t pel : pixels)
        Require(pel == qrx::TRANSPARENT_PIXEL || pel <= 0xFFFFFF);

    // Written again (as RGB, a clear pel black) and read back, it is the
    // same picture.
    std::vector<uint32_t> opaque = pixels;
    for (uint32_t& pel : opaque)
        pel &= 0xFFFFFF;
    const std::string again = FuzzHostPath("AGAIN.PNG");
    Require(qrx::WritePng(again, width, height, pixels, &error));
    int32_t width2 = 0, height2 = 0;
    std::vector<uint32_t> pixels2;
    Require(qrx::ReadPng(again, &width2, &height2, &pixels2, &error));
    Require(width2 == width && height2 == height && pixels2 == opaque);
    return 0;
}
