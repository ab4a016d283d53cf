#pragma once
// Which drives may be serviced: local, not removable, C to Z, root reachable.

#include "platform/kernel/Result.h"
#include <cstdint>

struct DriveRecord;

// Appends a DriveRecord for every eligible drive, C first, to `list`.
// Answers 0 or the error of the drive-map query.
qrx::Result EnumerateDrives(DriveRecord** list);

// Not remote, not removable, root reachable; tested in that order.
bool IsEligibleDrive(char letter);
// True when "X:\." exists (hard-error pop-ups off).
bool DriveRootExists(char letter);
// True unless the platform reports a local drive (so also for no drive).
bool IsRemoteDrive(char letter);
// True for a drive that is not ready or reports removable media; a CD
// drive that can be opened is never removable.
bool IsRemovableDrive(char letter);
