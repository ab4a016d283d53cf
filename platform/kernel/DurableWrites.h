#pragma once
// Putting a file's new content in place in one step, and a drive's changes
// on its disk: what a writer needs so that a process killed at any instant
// leaves a file's old content or its new content, never a mixture.

#include "platform/kernel/Files.h"
#include "platform/kernel/Result.h"

#include <cstdint>

namespace qrx {

// A file's new content on its way in: written under a temporary name in the
// folder of the file it is to replace, then moved onto that file in one
// step. Everything after the one lookup of the target goes through the
// folder's descriptor, and the temporary name is made directly, never
// looked up: a folder of many files costs no more than one of few.
struct PendingFile;

// Starts the new content of `target`. The temporary file is the first of
// `tempFormat` (a printf format of one unsigned number, such as
// "UNP%05u.TMP") with 0, 1, 2 ... up to `tempCount` - 1 that can be made
// new, spelt exactly so (an entry that differs from it only in case is left
// alone). `*handle` writes its content; it stays the pending file's, closed
// by CommitPendingFile or DiscardPendingFile. Answers 3 when the target's
// folder is missing, 5 when the target is a folder or the file `source` has
// open (then `*isSource` is true), 112 when no file can be made for lack of
// room, 82 when every temporary name is taken, or the platform's code.
Result BeginPendingFile(const char* target, FileHandle source, const char* tempFormat,
                        uint32_t tempCount, PendingFile** pending, FileHandle* handle,
                        bool* isSource);

// Gives the new content the last-write stamp (unless both are 0) and the
// attributes (where the host keeps no extended attributes, read-only
// alone), closes it and moves it onto the target in one step, as
// RenameOver does: 5 when the target has become a folder or is read-only,
// 32 when another program holds it. On failure the temporary file goes.
// `pending` is freed in every case.
Result CommitPendingFile(PendingFile* pending, uint16_t date, uint16_t time, uint16_t attributes);

// Closes and removes the temporary file and frees `pending` (null: nothing).
void DiscardPendingFile(PendingFile* pending);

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

// Writes the existing file `path` names (its data and its name in its
// folder) to its disk before it answers, and nothing else of the drive: a
// file that must survive a crash without waiting for every other change.
// 2 or 3 when it is missing, 21 for an empty removable drive.
Result FlushFile(const char* path);

} // namespace qrx
