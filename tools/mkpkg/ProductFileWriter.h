#pragma once
// Writes product files "KVT$PROD.*": the header, the level table, the
// directory list and the file entries, in that order.

#include "products/LevelData.h"
#include "products/PackageFile.h"
#include "products/ProductFile.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct FileEntryFields {
    std::string_view name{};
    std::string_view mediaName{};
    uint8_t flagsA = 0;
    uint8_t flagsB = 0;
    std::string_view alternateName{};
    uint32_t size = 0;
    uint16_t date = 0;
    uint16_t time = 0;
    uint16_t diskette = 1;
    uint8_t machine[3] = {0, 0, 0};
    std::string_view stamp{};
};

PackageFileEntry MakeFileEntry(const FileEntryFields& fields);

struct ProductFileLayout {
    uint16_t formatVersion = PRODUCT_FORMAT_VERSION;
    LevelData level{};
    std::vector<std::string> directories{};
    std::vector<PackageFileEntry> entries{};
    std::optional<uint16_t> entryCount{}; // the count written, when it is not the entries'
};

std::vector<uint8_t> BuildProductFile(const ProductFileLayout& layout);
