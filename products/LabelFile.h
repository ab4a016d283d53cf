#pragma once
// The package label file "KVT$DISK" at the root of the package.

#include "base/DiskLabel.h"

#include <cstdint>

constexpr const char* LABEL_FILE_NAME = "KVT$DISK";

// Reads the label file of `serviceState.sourcePath` into `label`. Answers 0
// or the error of the open or the read; when the open fails the label is
// unchanged. An empty name is filled from message 77 or 49.
uint16_t ReadDiskLabel(DiskLabel* label);
