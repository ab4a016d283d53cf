// Feeds arbitrary bytes to the response file reader. The reader's fatal
// reports are swallowed so that it stops and the next input runs.

#include "control/ServiceState.h"
#include "fuzz/support/FuzzMachine.h"
#include "response/ResponseFile.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    UseFuzzMachine();
    ResetServiceState();
    std::strcpy(serviceState.responsePath, "C:\\FUZZ.RSP");
    ResponseInput input;
    OpenResponseMemory(&input, data, static_cast<uint32_t>(size));
    ReadResponseInput(&input);
    // What the reader stored must be sound texts of their fields.
    if (strnlen(serviceState.logPath, sizeof serviceState.logPath) == sizeof serviceState.logPath ||
        strnlen(serviceState.sourcePath, sizeof serviceState.sourcePath) ==
            sizeof serviceState.sourcePath ||
        strnlen(serviceState.packageLabel.name, sizeof serviceState.packageLabel.name) ==
            sizeof serviceState.packageLabel.name)
        std::abort();
    ReleasePoolAfterInput();
    return 0;
}
