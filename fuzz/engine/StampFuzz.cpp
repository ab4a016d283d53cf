// Feeds arbitrary text to the stamp parser, and its first bytes to the
// stamp check as a package entry's stamp field.

#include "base/MemoryPool.h"
#include "engine/VersionStamp.h"
#include "fuzz/support/FuzzMachine.h"
#include "products/PackageFile.h"
#include "tools/mkpkg/ModuleFileWriter.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* INSTALLED = "C:\\QRX\\DLL\\STAMPED.DLL";

void Parse(const std::string& text, bool* ok, uint32_t* level, uint32_t* sublevel,
           std::string* vendor) {
    std::vector<char> copy(text.begin(), text.end());
    copy.push_back('\0');
    char* parsed = nullptr;
    *ok = ParseStamp(copy.data(), level, sublevel, &parsed);
    if (!*ok) {
        if (*level != 0 || *sublevel != 0 || parsed)
            std::abort();
        return;
    }
    if (!parsed || std::strlen(parsed) > text.size())
        std::abort();
    *vendor = parsed;
    PoolFree(parsed);
}

void InstallStampedModule() {
    static bool done = false;
    if (done)
        return;
    done = true;
    std::vector<uint8_t> module = BuildLoadModule({.description = "Driver @#QRX:6.415#@"});
    WriteFuzzFile("QRX/DLL/STAMPED.DLL", module.data(), module.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    UseFuzzMachine();
    InstallStampedModule();
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.c_str(); // a text ends at its zero

    bool ok = false;
    uint32_t level = 0;
    uint32_t sublevel = 0;
    std::string vendor;
    Parse(text, &ok, &level, &sublevel, &vendor);
    if (ok) {
        // What was parsed, written again as a stamp, parses the same.
        std::string again =
            "@#" + vendor + ":" + std::to_string(level) + "." + std::to_string(sublevel) + "#@";
        bool okAgain = false;
        uint32_t levelAgain = 0;
        uint32_t sublevelAgain = 0;
        std::string vendorAgain;
        Parse(again, &okAgain, &levelAgain, &sublevelAgain, &vendorAgain);
        if (!okAgain || levelAgain != level || sublevelAgain != sublevel || vendorAgain != vendor)
            std::abort();
    }

    // A stamp field is 13 bytes, full or ended by a zero.
    char field[FILE_STAMP_WIDTH];
    std::memset(field, 0, sizeof field);
    std::memcpy(field, data, size < sizeof field ? size : sizeof field);
    StampAllowsUpdate(field, INSTALLED);
    ReleasePoolAfterInput();
    return 0;
}
