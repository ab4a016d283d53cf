#pragma once
// Which installed files a package product updates: the scan of its target
// directories that marks the entries to update (TO_UPDATE), adds up the
// bytes each drive must find room for, and finds files that other running
// programs hold open. Also the minute-exact comparison of file stamps.

#include "drives/FreeSpace.h"

#include <cstdint>

struct PackageProduct;

// How ScanProductFiles works.
constexpr uint16_t SCAN_CHECK = 1; // mark, add up, and stop at the first file in use
constexpr uint16_t SCAN_MARK = 2;  // mark and add up only

// A file found in use: an owned pool copy of its full path.
struct InUseFile {
    InUseFile* next;
    char* path;
};

// Marks every entry of `product` that some file of its target directories
// needs, and adds to `need` (per drive of the directory) what each update
// makes the file grow by. In SCAN_CHECK mode each file to update is also
// tested for use; at the first one found the scan stops, its path goes
// into `inUse`, `need` is put back as it was at the call, and the answer is
// true. Marks set before the stop stay. SCAN_MARK answers false. `inUse`
// is emptied first; the caller frees it (FreeInUseFiles). Each entry also
// keeps the first and the last directory its files were found in
// (PackageFile::foundFirst and foundLast), which bound what the per-file
// update then looks at.
bool ScanProductFiles(InUseFile** inUse, DriveSpaceNeed need, PackageProduct* product,
                      uint16_t mode);

void FreeInUseFiles(InUseFile** inUse);

// Adds `bytes` to the need of the drive `path` begins with (nothing for a
// path that does not begin with a letter A to Z); a sum beyond the 32-bit
// range stays at its end.
void AddDriveNeed(DriveSpaceNeed need, const char* path, int64_t bytes);

// True when another running program holds the file: it cannot be opened
// for reading and writing (sharing violation), or, when it is refused as a
// read-only file, its attributes cannot be changed for the same reason.
// A file that is absent or unreadable for any other reason is not in use.
bool IsFileInUse(const char* path);

// The distance between two last-write stamps in packed FAT form, in units
// of two seconds with the seconds left out: 0 exactly when both fall in the
// same minute, positive when the first is the later. Beyond the 32-bit
// range (years more than a century apart) it stays at the range's end.
int32_t FileTimeDistance(uint16_t date, uint16_t time, uint16_t otherDate, uint16_t otherTime);
