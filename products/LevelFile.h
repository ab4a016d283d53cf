#pragma once
// SYSLEVEL level files: a 37-byte header, the level table at the offset the
// header names, then an optional list of directory texts, each ended by a
// zero, the list ended by an empty text.

#include "platform/kernel/Files.h"
#include "platform/kernel/Result.h"
#include "products/LevelData.h"

#include <cstdint>

struct DirectoryNode;
struct ProductRecord;

#pragma pack(push, 1)
struct LevelFileHeader {
    uint16_t signature; // LEVEL_SIGNATURE
    char tag[9];        // "SYSLEVEL" and a zero
    uint8_t unused[22]; // left as found by the level update
    uint32_t tableOffset;
};
#pragma pack(pop)

static_assert(sizeof(LevelFileHeader) == 37, "the level file header is 37 bytes");

constexpr uint16_t LEVEL_SIGNATURE = 0xFFFF;
constexpr const char* LEVEL_TAG = "SYSLEVEL";

// True when the signature and the tag are those of a level file and the
// table begins at or after the header's end.
bool IsLevelFileHeader(const LevelFileHeader& header);

// Reads the level file at `path`; a valid one appends a new ProductRecord at
// the end of `list`. Answers 0 when read or when it is not a level file
// (nothing added), else the error of the open, the header read, the
// positioning or the table read. A table that ends before its 128 bytes
// makes the file not a level file.
qrx::Result ReadLevelFile(const char* path, ProductRecord** list);

// Reads `length` bytes at `position` of the open `file` and appends each
// directory text, with %BOOTDRIVE% expanded, to `list` in file order.
// Answers 0, a platform error, or 1 when fewer bytes could be read; on
// failure `list` is emptied.
qrx::Result ReadDirectoryStrings(qrx::FileHandle file, uint32_t length, uint32_t position,
                                 DirectoryNode** list);
