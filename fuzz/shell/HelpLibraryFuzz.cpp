// Feeds arbitrary bytes to the help library reader. A library it accepts
// must be one that can be written again and reads back the same.

#include "fuzz/support/FuzzMachine.h"
#include "platform/shell/HelpLibrary.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Require(bool holds) {
    if (!holds)
        std::abort();
}

bool SameLibrary(const qrx::HelpLibrary& a, const qrx::HelpLibrary& b) {
    if (a.title != b.title || a.usingPanel != b.usingPanel || a.panels.size() != b.panels.size() ||
        a.index.size() != b.index.size())
        return false;
    for (size_t i = 0; i < a.panels.size(); ++i)
        if (a.panels[i].id != b.panels[i].id || a.panels[i].title != b.panels[i].title ||
            a.panels[i].text != b.panels[i].text)
            return false;
    for (size_t i = 0; i < a.index.size(); ++i)
        if (a.index[i].text != b.index[i].text || a.index[i].panel != b.index[i].panel)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> image(data, data + size);
    qrx::HelpLibrary library;
    std::string error;
    if (!qrx::DecodeHelpLibrary(image, &library, &error)) {
        Require(!error.empty());
        return 0;
    }
    // Every panel the index or the using-help entry names can be shown.
    for (const qrx::HelpIndexEntry& entry : library.index)
        Require(qrx::FindHelpPanel(library, entry.panel) != nullptr);
    if (library.usingPanel != 0)
        Require(qrx::FindHelpPanel(library, library.usingPanel) != nullptr);
    for (const qrx::HelpPanel& panel : library.panels)
        Require(qrx::FindHelpPanel(library, panel.id) == &panel);

    std::vector<uint8_t> again;
    Require(qrx::EncodeHelpLibrary(library, &again, &error));
    qrx::HelpLibrary reread;
    Require(qrx::DecodeHelpLibrary(again, &reread, &error));
    Require(SameLibrary(library, reread));
    return 0;
}
