#pragma once
// The parts of a target path as text: its last component, the folder that
// holds it, and a name put into a folder. Both the backslash and the slash
// separate; the second byte of a double-byte character is never taken for
// a separator, though it may look like a backslash.

#include <cstddef>
#include <cstdint>

namespace qrx {

// Where the last component of `path` begins: behind its last separator,
// else behind a drive's colon ("C:NAME"), else the whole path.
const char* LastComponent(const char* path);

// The bytes of `path` before its last separator: 4 for "C:\A\B", 2 for
// "C:\B", 0 when it has none.
size_t FolderLength(const char* path);

// The folder that holds the last component of `path`, without the
// separator, except that a drive's root keeps its backslash ("C:\B" gives
// "C:\"); empty when the path names no folder. False, with `folder`
// empty, when it does not fit `capacity` bytes with its zero.
bool FolderOf(const char* path, char* folder, uint16_t capacity);

// `directory`, a backslash unless it ends with a separator, and `name`.
// False, with `out` empty, when that does not fit `capacity` bytes with its
// zero: a cut path would name another file.
bool JoinPath(const char* directory, const char* name, char* out, uint16_t capacity);

// `path` with its last component replaced by `name` (the file beside it).
// False, with `out` empty, when that does not fit `capacity` bytes.
bool SiblingPath(const char* path, const char* name, char* out, uint16_t capacity);

} // namespace qrx
