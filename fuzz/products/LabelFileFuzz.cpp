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
    DiskLabel before = label;
    uint16_t rc = ReadDiskLabel(&label);
    if (rc == LABEL_INVALID) {
        // A refused medium leaves the package's label as it was.
        if (std::memcmp(&label, &before, sizeof label) != 0)
            std::abort();
        ReleasePoolAfterInput();
        return 0;
    }
    // The run asks for the diskettes from the first to the last.
    if (rc == 0 && !(label.firstDiskette >= 1 && label.firstDiskette <= label.disketteNumber &&
                     label.disketteNumber <= label.lastDiskette))
        std::abort();
    // The name is read by the prompts as a zero-terminated text.
    if (strnlen(label.name, sizeof label.name) == sizeof label.name)
        std::abort();
    ReleasePoolAfterInput();
    return 0;
}
