#pragma once
// Named extended attributes of a file or directory.

#include "platform/kernel/Files.h"
#include "platform/kernel/Result.h"

#include <cstdint>

namespace qrx {

constexpr uint8_t EA_NEEDED = 0x80;

// Reads attribute `name` (compared case-insensitively) of `path`. A missing
// attribute is success with *length 0. A value longer than `capacity`
// answers 111 with *length set to the full length.
Result ReadExtendedAttribute(const char* path, const char* name, void* value, uint16_t capacity,
                             uint16_t* length, uint8_t* flags);

// Writes attribute `name`; an existing one of another spelling keeps its
// spelling. A zero `length` removes the attribute. A host file system
// without extended attributes answers 282.
Result WriteExtendedAttribute(const char* path, const char* name, const void* value,
                              uint16_t length, uint8_t flags);

// The names of the named attributes of `path`, each with its terminating
// zero, one after another, in `names`; the private ones are never listed.
// 111 when they do not fit.
Result ListExtendedAttributes(const char* path, char* names, uint16_t capacity, uint16_t* count,
                              uint16_t* used);

// The same three for the file `handle` has open, with no lookup of a path:
// for a writer that gives its new file attributes before it is moved into
// place. Writing needs a handle that may write.
Result ReadFileExtendedAttribute(FileHandle handle, const char* name, void* value,
                                 uint16_t capacity, uint16_t* length, uint8_t* flags);
Result WriteFileExtendedAttribute(FileHandle handle, const char* name, const void* value,
                                  uint16_t length, uint8_t flags);
Result ListFileExtendedAttributes(FileHandle handle, char* names, uint16_t capacity,
                                  uint16_t* count, uint16_t* used);

} // namespace qrx
