#pragma once
// Where each field of the package's binary formats lies: byte offsets and
// widths, numbers little-endian. The writers place every field by these
// numbers alone and never by the readers' records, so a record whose
// layout strays from the format fails the tests that read what they write.

#include <cstddef>

// Level file header; the level table lies at the offset it names and the
// directory list follows the table to the end of the file.
constexpr size_t LEVEL_FILE_SIGNATURE_AT = 0; // 16 bits, 0xFFFF
constexpr size_t LEVEL_FILE_TAG_AT = 2;       // "SYSLEVEL" and a zero
constexpr size_t LEVEL_FILE_TAG_WIDTH = 9;
constexpr size_t LEVEL_FILE_UNREAD_AT = 11; // not read by the tool
constexpr size_t LEVEL_FILE_UNREAD_WIDTH = 22;
constexpr size_t LEVEL_FILE_TABLE_OFFSET_AT = 33; // 32 bits
constexpr size_t LEVEL_FILE_HEADER_SIZE = 37;

// Level table, the same in level files and product files.
constexpr size_t TABLE_SYSTEM_ID_AT = 0; // 16 bits
constexpr size_t TABLE_EDITION_AT = 2;
constexpr size_t TABLE_VERSION_AT = 3;
constexpr size_t TABLE_REVISION_AT = 4;
constexpr size_t TABLE_UPDATE_WORD_AT = 5; // 16 bits
constexpr size_t TABLE_CURRENT_LEVEL_AT = 7;
constexpr size_t TABLE_PREVIOUS_LEVEL_AT = 15;
constexpr size_t TABLE_LEVEL_WIDTH = 8;
constexpr size_t TABLE_TITLE_AT = 23;
constexpr size_t TABLE_TITLE_WIDTH = 80;
constexpr size_t TABLE_COMPONENT_ID_AT = 103;
constexpr size_t TABLE_COMPONENT_ID_WIDTH = 9;
constexpr size_t TABLE_REFRESH_AT = 112;
constexpr size_t TABLE_UNREAD_AT = 113;
constexpr size_t TABLE_UNREAD_WIDTH = 15;
constexpr size_t TABLE_SIZE = 128;

// Label file "KVT$DISK".
constexpr size_t LABEL_FIRST_DISKETTE_AT = 0; // 16 bits
constexpr size_t LABEL_LAST_DISKETTE_AT = 2;  // 16 bits
constexpr size_t LABEL_DISKETTE_AT = 4;       // 16 bits
constexpr size_t LABEL_LEVEL_AT = 6;
constexpr size_t LABEL_LEVEL_WIDTH = 8;
constexpr size_t LABEL_NAME_AT = 14;
constexpr size_t LABEL_NAME_WIDTH = 80;
constexpr size_t LABEL_FILE_SIZE = 94;

// Product file header; bytes 0-14 and 17-112 are not read.
constexpr size_t PRODUCT_FORMAT_VERSION_AT = 15;         // 16 bits
constexpr size_t PRODUCT_LEVEL_TABLE_OFFSET_AT = 113;    // 32 bits
constexpr size_t PRODUCT_DIRECTORY_LIST_LENGTH_AT = 117; // 16 bits
constexpr size_t PRODUCT_DIRECTORY_LIST_OFFSET_AT = 119; // 32 bits
constexpr size_t PRODUCT_FILE_ENTRY_COUNT_AT = 123;      // 16 bits
constexpr size_t PRODUCT_FILE_ENTRY_OFFSET_AT = 125;     // 32 bits
constexpr size_t PRODUCT_HEADER_SIZE = 129;

// File entry of a product file.
constexpr size_t ENTRY_NAME_AT = 0;
constexpr size_t ENTRY_ALTERNATE_NAME_AT = 13;
constexpr size_t ENTRY_MEDIA_NAME_AT = 26;
constexpr size_t ENTRY_NAME_WIDTH = 13;   // each of the three names
constexpr size_t ENTRY_FILE_SIZE_AT = 39; // 32 bits
constexpr size_t ENTRY_DATE_AT = 43;      // 16 bits
constexpr size_t ENTRY_TIME_AT = 45;      // 16 bits
constexpr size_t ENTRY_DISKETTE_AT = 47;  // 16 bits
constexpr size_t ENTRY_FLAGS_A_AT = 49;
constexpr size_t ENTRY_FLAGS_B_AT = 50;
constexpr size_t ENTRY_MACHINE_AT = 51; // model, submodel, firmware revision
constexpr size_t ENTRY_MACHINE_WIDTH = 3;
constexpr size_t ENTRY_UNREAD_AT = 54;
constexpr size_t ENTRY_STAMP_AT = 55;
constexpr size_t ENTRY_STAMP_WIDTH = 13;
constexpr size_t ENTRY_SIZE = 68;
