// Feeds arbitrary text to the package builder's level-description reader:
// the bytes up to the first zero are the description, each zero-ended
// piece after it one option "key=value" laid over it.

#include "tools/mkpkg/LevelDescription.h"
#include "tools/mkpkg/LevelFileWriter.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void Require(bool holds) {
    if (!holds)
        std::abort();
}

// One line: "FILE:LINE: KEY: what" for the description, "--KEY: what" for
// an option.
void CheckError(const std::string& file, const std::string& error) {
    Require(!error.empty() && error.find('\n') == std::string::npos);
    if (error.rfind("--", 0) == 0) {
        Require(error.find(": ") != std::string::npos);
        return;
    }
    Require(error.compare(0, file.size() + 1, file + ":") == 0);
    size_t at = file.size() + 1;
    size_t digits = 0;
    while (at + digits < error.size() &&
           std::isdigit(static_cast<unsigned char>(error[at + digits])))
        ++digits;
    Require(digits > 0 && error.compare(at + digits, 2, ": ") == 0);
    size_t key = at + digits + 2;
    size_t colon = error.find(": ", key);
    Require(colon != std::string::npos && colon > key);
}

// What the writer takes for granted, and the file it writes: the table
// behind the header, the texts in their fields (the title with its zero),
// the directory list behind the table, each text with its zero and one
// more zero at the end.
void CheckDescription(const LevelDescription& d) {
    const LevelTableFields& l = d.level;
    Require(l.currentLevel.size() == 8 && l.previousLevel.size() == 8);
    Require(l.title.size() <= 79 && l.componentId.size() <= 9);
    Require(l.revision <= 9 && l.refresh <= 9);
    LevelFileLayout layout;
    layout.level = l;
    layout.directories = d.directories;
    std::vector<uint8_t> bytes = BuildLevelFile(layout);
    size_t list = 37 + 128;
    Require(bytes.size() >= list + 1 && bytes.size() - list <= 0xFFFF);
    Require(std::memcmp(bytes.data() + 37 + 7, l.currentLevel.data(), 8) == 0);
    Require(bytes[37 + 23 + l.title.size()] == 0);
    size_t at = list;
    for (const std::string& text : d.directories) {
        Require(!text.empty() && text.size() <= 259);
        Require(std::memcmp(bytes.data() + at, text.data(), text.size()) == 0);
        at += text.size();
        Require(bytes[at++] == 0);
    }
    Require(at + 1 == bytes.size() && bytes[at] == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string file = "/machine/level.toml";
    std::string input(reinterpret_cast<const char*>(data), size);
    size_t end = input.find('\0');
    std::string text = input.substr(0, end);
    std::vector<LevelOption> options;
    while (end != std::string::npos) {
        size_t next = input.find('\0', end + 1);
        std::string piece =
            input.substr(end + 1, next == std::string::npos ? next : next - end - 1);
        size_t equals = piece.find('=');
        options.emplace_back(piece.substr(0, equals),
                             equals == std::string::npos ? "" : piece.substr(equals + 1));
        end = next;
    }
    // The description's text alone names a file; an empty one stands for
    // options alone, as on the command line without DESCRIPTION.
    std::string named = text.empty() ? "" : file;
    LevelDescription description;
    std::string error;
    if (ReadLevelDescription(text, named, options, &description, &error))
        CheckDescription(description);
    else
        CheckError(file, error);
    return 0;
}
