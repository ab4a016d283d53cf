#pragma once
// Inside the kernel layer only: the per-machine state that UseMachine resets
// and that the file half and the drive half share.

#include "platform/kernel/Machine.h"
#include "platform/kernel/Result.h"

#include <cstdint>
#include <string>

namespace qrx {

// True once StartMachine or UseMachine has made a machine current.
bool MachineLoaded();
// Grows by one at every UseMachine, so a cache can tell that it is stale.
uint32_t MachineGeneration();

// The current drive of the process (1 = A). UseMachine puts it on the boot
// drive; SetCurrentDrive (Paths.h) changes it.
uint16_t CurrentDriveNumber();
void SetCurrentDriveNumber(uint16_t drive);

// Diskette and removable drives hold media; the others have a folder of their own.
bool TakesMedia(const DriveDescription& drive);
// The host folder that holds the drive's files now: its own, or the inserted
// medium's (read under the changer's lock). 21 when no medium is in.
Result DriveFolder(const DriveDescription& drive, std::string* folder);

// The country as the host locale has it, for a description without
// [country] keys; the neutral host locales give the built-in defaults.
CountryDescription HostCountryDefaults();

// Called by UseMachine: the file half drops its caches, current directories
// and census (TargetPath.cpp).
void ResetFileState();

} // namespace qrx
