#pragma once
// Free names for files parked beside a target while the unpack tool writes.

#include "platform/kernel/Result.h"
#include <cstdint>

// Writes `directory`, a backslash unless it ends with one, and "KVT"
// followed by a five-digit counter (00000, 00001, ...) into `output`: the
// first such path that does not exist. Answers 0, 206 when the path does
// not fit in `capacity` bytes, 80 when every counter value is taken.
qrx::Result UniqueTempName(const char* directory, char* output, uint16_t capacity);
