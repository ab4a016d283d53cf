#pragma once
// Putting a file's new content in place in one step, and a drive's changes
// on its disk: what a writer needs so that a process killed at any instant
// leaves a file's old content or its new content, never a mixture.

#include "platform/kernel/Result.h"

namespace qrx {

// Moves the file `from` onto `to` (same drive or share) in one step: a file
// that `to` names is replaced, and every reader sees either it or the moved
// file, never neither. A file that `to` names keeps its spelling on the
// disk. Answers 17 across drives, 2 or 3 when `from` is missing, 5 when
// `from` is no plain file or `to` is a folder or a read-only file, 32 when
// either file is held by another running program.
Result RenameOver(const char* from, const char* to);

// Writes every change of the drive or share that `path` lies on (data and
// names) to its disk before it answers. One call after many writes costs
// what one flush costs.
Result FlushDrive(const char* path);

} // namespace qrx
