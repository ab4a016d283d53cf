// Feeds arbitrary bytes to the firmware-extension list update as the list
// "QUBEX.SYS", for a name it may or may not hold.

#include "engine/FirmwareList.h"
#include "fuzz/support/FuzzMachine.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

constexpr const char* NAME = "NEWFW.SYS";

std::string HostFile(const std::string& relative) {
    std::ifstream in(FuzzHostPath(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The list's lines as the list reader sees them (CR dropped, the list
// ends at a Ctrl-Z), one of which equals the name without case.
bool Holds(const std::string& list) {
    std::string line;
    auto equal = [&] {
        if (line.size() != std::strlen(NAME))
            return false;
        for (size_t i = 0; i < line.size(); ++i)
            if (Upper(line[i]) != NAME[i])
                return false;
        return true;
    };
    for (char c : list) {
        if (c == '\n') {
            if (equal())
                return true;
            line.clear();
        } else if (c != '\r') {
            line += c;
        }
    }
    return equal();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    UseFuzzMachine();
    std::filesystem::remove(FuzzHostPath("FW/KVT$QUBX.NEW"));
    WriteFuzzFile("FW/QUBEX.SYS", data, size);
    std::string before(reinterpret_cast<const char*>(data), size);
    std::string kept = before.substr(0, before.find('\x1A'));

    if (AddToFirmwareList("C:\\FW\\NEWFW.SYS", 0) != 0)
        std::abort();
    std::string after = HostFile("FW/QUBEX.SYS");
    if (Holds(kept) ? after != before : after != kept + NAME + "\r\n")
        std::abort();
    if (std::filesystem::exists(FuzzHostPath("FW/KVT$QUBX.NEW")))
        std::abort();
    // Once entered on a line of its own, the name is not entered again.
    if (!Holds(kept) && (kept.empty() || kept.back() == '\n')) {
        if (AddToFirmwareList("C:\\FW\\NEWFW.SYS", 0) != 0 || HostFile("FW/QUBEX.SYS") != after)
            std::abort();
    }
    ReleasePoolAfterInput();
    return 0;
}
