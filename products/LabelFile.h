#pragma once
// The package label file "KVT$DISK" at the root of the package.

#include "base/DiskLabel.h"
#include "platform/kernel/Result.h"

#include <cstdint>

constexpr const char* LABEL_FILE_NAME = "KVT$DISK";

// "The label file %s of the service package is invalid."
constexpr uint16_t MSG_LABEL_INVALID = 156;
// The answer, and the exit code, for a label whose counts are refused.
constexpr uint16_t LABEL_INVALID = 1;

// Reads the label file of `serviceState.sourcePath` into `label`. Answers 0
// or the error of the open or the read; when the open fails the label is
// unchanged. An empty name is filled from message 77 or 49.
//
// The diskette counts must hold 1 <= first <= this diskette <= last (a
// short file's missing counts are those `label` had). Otherwise the medium
// is refused: a fatal report names the label file (Exit ends the process
// with LABEL_INVALID), the label is unchanged, and should the report return
// the answer is LABEL_INVALID.
qrx::Result ReadDiskLabel(DiskLabel* label);
