// The text source of a picture; its syntax is in docs/pictures.md.

#include "tools/pictc/PictureSource.h"

#include <array>
#include <cstdlib>
#include <set>
#include <sstream>

namespace {

std::string At(int line, const std::string& what) {
    return std::to_string(line) + ": " + what;
}

// The words of a directive line after its ":name".
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    // Extraction skips any run of whitespace, so a blank line gives no words at all;
    // IsBlankOrComment relies on that.
    std::istringstream in(line);
    std::string word;
    while (in >> word)
        words.push_back(word);
    return words;
}

// A decimal number from `low` to `high`, nothing else in the word.
bool ParseNumber(const std::string& word, long low, long high, long* value) {
    // Digits only, because strtol would also take a sign, leading blanks or trailing text; at most
    // six, so the value fits a long. "000012" passes as 12.
    if (word.empty() || word.size() > 6 ||
        word.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *value = std::strtol(word.c_str(), nullptr, 10);
    return *value >= low && *value <= high;
}

// "RRGGBB" (six hex digits) or "none" for a clear pel.
bool ParseColour(const std::string& word, uint32_t* colour) {
    // Six hex digits reach 0x00FFFFFF at most, so a written colour can never equal PICTURE_CLEAR;
    // only "none" yields it.
    if (word == "none") {
        *colour = PICTURE_CLEAR;
        return true;
    }
    if (word.size() != 6 || word.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
    *colour = uint32_t(std::strtoul(word.c_str(), nullptr, 16));
    return true;
}

// Blanks may stand before ":comment", while the other directives need their colon at the very
// start of the line (see ParsePictureSource).
bool IsBlankOrComment(const std::string& line) {
    std::vector<std::string> words = Words(line);
    return words.empty() || words[0] == ":comment";
}

// What the header (every line up to ":rows") has said so far.
struct Header {
    // The two flags refuse a repeated directive and tell ":rows" whether the header is complete.
    bool haveKind = false;
    bool haveSize = false;
    // Both arrays are indexed by character code. The separate flag is needed because 0 in the
    // palette is a real colour, black.
    std::array<bool, 256> defined{};
    std::array<uint32_t, 256> palette{};
};

// Takes one header line into `header` and `picture`. The caller has ruled out blank lines, so
// words[0] exists.
bool ParseDirective(const std::string& line, int number, Header* header, Picture* picture,
                    std::string* error) {
    std::vector<std::string> words = Words(line);
    const std::string& name = words[0];
    if (name == ":bitmap" || name == ":pointer") {
        long id = 0;
        if (header->haveKind) {
            *error = At(number, "a second :bitmap or :pointer");
            return false;
        }
        if (words.size() != 2 || !ParseNumber(words[1], 1, 0xFFFF, &id)) {
            *error = At(number, name + " needs one id from 1 to 65535");
            return false;
        }
        picture->kind = name == ":bitmap" ? PictureKind::Bitmap : PictureKind::Pointer;
        picture->id = uint16_t(id);
        header->haveKind = true;
    } else if (name == ":size") {
        long width = 0, height = 0;
        if (header->haveSize) {
            *error = At(number, "a second :size");
            return false;
        }
        if (words.size() != 3 || !ParseNumber(words[1], 1, PICTURE_MAX_SIDE, &width) ||
            !ParseNumber(words[2], 1, PICTURE_MAX_SIDE, &height)) {
            *error = At(number, ":size needs a width and a height from 1 to " +
                                    std::to_string(PICTURE_MAX_SIDE));
            return false;
        }
        picture->width = int32_t(width);
        picture->height = int32_t(height);
        header->haveSize = true;
    } else if (name == ":colour") {
        uint32_t colour = 0;
        if (words.size() != 3 || words[1].size() != 1 || !ParseColour(words[2], &colour)) {
            *error = At(number, ":colour needs one character and RRGGBB or none");
            return false;
        }
        unsigned char c = static_cast<unsigned char>(words[1][0]);
        // Keeps out control characters, DEL and single bytes above it. A UTF-8 character of
        // several bytes has already failed the size test above.
        if (c <= ' ' || c >= 0x7F) {
            *error = At(number, "a palette character is a visible ASCII character");
            return false;
        }
        if (header->defined[c]) {
            *error = At(number, std::string("colour '") + char(c) + "' is defined twice");
            return false;
        }
        header->defined[c] = true;
        header->palette[c] = colour;
    } else {
        *error = At(number, "unknown directive " + name);
        return false;
    }
    return true;
}

// Reads the line as raw characters, not words, so a blank counts towards the width and is then
// refused as undefined. The pels are appended, so rows must be passed from the top down.
bool ParseRow(const std::string& line, int number, const Header& header, Picture* picture,
              std::string* error) {
    if (int32_t(line.size()) != picture->width) {
        *error = At(number, "a row holds " + std::to_string(line.size()) + " pels, not " +
                                std::to_string(picture->width));
        return false;
    }
    for (char ch : line) {
        // Without the unsigned type, a byte from 0x80 up would be a negative index where char is
        // signed; this way it finds an undefined entry and is refused.
        unsigned char c = static_cast<unsigned char>(ch);
        if (!header.defined[c]) {
            *error = At(number, std::string("'") + ch + "' is not in the palette");
            return false;
        }
        picture->pixels.push_back(header.palette[c]);
    }
    return true;
}

} // namespace

// Walks the lines in two phases, the header up to ":rows" and then exactly `height` rows.
// Everything is gathered in `result`, so `*picture` stays untouched when the source is refused.
bool ParsePictureSource(const std::string& source, Picture* picture, std::string* error) {
    Picture result;
    Header header;
    bool inRows = false;
    int32_t rows = 0;
    std::istringstream in(source);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // While rows are due, every line is taken as a row, before the test for blanks and
        // comments. A blank line between rows is therefore refused for its width, and in a picture
        // 8 pels wide ":comment" itself would be read as pels.
        if (inRows && rows < result.height) {
            if (!ParseRow(line, number, header, &result, error))
                return false;
            ++rows;
            continue;
        }
        if (IsBlankOrComment(line))
            continue;
        // Behind the last row only blank lines and comments may follow.
        if (inRows) {
            *error = At(number, "more rows than :size says");
            return false;
        }
        if (line[0] != ':') {
            *error = At(number, "text before :rows");
            return false;
        }
        // The header's directives may come in any order, but none can follow ":rows", so the
        // palette is final before the first row is looked up.
        if (Words(line)[0] == ":rows") {
            if (!header.haveKind || !header.haveSize || Words(line).size() != 1) {
                *error = At(number, ":rows comes alone, after :bitmap or :pointer and :size");
                return false;
            }
            inRows = true;
            continue;
        }
        if (!ParseDirective(line, number, &header, &result, error))
            return false;
    }
    // Here `number` is the last line read, or 0 for an empty source. Rows cannot exceed the
    // height, since the loop counts them only while some are due.
    if (!inRows || rows < result.height) {
        *error = At(number, inRows ? "fewer rows than :size says" : "the source has no :rows");
        return false;
    }
    *picture = std::move(result);
    return true;
}

// The set drops duplicates: a picture of red, red, clear and blue pels counts 2.
int32_t CountPictureColours(const Picture& picture) {
    std::set<uint32_t> colours;
    for (uint32_t pel : picture.pixels)
        if (pel != PICTURE_CLEAR)
            colours.insert(pel);
    return int32_t(colours.size());
}
