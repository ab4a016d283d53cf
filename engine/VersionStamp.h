#pragma once
// Build-level stamps: "@#", a vendor text, a colon, a level with an
// optional full stop and sublevel, "#@". A package entry carries the text
// between the markers; an installed load module carries the whole stamp in
// its module description.

#include <cstdint>

// Parses the first stamp of `text`, which it changes: the text ends where
// the closing marker began and the colon becomes a zero. The level is the
// first run of digits after the colon (what comes before it is skipped),
// the sublevel the digits right after a full stop that follows it, 0 when
// there is none; numbers beyond 32 bits read as 0xFFFFFFFF. `vendor` gets a
// pool copy of the vendor text, which the caller frees. False, with every
// output zero or null, when a marker or the colon is missing.
bool ParseStamp(char* text, uint32_t* level, uint32_t* sublevel, char** vendor);

// Whether the package's stamp (the entry's 13-byte field, without markers)
// may replace the installed file at `path`: when both carry a stamp, the
// vendors are equal without case and the installed (level, sublevel) is no
// higher than the package's; otherwise exactly when the installed file has
// no stamp (not a load module, unreadable, or a description without one).
bool StampAllowsUpdate(const char* stamp, const char* path);
