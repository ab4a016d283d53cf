#pragma once
// Free space of the drives and the search for one that lacks room.

#include <cstdint>

constexpr uint16_t DRIVE_LETTER_COUNT = 26;

// Bytes a service run needs, per drive, indexed by upper-cased letter - 'A'.
using DriveSpaceNeed = int32_t[DRIVE_LETTER_COUNT];

// Free bytes of the drive; 0 when the query fails.
uint32_t QueryFreeSpace(char letter);

// True when no drive C to Z lacks room. Otherwise false with the first
// drive whose need is above its free space, and that need and free space;
// `letter` is one past "Z" when none lacks room. A and B are never looked at.
bool FindDriveShortOfSpace(const DriveSpaceNeed need, char* letter, int32_t* needed,
                           uint32_t* freeBytes);
