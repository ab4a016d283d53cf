#pragma once
// The class of a drive's file system.

#include <cstdint>

constexpr uint16_t FS_FAT = 1;
constexpr uint16_t FS_QVFS = 2;
constexpr uint16_t FS_CDFS = 3;
constexpr uint16_t FS_OTHER = 4; // any other name, or the query failed

// Compares the reported name exactly. Leaves the hard-error pop-ups as the
// caller set them.
uint16_t QueryFileSystemType(char letter);
