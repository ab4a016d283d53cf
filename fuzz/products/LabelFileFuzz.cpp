// Feeds arbitrary bytes to the label reader as the package's "KVT$DISK".

#include "base/ServiceState.h"
#include "fuzz/support/FuzzMachine.h"
#include "products/LabelFile.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    UseFuzzMachine();
    ResetServiceState();
    std::strcpy(serviceState.sourcePath, "C:\\");
    WriteFuzzFile("KVT$DISK", data, size);

    DiskLabel label;
    std::memset(&label, 0x55, sizeof label); // no zero to lean on
    ReadDiskLabel(&label);
    // The name is read by the prompts as a zero-terminated text.
    if (strnlen(label.name, sizeof label.name) == sizeof label.name)
        std::abort();
    ReleasePoolAfterInput();
    return 0;
}
