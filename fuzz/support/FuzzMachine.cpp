/*
 * Gives a fuzz target a temporary host folder that serves as drive C, and replays input files
 * through the target linked in. UseFuzzMachine has to run before FuzzHostPath or WriteFuzzFile,
 * since both build on the folder name it keeps in machineRoot. All inputs of a replay share one
 * process, so the folder's files last from one input to the next, and a check that aborts ends the
 * whole run.
 */
#include "fuzz/support/FuzzMachine.h"

#include "base/MemoryPool.h"
#include "base/PersonPort.h"
#include "drives/DirectoryNode.h"
#include "platform/kernel/Machine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// Empty until the folder exists, which is how UseFuzzMachine tells its first call from later ones.
std::string machineRoot;

uint16_t IgnoreReport(uint16_t, uint16_t textId, uint16_t, const MessageArgument* arguments,
                      uint16_t argumentCount, uint16_t, uint32_t) {
    // Format it all the same: the arguments must be sound texts.
    char text[260];
    LoadMessage(textId, sizeof text, text, arguments, argumentCount);
    return 0;
}

void RemoveMachine() {
    // With an error code, remove_all reports a failure there instead of throwing while the process
    // exits.
    std::error_code ignored;
    std::filesystem::remove_all(machineRoot, ignored);
}

bool ReplayFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot be read\n", path.c_str());
        return false;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    // The result is not looked at: a failed check shows itself by aborting.
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    return true;
}

} // namespace

void UseFuzzMachine() {
    if (!machineRoot.empty())
        return;
    std::string root = (std::filesystem::temp_directory_path() / "tendrak-fuzz-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so root holds the real folder name afterwards.
    if (!mkdtemp(root.data()))
        std::abort();
    machineRoot = root;
    // Runs at a normal exit only; after an abort the folder stays on the host.
    std::atexit(RemoveMachine);
    // A folder for the ":SERVICE" lines of response files to find, and the
    // directories that the seeds' directory texts name.
    for (const char* folder : {"FIX", "QRX/DLL", "QRX/INSTALL", "APPS"})
        std::filesystem::create_directories(root + "/" + folder);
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
    // Static, so the address handed over stays valid after this function returns.
    static constexpr PersonPort reportsOnly = {.reportError = IgnoreReport};
    ConnectPersonPort(&reportsOnly);
}

std::string FuzzHostPath(const std::string& relative) {
    return machineRoot + "/" + relative;
}

void WriteFuzzFile(const std::string& relative, const uint8_t* data, size_t size) {
    std::filesystem::path path = FuzzHostPath(relative);
    std::filesystem::create_directories(path.parent_path());
    // Removed first: the last input may have left it read-only.
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// A path may have at most 259 characters, leaving room for the terminator in 260 bytes; an empty
// list passes.
void CheckDirectoryTexts(const DirectoryNode* list) {
    for (const DirectoryNode* node = list; node; node = node->next)
        if (node->path == nullptr || std::strlen(node->path) >= 260)
            std::abort();
}

void ReleasePoolAfterInput() {
    uint16_t segments = PoolSegmentCount();
    std::vector<void*> probes;
    for (uint16_t i = 0; i < segments; ++i)
        probes.push_back(PoolAlloc(POOL_LARGEST_REQUEST));
    // With 2 segments, 2 largest requests are made. If a leftover block keeps one from fitting,
    // the pool grows to 3 segments and the counts differ.
    if (PoolSegmentCount() != segments) {
        std::fprintf(stderr, "a pool block was not given back\n");
        std::abort();
    }
    for (void* probe : probes)
        PoolFree(probe);
    PoolReleaseAll();
}

int ReplayFuzzInputs(int argc, char** argv) {
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        std::filesystem::path named = argv[i];
        if (!std::filesystem::is_directory(named)) {
            // Or-ing keeps an earlier failure while the remaining arguments still run.
            status |= ReplayFile(named) ? 0 : 1;
            continue;
        }
        // In name order, so that a failing run is repeated exactly.
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(named))
            if (entry.is_regular_file())
                files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        if (files.empty()) {
            std::fprintf(stderr, "%s: no inputs\n", argv[i]);
            status = 1;
        }
        for (const auto& file : files)
            status |= ReplayFile(file) ? 0 : 1;
    }
    PoolReleaseAll();
    return status;
}
