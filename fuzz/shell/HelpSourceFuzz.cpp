// Feeds arbitrary text to the help source compiler. What it compiles must
// be a library that can be written and read back the same; what it refuses
// is refused with the source line.

#include "fuzz/support/FuzzMachine.h"
#include "platform/shell/HelpLibrary.h"

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Require(bool holds) {
    if (!holds)
        std::abort();
}

// "LINE: what", the line counted from 1 (0 only for an empty source).
void CheckError(const std::string& error) {
    size_t digits = 0;
    while (digits < error.size() && std::isdigit(static_cast<unsigned char>(error[digits])))
        ++digits;
    Require(digits > 0 && error.compare(digits, 2, ": ") == 0 && error.size() > digits + 2);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string source(reinterpret_cast<const char*>(data), size);
    qrx::HelpLibrary library;
    std::string error;
    if (!qrx::CompileHelpSource(source, &library, &error)) {
        CheckError(error);
        return 0;
    }
    Require(!library.panels.empty());
    for (size_t i = 1; i < library.panels.size(); ++i)
        Require(library.panels[i - 1].id < library.panels[i].id);
    std::vector<uint8_t> image;
    Require(qrx::EncodeHelpLibrary(library, &image, &error));
    qrx::HelpLibrary reread;
    Require(qrx::DecodeHelpLibrary(image, &reread, &error));
    Require(reread.title == library.title && reread.panels.size() == library.panels.size() &&
            reread.index.size() == library.index.size() && reread.usingPanel == library.usingPanel);
    for (size_t i = 0; i < library.panels.size(); ++i)
        Require(reread.panels[i].text == library.panels[i].text &&
                reread.panels[i].title == library.panels[i].title);
    return 0;
}
