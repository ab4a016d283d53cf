#pragma once
// The disk check at start-up of every eligible drive that asks for one.

constexpr const char* DISK_CHECK_PROGRAM = "CHKDSK.COM";

// Runs RunDiskCheck on every eligible drive of the drive map, C to Z.
void CheckDrivesBeforeStart();

// Runs the disk check on `letter` when its allocation query answers 6. A
// check that cannot be started or fails is a fatal report (message 135).
void RunDiskCheck(char letter);
