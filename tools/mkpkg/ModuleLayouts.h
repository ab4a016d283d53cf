#pragma once
// Where the fields of a load module lie that lead to its module
// description: the old executable header (the stub) and the 16-bit
// segmented and 32-bit linear headers behind it. Offsets in bytes,
// numbers little-endian; table offsets count from the file's start.

#include <cstddef>

// The stub.
constexpr size_t STUB_SIGNATURE_AT = 0;     // "MZ"
constexpr size_t STUB_NEW_HEADER_AT = 0x3C; // 32 bits: where the NE or LX header lies
constexpr size_t STUB_HEADER_SIZE = 0x40;

// 16-bit segmented header.
constexpr size_t NE_SIGNATURE_AT = 0;             // "NE"
constexpr size_t NE_NONRESIDENT_LENGTH_AT = 0x20; // 16 bits: bytes of the table
constexpr size_t NE_NONRESIDENT_TABLE_AT = 0x2C;  // 32 bits
constexpr size_t NE_HEADER_SIZE = 0x40;

// 32-bit linear header.
constexpr size_t LX_SIGNATURE_AT = 0;             // "LX"
constexpr size_t LX_NONRESIDENT_TABLE_AT = 0x88;  // 32 bits
constexpr size_t LX_NONRESIDENT_LENGTH_AT = 0x8C; // 32 bits: bytes of the table
constexpr size_t LX_HEADER_SIZE = 0xC4;

// A name table entry: a length byte, the characters, a 16-bit ordinal; the
// table ends with a zero length byte. The first entry is the description.
constexpr size_t NAME_ENTRY_LENGTH_AT = 0;
constexpr size_t NAME_ENTRY_TEXT_AT = 1;
