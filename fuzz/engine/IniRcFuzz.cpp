// Feeds arbitrary bytes to the colour check as the installed "INI.RC".

#include "engine/Colours.h"
#include "fuzz/support/FuzzMachine.h"
#include "products/PackageFile.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* PATH = "C:\\QRX\\INI.RC";

bool Allows(const char* name) {
    PackageFile file{};
    std::strncpy(file.entry.name, name, sizeof file.entry.name);
    return ColoursAllowUpdate(&file, PATH);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    UseFuzzMachine();
    WriteFuzzFile("QRX/INI.RC", data, size);
    // A name without a full stop never names a scheme.
    if (Allows("OCEAN"))
        std::abort();
    Allows("OCEAN.RC");
    Allows(".RC");

    // Whatever comes before it, a colour line on a line of its own is
    // read, unless a Ctrl-Z has ended the file.
    std::string text(reinterpret_cast<const char*>(data), size);
    if (text.find('\x1A') == std::string::npos) {
        text += "\nWX_Colors Display OCEAN\n";
        WriteFuzzFile("QRX/INI.RC", reinterpret_cast<const uint8_t*>(text.data()), text.size());
        if (!Allows("OCEAN.RC"))
            std::abort();
    }
    ReleasePoolAfterInput();
    return 0;
}
