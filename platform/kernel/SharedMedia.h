#pragma once
// Inside the kernel layer only: the media in the drives, shared by every
// process of one machine. A diskette drive is one device, so a program
// started before the person changed the diskette (the unpack tool) reads
// the new one too. The changer writes what each drive holds into a file
// beside the machine description; readers take it from there whenever it
// changed. A file older than the description is left from an earlier run
// and counts for nothing.

namespace qrx {

// Both run under the changer's lock (Drives.cpp). Errors leave each
// process with the media it knows.
void RefreshSharedMedia();
void PublishSharedMedia();

} // namespace qrx
