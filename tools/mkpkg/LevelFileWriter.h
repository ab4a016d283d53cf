#pragma once
// Writes SYSLEVEL level files and the level tables that product files share,
// every field at its offset in the format (tools/mkpkg/ByteLayouts.h).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The fields of a level table; texts longer than their field fill it
// without a terminating zero.
struct LevelTableFields {
    uint16_t systemId = 0x2000;
    uint8_t edition = 0;
    uint8_t version = 0x10;
    uint8_t revision = 0;
    uint16_t updateWord = 0;
    std::string currentLevel{};
    std::string previousLevel{};
    std::string title{};
    std::string componentId{};
    uint8_t refresh = 0;
    uint8_t unreadFill = 0; // the last 15 bytes, which the tool does not read
};

// Puts the 128-byte table at `offset`.
void PutLevelTable(std::vector<uint8_t>* out, size_t offset, const LevelTableFields& fields);

struct LevelFileLayout {
    uint16_t signature = 0xFFFF;
    std::string tag = "SYSLEVEL"; // written into the 9-byte tag field
    uint32_t tableOffset = 37;    // the end of the header by default
    LevelTableFields level{};
    bool hasDirectoryList = true; // false: the file ends right after the table
    std::vector<std::string> directories{};
    uint8_t fill = 0; // the header's unread bytes and any gap before the table
};

// The header is put last, so that it checks even when the table offset
// points into it.
std::vector<uint8_t> BuildLevelFile(const LevelFileLayout& layout);
