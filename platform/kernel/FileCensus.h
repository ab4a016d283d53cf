#pragma once
// Inside the kernel layer only: which files other host processes hold, open
// or mapped, found by device and inode in /proc/PID/fd and /proc/PID/maps.
// One scan of /proc serves every question for a short while, so a check of
// thousands of files does not rescan /proc for each.

#include <sys/types.h>

namespace qrx {

// True when a host process other than this one has the file open or mapped.
// An open through this layer, in another of our programs or inherited by a
// child, does not count: its share marks speak for it.
//
// `readable`, when given, is a descriptor of this process open for reading
// on the file. When the scan has lapsed it is asked first whether it is the
// file's only open on the host (a lease the host grants only then): if so,
// no one else holds the file and no scan is needed. A host that cannot tell
// (no leases there, or leases that do not see readers) gets the scan.
bool HeldByOtherProcess(dev_t dev, ino_t ino, int readable = -1);

// Drops the cached scan (a new machine, or a test that changed who holds what).
void ForgetFileCensus();

} // namespace qrx
