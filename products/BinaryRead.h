#pragma once
// Reading the package's and the products' binary files: an existing file
// opened for reading, and reads that must fill their record.

#include "platform/kernel/Files.h"
#include "platform/kernel/Result.h"

#include <cstdint>

// Opens the existing file `path` for reading with the sharing `share`
// (qrx::SHARE_DENY_NONE or qrx::SHARE_DENY_WRITE). 0 or the platform's error.
qrx::Result OpenForReading(const char* path, uint16_t share, qrx::FileHandle* file);

// Reads exactly `count` bytes: 0, the read's error, or 1 when fewer came.
qrx::Result ReadExactly(qrx::FileHandle file, void* buffer, uint32_t count);
