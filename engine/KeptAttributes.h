#pragma once
// What a file keeps when a new file takes its place: the named extended
// attributes, copied from the old file to the new one before the move.

#include "platform/kernel/Result.h"
#include <cstdint>

// Gives `to` every named extended attribute of `from`, with its value and
// flags. A file system without extended attributes has none to copy (0).
// Else 0 or the platform's error.
qrx::Result CopyExtendedAttributes(const char* from, const char* to);
