#pragma once
// Inside the kernel layer only: what OpenFile and OpenDevice recorded for a
// handle number follows the number when a duplicate is put onto it, so that
// the duplicate may do what its original may, and no more.

#include "platform/kernel/Files.h"

#include <sys/types.h>

namespace qrx {

// `to` now names what `from` names: it takes `from`'s records (access of a
// file open, what a device handle stands for), and loses its own.
void CopyHandleRecords(FileHandle from, FileHandle to);

// The file (device and inode) OpenFile opened as `handle`, as recorded
// then, for a caller that holds the handle it opened; false without one.
bool RecordedFileOf(FileHandle handle, dev_t* dev, ino_t* ino);

// Whether `handle` was opened for writing (true for one without a record).
bool HandleMayWrite(FileHandle handle);

} // namespace qrx
