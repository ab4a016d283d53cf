#pragma once
// Drives of the machine description: map, attachment, allocation, label,
// hard-error pop-ups and the diskette changer.

#include "platform/kernel/Result.h"

#include <cstdint>

namespace qrx {

// Current drive (1 = A) and the map of existing drives (bit 0 = A).
Result QueryCurrentDrive(uint16_t* drive, uint32_t* driveMap);

constexpr uint16_t ATTACH_RESIDENT_DEVICE = 1;
constexpr uint16_t ATTACH_PSEUDO_DEVICE = 2;
constexpr uint16_t ATTACH_LOCAL_DRIVE = 3;
constexpr uint16_t ATTACH_REMOTE_DRIVE = 4;

struct FsAttachment {
    uint16_t type;       // ATTACH_*
    char deviceName[16]; // "C:"
    char fsName[16];     // "FAT", "QVFS", "CDFS", ...
};

// Attachment of a drive named "X:". 15 for a letter without a drive.
Result QueryFsAttachment(const char* deviceName, FsAttachment* attachment);

struct FsAllocation {
    uint32_t fileSystemId;
    uint32_t sectorsPerUnit;
    uint32_t units;
    uint32_t freeUnits;
    uint16_t bytesPerSector;
};

// Allocation figures of drive `drive` (1 = A, 0 = current): capped by the
// description's `free` and so that units * sectorsPerUnit * bytesPerSector
// never exceeds 2 GiB - 1. 6 for a drive that needs checking, 21 for an
// empty diskette drive, 15 for a letter without a drive.
Result QueryFsAllocation(uint16_t drive, FsAllocation* allocation);

// Volume label of drive `drive` (1 = A), at most 11 characters and a zero.
Result QueryVolumeLabel(uint16_t drive, char* label, uint16_t capacity);

// Hard-error pop-ups. There is no pop-up here; the state is kept so that
// callers can switch it as the target requires, and is per process.
Result SetHardErrorPopups(bool on);
bool HardErrorPopupsOn();

// The diskette changer: put medium `index` (1-based) of removable drive
// `letter` in; 0 empties the drive. The presenters and the script call it.
Result InsertMedium(char letter, uint16_t index);
uint16_t InsertedMedium(char letter); // 0 when empty or not removable
uint16_t MediaCount(char letter);     // number of media of the drive

} // namespace qrx
