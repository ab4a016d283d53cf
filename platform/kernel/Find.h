#pragma once
// Directory searches with the target's wildcards and attribute masks.
//
// A search lists the directory in case-insensitive name order. A pattern
// component may hold "*" and "?" with the target's rules ("*.*" and "*" match
// every name, "A.*" matches "A", "?" matches one character or none at the
// end of a name part).

#include "platform/kernel/Result.h"

#include <cstdint>

namespace qrx {

using FindHandle = uint32_t;
constexpr FindHandle FIND_NEW = 0xFFFFFFFF;

constexpr uint16_t MAX_NAME_LENGTH = 255;

struct FindEntry {
    uint16_t creationDate;
    uint16_t creationTime;
    uint16_t lastAccessDate;
    uint16_t lastAccessTime;
    uint16_t lastWriteDate;
    uint16_t lastWriteTime;
    uint32_t size;
    uint32_t allocation;
    uint16_t attributes;
    uint8_t nameLength;
    char name[MAX_NAME_LENGTH + 1]; // code-page bytes, zero-terminated
};

// `attributeMask`: normal files always match; hidden, system and directory
// entries match only when their bit is in the mask. Answers 18 when nothing
// matches or the search has ended, 3 when the directory does not exist.
// A host name no target name can hold (a character out of the code page or
// one a name may not hold, over 255 bytes, or a path over 260 with it) is
// left out, so every other entry is still found.
Result FindFirst(const char* pattern, FindHandle* handle, uint16_t attributeMask, FindEntry* entry);
Result FindNext(FindHandle handle, FindEntry* entry);
Result FindClose(FindHandle handle);

// True when `name` matches the wildcard `pattern` (case-insensitive, country case map).
bool MatchesWildcard(const char* pattern, const char* name);

} // namespace qrx
