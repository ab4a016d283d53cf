#pragma once
// The writer of packed files (docs/packed-format.md), for the package
// builder and for tests that lay out media. Every field goes to its offset
// from PackedLayout.h, never through the reader's records.

#include "engine/PackedLayout.h"

#include <cstdint>
#include <string>
#include <vector>

// One extended attribute of the file, in the attribute block.
struct PackedAttributeFields {
    std::string name;
    std::string value; // its bytes, a text's terminating zero included
    uint8_t flags = PACKED_EA_NEEDED;
};

struct PackedFileFields {
    std::string storedPath = "FILE.DLL"; // written as given, backslashes and all
    uint16_t variant = PACKED_VARIANT_FFFF;
    uint8_t method = PACKED_METHOD_DEFLATE;
    uint16_t date = 0; // packed FAT forms; both 0: the expanded file keeps its own time
    uint16_t time = 0;
    uint8_t attributes = 0;
    // None: no attribute block, the file as written before there was one.
    std::vector<PackedAttributeFields> extendedAttributes = {};
};

// A packed file holding `content`: the header with the size and CRC-32 of
// `content`, the attribute block when there are attributes, then the data
// stored or deflated. Names and values are written as given.
std::vector<uint8_t> BuildPackedFile(const PackedFileFields& fields,
                                     const std::vector<uint8_t>& content);

// The offset of the field P the layout counts from: the first byte behind
// the stored path's zero.
size_t PackedPathEnd(const PackedFileFields& fields);

// Packs the host file `from` into the host file `to`; false with `error`
// set when either cannot be used.
bool PackHostFile(const std::string& from, const std::string& to, const PackedFileFields& fields,
                  std::string* error);
