#pragma once
// One file of a package product: the 68-byte entry of the product file as
// stored, followed in memory by the two list links.

#include <cstdint>

struct DirectoryNode;

#pragma pack(push, 1)
struct PackageFileEntry {
    char name[13];          // the file as installed, 8.3, upper case
    char alternateName[13]; // meaning depends on the flags
    char mediaName[13];     // name in the product's subdirectory of FIX
    uint32_t size;          // bytes of the installed file the entry brings
    uint16_t date;          // last-write date, packed FAT form
    uint16_t time;          // last-write time, packed FAT form
    uint16_t diskette;      // diskette that carries the file
    uint8_t flagsA;         // FILE_A_*
    uint8_t flagsB;         // FILE_B_*
    uint8_t machine[3];     // firmware files: model, submodel, revision; all zero for any machine
    uint8_t unused;
    char stamp[13]; // build-level stamp text
};
#pragma pack(pop)

static_assert(sizeof(PackageFileEntry) == 68, "a file entry is 68 bytes");

constexpr uint16_t FILE_NAME_WIDTH = 13;
constexpr uint16_t FILE_STAMP_WIDTH = 13;

struct PackageFile {
    PackageFileEntry entry;
    // Where the last pre-service scan found a file the entry's update may
    // touch: the first and the last of those directories, by their place in
    // the product's target list counted from 1 (FOUND_BEYOND: further on).
    // 0 before any scan, when the update looks in every directory. They
    // fill the gap the links' alignment leaves behind the entry.
    uint16_t foundFirst;
    uint16_t foundLast;
    // The directory at foundFirst in that list (null when foundFirst is 0):
    // the update starts there instead of walking the list up to it.
    const DirectoryNode* foundFirstDirectory;
    PackageFile* next;          // next entry of the product, file order
    PackageFile* nextAlternate; // next entry of the product's alternate-name list
};

// A place in the target list beyond what foundFirst and foundLast count.
constexpr uint16_t FOUND_BEYOND = 0xFFFF;

// Flags A.
constexpr uint8_t CHECK_ADAPTER = 0x02;
constexpr uint8_t CHECK_VERSION_EA = 0x04;
constexpr uint8_t ADD_BESIDE = 0x08;
constexpr uint8_t COLOUR_FILE = 0x10;
constexpr uint8_t NEEDS_COMPANION = 0x20;
constexpr uint8_t CHECK_DESCRIPTION = 0x80;

// Flags B.
constexpr uint8_t CHECK_NAME_EA = 0x01;
constexpr uint8_t FIRMWARE_FILE = 0x02;
constexpr uint8_t CHECK_STAMP = 0x04;
constexpr uint8_t IN_NAMED_DIRECTORY = 0x08;
constexpr uint8_t TO_UPDATE = 0x10;
