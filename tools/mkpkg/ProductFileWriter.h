#pragma once
// Writes product files "KVT$PROD.*": the header, the level table, the
// directory list and the file entries, every field at its offset in the
// format (tools/mkpkg/ByteLayouts.h).

#include "tools/mkpkg/LevelFileWriter.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct FileEntryFields {
    std::string name{};
    std::string mediaName{};
    uint8_t flagsA = 0;
    uint8_t flagsB = 0;
    std::string alternateName{};
    uint32_t size = 0;
    uint16_t date = 0;
    uint16_t time = 0;
    uint16_t diskette = 1;
    uint8_t machine[3] = {0, 0, 0};
    std::string stamp{};
    uint8_t unread = 0; // the byte after the machine, which the tool does not read
};

// Puts one 68-byte entry at `offset`.
void PutFileEntry(std::vector<uint8_t>* out, size_t offset, const FileEntryFields& fields);

// By default the level table, the directory list and the entries follow the
// header in that order. A part given an offset lies there; the parts without
// one follow the header and every placed part, in that order.
struct ProductFileLayout {
    uint16_t formatVersion = 1;
    LevelTableFields level{};
    std::vector<std::string> directories{};
    std::vector<FileEntryFields> entries{};
    std::optional<uint16_t> entryCount{}; // the count written, when it is not the entries'
    std::optional<uint32_t> levelTableOffset{};
    std::optional<uint32_t> directoryListOffset{};
    std::optional<uint32_t> fileEntryOffset{};
    uint8_t fill = 0; // the header's unread bytes and any gap between the parts
};

std::vector<uint8_t> BuildProductFile(const ProductFileLayout& layout);
