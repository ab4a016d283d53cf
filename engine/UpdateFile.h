#pragma once
// Applying one marked file entry of a package product to every target
// directory of the run.

#include "platform/kernel/Result.h"

#include <cstdint>

struct DirectoryNode;
struct PackageFile;
struct PackageProduct;

// Options of UpdateFile; the service run passes both.
constexpr uint16_t UPD_COMPARE_DATES =
    0x01; // ask before replacing a newer file, skip a current one
constexpr uint16_t UPD_STEP_PROGRESS = 0x04; // one step of `window` once every directory is done

// In each directory of `directories` that holds the entry's target (a
// directory without it is passed over; files are added only beside their
// alternate-named companions; after a pre-service scan only those from the
// first to the last it found the entry's files in are looked at): runs the entry's version checks,
// the date comparison and the protected-file questions, and has the target replaced from the media
// file in `mediaDirectory` (ReplaceFile). The questions are owned by `window`, the progress dialog,
// which also shows each file. Answers 0, or the code of the step that failed; nothing is done after
// a failure.
qrx::Result UpdateFile(const PackageProduct* product, const PackageFile* file,
                       const char* mediaDirectory, const DirectoryNode* directories,
                       uint32_t window, uint16_t options);
