// Feeds arbitrary bytes to the response file reader. The reader's fatal
// reports are swallowed so that it stops and the next input runs.

#include "control/ErrorReport.h"
#include "control/MemoryPool.h"
#include "control/ServiceState.h"
#include "platform/kernel/Machine.h"
#include "response/ResponseFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

uint16_t IgnoreReport(uint16_t, uint16_t textId, uint16_t, const MessageArgument* arguments,
                      uint16_t argumentCount, uint16_t, uint32_t) {
    // Format it all the same: the arguments must be sound texts.
    char text[260];
    LoadMessage(textId, sizeof text, text, arguments, argumentCount);
    return 0;
}

std::string machineRoot;

void RemoveMachine() {
    std::error_code ignored;
    std::filesystem::remove_all(machineRoot, ignored);
}

// A machine with one fixed drive C holding the folder C:\FIX, so that
// ":SERVICE" lines can both succeed and fail.
void SetUpMachineOnce() {
    static bool done = false;
    if (done)
        return;
    done = true;
    std::string root = (std::filesystem::temp_directory_path() / "tendrak-fuzz-XXXXXX").string();
    if (!mkdtemp(root.data()))
        std::abort();
    machineRoot = root;
    std::atexit(RemoveMachine);
    std::filesystem::create_directories(root + "/FIX");
    qrx::MachineDescription machine;
    machine.file = root + "/machine.toml";
    machine.boot = 'C';
    qrx::DriveDescription drive;
    drive.letter = 'C';
    drive.kind = qrx::DriveKind::Fixed;
    drive.hostPath = root;
    drive.fs = "QVFS";
    machine.drives['C'] = drive;
    qrx::UseMachine(machine);
    SetReportErrorHook(IgnoreReport);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetUpMachineOnce();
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
    return 0;
}

#ifdef TENDRAK_FUZZ_REPLAY
int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "%s: cannot be read\n", argv[i]);
            return 1;
        }
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    PoolReleaseAll();
    return 0;
}
#endif
