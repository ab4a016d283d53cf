#pragma once
// The module description of an installed load module: the first entry of
// the non-resident name table of a 16-bit segmented ("NE") or 32-bit
// linear ("LX") module, with or without an "MZ" stub in front. It carries
// the build-level stamp and, for display drivers, the adapter's name.

#include "platform/kernel/Result.h"
#include <cstdint>

// The description with its terminating zero: a length byte allows 255.
constexpr uint16_t MODULE_DESCRIPTION_SIZE = 256;

// Reads the description of `path` into `out` (MODULE_DESCRIPTION_SIZE
// bytes). Answers 0, the platform's error, or 1 for a file that is in
// neither format or ends before the description does; on any error `out`
// is empty.
qrx::Result ReadModuleDescription(char* out, const char* path);

// The description, cut at its first blank, begins with the first
// (length - 1) characters of `alternateName` (the entry's 13-byte field),
// without case: the last character of the name takes no part. An
// unreadable description, or an empty name, never matches.
bool DescriptionMatches(const char* alternateName, const char* path);
