#pragma once
// Inside the kernel layer only: OpenFile hands the names of drives ("X:"
// opened with OPEN_DRIVE) and devices ("\DEV\NAME") to the device side, and
// CloseFile tells it when such a handle closes. DeviceRequest answers only
// for handles opened here.

#include "platform/kernel/Files.h"

namespace qrx {

// True when `path` names a drive opened for device requests or a device.
bool IsDevicePath(const char* path, uint16_t openMode);
// Opens the drive or device; answers 21 for an empty removable drive, 15
// for a letter without a drive, 2 for an unknown device.
Result OpenDevice(const char* path, uint16_t openMode, FileHandle* handle);
// True when `handle` was a device handle (it is now closed).
bool CloseDevice(FileHandle handle);
// `to` stands for what `from` stands for, or for no device when `from` is none.
void CopyDeviceRecord(FileHandle from, FileHandle to);

} // namespace qrx
