#pragma once
// Where each field of a packed file lies (docs/packed-format.md): byte
// offsets and widths, numbers little-endian. The unpack tool's writer and
// reader and the engine's reader of the stored name place and take every
// field by these numbers alone.

#include <cstddef>
#include <cstdint>

constexpr size_t PACKED_MAGIC_AT = 0; // 16 bits, 0x96A5: the bytes A5 96
constexpr size_t PACKED_VARIANT_AT = 2;
constexpr size_t PACKED_SIZE_AT = 4;        // 32 bits: bytes of the expanded file
constexpr size_t PACKED_DATE_AT = 8;        // 16 bits, packed FAT date
constexpr size_t PACKED_TIME_AT = 10;       // 16 bits, packed FAT time
constexpr size_t PACKED_ATTRIBUTES_AT = 12; // 8 bits
constexpr size_t PACKED_METHOD_AT = 13;     // 8 bits
constexpr size_t PACKED_FLAGS_AT = 14;      // 8 bits; before the attribute block, written zero
// The stored path, zero-terminated; in the 0xFFFE variant bytes 15 to 25 are
// not read either (zero when written).
constexpr size_t PACKED_PATH_AT_FFFF = 15;
constexpr size_t PACKED_PATH_AT_FFFE = 26;
// Behind the stored path's zero, at its own offset P:
constexpr size_t PACKED_CRC_AFTER_PATH = 0;    // 32 bits, CRC-32 of the expanded bytes
constexpr size_t PACKED_LENGTH_AFTER_PATH = 4; // 32 bits, bytes of data that follow
constexpr size_t PACKED_DATA_AFTER_PATH = 8;   // the data, to the end of the file
// With PACKED_HAS_ATTRIBUTES, the attribute block comes first, at P + 8:
constexpr size_t PACKED_EA_COUNT_AFTER_PATH = 8;    // 16 bits: attributes in the block
constexpr size_t PACKED_EA_LENGTH_AFTER_PATH = 10;  // 32 bits: bytes of their entries
constexpr size_t PACKED_EA_CRC_AFTER_PATH = 14;     // 32 bits: CRC-32 of the entries
constexpr size_t PACKED_EA_ENTRIES_AFTER_PATH = 18; // the entries, then the data
// Each entry: flag byte, name length, value length, the name, the value.
constexpr size_t PACKED_EA_FLAG_AT = 0;         // 8 bits: 0 or 0x80 (needed)
constexpr size_t PACKED_EA_NAME_LENGTH_AT = 1;  // 8 bits: 1 to 255
constexpr size_t PACKED_EA_VALUE_LENGTH_AT = 2; // 16 bits: 1 to 65535
constexpr size_t PACKED_EA_NAME_AT = 4;         // the name, then the value; no zeros

constexpr uint16_t PACKED_MAGIC = 0x96A5;
constexpr uint16_t PACKED_VARIANT_FFFF = 0xFFFF;
constexpr uint16_t PACKED_VARIANT_FFFE = 0xFFFE;

constexpr uint8_t PACKED_METHOD_STORED = 0;
constexpr uint8_t PACKED_METHOD_DEFLATE = 1; // one zlib stream

// Bit of the flags byte: an attribute block follows the data's length. Files
// written before the block have the byte zero; its other bits are not read.
constexpr uint8_t PACKED_HAS_ATTRIBUTES = 0x01;
constexpr uint8_t PACKED_EA_NEEDED = 0x80;
// The entries of one block take at most 64 KiB.
constexpr uint32_t PACKED_EA_BLOCK_MAX = 65536;

// The stored path's text: 1 to 259 bytes, so that it ends inside the
// PACKED_NAME_READ bytes a reader of the stored name looks at, and so does
// the CRC-32 behind it. The name after its last backslash: 1 to 12 bytes.
constexpr size_t PACKED_PATH_MAX = 259;
constexpr size_t PACKED_NAME_MAX = 12;
constexpr size_t PACKED_NAME_READ = 292;
static_assert(PACKED_PATH_AT_FFFE + PACKED_PATH_MAX + 1 + PACKED_LENGTH_AFTER_PATH <=
              PACKED_NAME_READ);
// The bytes a header can take: the longest path in the 0xFFFE variant, its
// zero, the CRC, the length and the attribute block's count, length and CRC.
constexpr size_t PACKED_HEADER_MAX =
    PACKED_PATH_AT_FFFE + PACKED_PATH_MAX + 1 + PACKED_EA_ENTRIES_AFTER_PATH;

// The attribute bits a packed file may carry: read-only, hidden, system, archive.
constexpr uint8_t PACKED_ATTRIBUTE_BITS = 0x27;
