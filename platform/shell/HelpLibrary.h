#pragma once
// The help library: panels of help text by id, an index, a title. The
// binary layout is written down in docs/help-library.md; the text source
// that `tendrak-helpc` compiles is described there too.
//
// Texts are code page bytes. Reading checks every count and offset against
// the file, so a damaged library is refused with a reason, never read past.

#include <cstdint>
#include <string>
#include <vector>

namespace qrx {

struct HelpPanel {
    uint16_t id = 0;
    std::string title;
    std::string text; // paragraphs separated by empty lines ("\n")
};

struct HelpIndexEntry {
    std::string text;
    uint16_t panel = 0;
};

struct HelpLibrary {
    std::string title;
    uint16_t usingPanel = 0;       // the "using help" panel; 0: the built-in text
    std::vector<HelpPanel> panels; // ascending ids, no duplicates
    std::vector<HelpIndexEntry> index;
};

// nullptr when the library has no panel with that id.
const HelpPanel* FindHelpPanel(const HelpLibrary& library, uint16_t id);

// The file image of a library. False with `error` set when the library
// cannot be stored (duplicate or zero panel ids, an index entry naming a
// missing panel, a text holding a zero byte, more than 65535 entries).
bool EncodeHelpLibrary(const HelpLibrary& library, std::vector<uint8_t>* image, std::string* error);
bool DecodeHelpLibrary(const std::vector<uint8_t>& image, HelpLibrary* library, std::string* error);

bool WriteHelpLibrary(const std::string& hostPath, const HelpLibrary& library, std::string* error);
bool ReadHelpLibrary(const std::string& hostPath, HelpLibrary* library, std::string* error);

// Compiles the text source. `error` names the source line: "LINE: what".
bool CompileHelpSource(const std::string& source, HelpLibrary* library, std::string* error);

} // namespace qrx
