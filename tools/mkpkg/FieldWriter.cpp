/*
 * Fills fixed-width text fields and writes lists of zero-ended texts.
 */
#include "tools/mkpkg/FieldWriter.h"

#include <cstring>

void SetField(char* field, size_t width, std::string_view text) {
    size_t length = text.size() < width ? text.size() : width;
    std::memset(field, 0, width);
    if (length > 0)
        std::memcpy(field, text.data(), length);
}

// An empty text among them would read as the list's end; no texts at all give a single zero.
void AppendDirectoryList(std::vector<uint8_t>* out, const std::vector<std::string>& texts) {
    for (const std::string& text : texts) {
        out->insert(out->end(), text.begin(), text.end());
        out->push_back(0);
    }
    out->push_back(0);
}
