#pragma once
// Writes SYSLEVEL level files and the level tables that product files share.

#include "products/LevelData.h"
#include "products/LevelFile.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The fields of a level table; texts longer than their field fill it
// without a terminating zero.
struct LevelTableFields {
    uint16_t systemId = 0x2000;
    uint8_t edition = 0;
    uint8_t version = 0x10;
    uint8_t revision = 0;
    uint16_t updateWord = 0;
    std::string_view currentLevel{};
    std::string_view previousLevel{};
    std::string_view title{};
    std::string_view componentId{};
    uint8_t refresh = 0;
};

LevelData MakeLevelData(const LevelTableFields& fields);

struct LevelFileLayout {
    uint16_t signature = LEVEL_SIGNATURE;
    std::string tag = LEVEL_TAG;                    // written into the 9-byte tag field
    uint32_t tableOffset = sizeof(LevelFileHeader); // zero bytes fill any gap after the header
    LevelData level{};
    bool hasDirectoryList = true; // false: the file ends right after the table
    std::vector<std::string> directories{};
};

std::vector<uint8_t> BuildLevelFile(const LevelFileLayout& layout);
