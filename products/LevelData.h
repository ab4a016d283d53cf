#pragma once
// The 128-byte level table, the same layout in SYSLEVEL files and in the
// package's product files. Multi-byte numbers are little-endian on disk.
//
// The text fields need not end with a zero inside their width: read them
// through products/FieldText.h, never with the plain string functions.

#include <cstdint>

#pragma pack(push, 1)
struct LevelData {
    uint16_t systemId;   // product family; SYSTEM_ID_OS is the system itself
    uint8_t edition;     // EDITION_*; any other value shows "Version"
    uint8_t version;     // packed decimal: major in the high nibble, minor in the low
    uint8_t revision;    // one digit, 0-9
    uint16_t updateWord; // copied from the package product by the level update
    char currentLevel[8];
    char previousLevel[8];
    char title[80];      // zero-terminated unless it fills the field
    char componentId[9]; // compared as 9 bytes
    uint8_t refresh;     // one digit, 0 none
    uint8_t unused[15];  // left as found by the level update
};
#pragma pack(pop)

static_assert(sizeof(LevelData) == 128, "the level table is 128 bytes");

constexpr uint16_t SYSTEM_ID_OS = 0x1000;

constexpr uint8_t EDITION_ALVANE = 0;
constexpr uint8_t EDITION_BORVANE = 1;

constexpr uint16_t LEVEL_WIDTH = 8;
constexpr uint16_t TITLE_WIDTH = 80;
constexpr uint16_t COMPONENT_ID_WIDTH = 9;

// Character positions of a level.
constexpr uint16_t LEVEL_COUNTRY_POSITION = 2; // the country character
constexpr uint16_t LEVEL_DIGITS_POSITION = 3;  // 3-7: the digits the refresh rule rewrites
