#pragma once
// The engine's own extended attributes, "KVT.FILENAME" and ".VERSION":
// untyped, the value the text itself with its terminating zero, marked as
// needed.

#include "platform/kernel/Result.h"
#include <cstdint>

constexpr const char* NAME_ATTRIBUTE = "KVT.FILENAME";
constexpr const char* VERSION_ATTRIBUTE = ".VERSION";

// Reads attribute `name` of `path` and answers the value's length in bytes,
// with a pool copy of the value in `value` (one zero added behind it, so
// that it reads as a text either way), which the caller frees. 0, with
// `value` null, when the attribute is absent or cannot be read, and when
// it would not fit the 1024-byte request area beside the attribute's name.
qrx::Result ReadExtendedAttribute(char** value, const char* path, const char* name);

// Writes attribute `name` of `path` with `length` bytes of `value`, marked
// as needed. Answers the platform's error (0 when written).
qrx::Result WriteExtendedAttribute(const char* path, const char* name, const void* value,
                                   uint16_t length);
