#pragma once
// A folder held by a handle: names moved inside it stay in that folder even
// when another program moves the folder away or swaps another into its
// place meanwhile. For a file parked beside a target, which must come back
// to the folder it left, wherever that folder is now.

#include "platform/kernel/Result.h"

#include <cstdint>

namespace qrx {

using FolderHandle = uint32_t;
constexpr FolderHandle NO_FOLDER = 0xFFFFFFFF;

// Holds the existing folder that `path` names (a drive's root too). 3 when
// it is missing or no folder.
Result HoldFolder(const char* path, FolderHandle* folder);
Result ReleaseFolder(FolderHandle folder);

// Moves the plain file `from`, a name in the held folder (its exact
// spelling first, else without case), to the name `to` in the same folder,
// spelt as given unless the name is there already. A file `to` names is
// replaced only with `replace`, and only when it is a writable plain file
// that no other program holds; without `replace` a name that is taken
// answers 80. 2 when `from` is missing, 5 when it is no plain file, 32
// when another program holds it.
Result MoveInFolder(FolderHandle folder, const char* from, const char* to, bool replace);

// Sets the attributes of the entry `name` of the held folder.
Result SetAttributesInFolder(FolderHandle folder, const char* name, uint16_t attributes);

} // namespace qrx
