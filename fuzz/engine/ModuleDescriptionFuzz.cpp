// Feeds arbitrary bytes to the module description reader as an installed
// file, then runs the checks that read it.

#include "engine/Adapters.h"
#include "engine/ModuleDescription.h"
#include "engine/VersionStamp.h"
#include "fuzz/support/FuzzMachine.h"
#include "products/PackageFile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* PATH = "C:\\QRX\\DLL\\FUZZ.DLL";
constexpr uint8_t GUARD = 0xA5;
constexpr size_t GUARD_SIZE = 64;

// A description read is a length byte of the file and the bytes behind it
// (up to a zero among them), all inside the file.
bool LiesInFile(const char* text, const uint8_t* data, size_t size) {
    size_t length = std::strlen(text);
    for (size_t at = 0; at + 1 + length <= size; ++at)
        if (data[at] >= length && at + 1 + data[at] <= size &&
            std::memcmp(data + at + 1, text, length) == 0 &&
            (length == data[at] || data[at + 1 + length] == 0))
            return true;
    return false;
}

PackageFile Entry(const char* name) {
    PackageFile file{};
    std::memcpy(file.entry.name, name, std::min(std::strlen(name), sizeof file.entry.name));
    std::memcpy(file.entry.alternateName, "BASALT",
                std::min(std::strlen("BASALT"), sizeof file.entry.alternateName));
    std::memcpy(file.entry.stamp, "QRX:6.415",
                std::min(std::strlen("QRX:6.415"), sizeof file.entry.stamp));
    return file;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    UseFuzzMachine();
    WriteFuzzFile("QRX/DLL/FUZZ.DLL", data, size);

    char out[MODULE_DESCRIPTION_SIZE + GUARD_SIZE];
    std::memset(out, GUARD, sizeof out);
    uint16_t rc = ReadModuleDescription(out, PATH);
    for (size_t i = MODULE_DESCRIPTION_SIZE; i < sizeof out; ++i)
        if (static_cast<uint8_t>(out[i]) != GUARD)
            std::abort();
    if (rc != 0 && out[0] != '\0')
        std::abort();
    if (rc == 0 && (strnlen(out, MODULE_DESCRIPTION_SIZE) == MODULE_DESCRIPTION_SIZE ||
                    !LiesInFile(out, data, size)))
        std::abort();

    PackageFile driver = Entry(DISPLAY_ADAPTERS[0].driver);
    // Without a description there is no stamp to refuse and no adapter to match.
    if (!StampAllowsUpdate(driver.entry.stamp, PATH) && rc != 0)
        std::abort();
    if (AdapterMatches(&driver, PATH) && rc != 0)
        std::abort();
    if (DescriptionMatches(driver.entry.alternateName, PATH) && rc != 0)
        std::abort();
    ReleasePoolAfterInput();
    return 0;
}
