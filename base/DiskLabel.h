#pragma once
// The package label: the 94-byte label file "KVT$DISK" read whole.

#include <cstdint>

#pragma pack(push, 1)
struct DiskLabel {
    uint16_t firstDiskette;  // first diskette that carries files to install
    uint16_t lastDiskette;   // last diskette of the package
    uint16_t disketteNumber; // this diskette
    char level[8];           // eight characters, no terminating zero
    char name[80];           // zero-terminated; may be empty
};
#pragma pack(pop)

static_assert(sizeof(DiskLabel) == 94, "the label file is 94 bytes");
