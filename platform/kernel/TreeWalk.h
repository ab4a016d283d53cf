#pragma once
// This layer's own extension for walking a whole tree of folders (the drive
// inspection, the expansion of a walk node): one reading of a folder serves
// both its subfolder pass and its file pass.
//
// Entries come as a search gives them: in case-insensitive order of their
// target names (then host bytes), hidden and system entries only when the
// pass's mask holds their bits, links as what they lead to inside the root;
// a name no target name can hold is left out, as the search leaves it out.
// What a walk gains over two searches:
// - a folder is read once, and only the entries a pass returns cost a host
//   call: folders are told by the listing's type field (a link or an entry
//   of unknown type is asked), a folder's attributes come from one read of
//   its attribute through the parent's descriptor, and only the files the
//   file pass returns are statted;
// - each folder is opened below its parent's descriptor, never resolved
//   again from the root;
// - folders ahead of the walk (its subfolders, depth first) are read on
//   other threads, a bounded number at a time, so memory stays flat.
// Subfolder entries carry the name and the attributes only; their dates and
// sizes are zero. File entries carry all that a search gives.
//
// A file pass may also take a name test (`fileNameWanted`): a file the
// pattern matches is returned only when the test holds for its target name,
// so a walk that looks for a set of names costs nothing for the files it
// drops. Names no target name can hold never reach the test. The test runs on the readers' threads,
// several at once, and must only read what it is given.

#include "platform/kernel/Find.h"
#include "platform/kernel/Result.h"

#include <cstdint>

namespace qrx {

struct TreeWalk;

using TreeWalkNameTest = bool (*)(const char* name, const void* context);

struct TreeWalkPasses {
    uint16_t folderMask;     // ATTR_DIRECTORY, and the bits of hidden or system folders to walk
    const char* filePattern; // the file pass's wildcard pattern; null for no file pass
    uint16_t fileMask;       // as a search's mask; folders never match it
    unsigned readers;        // threads reading ahead; 0 reads each folder when asked
    TreeWalkNameTest fileNameWanted = nullptr; // null: every file the pattern matches
    const void* fileNameContext = nullptr;     // handed to `fileNameWanted`
};

// The readers a whole-drive walk uses: one a processor, 2 to 8. The host
// calls of a walk are its cost, and they run in parallel in the host's
// kernel, warm or cold.
unsigned TreeWalkReaders();

// Starts a walk of the tree under folder `root` (a target path). Answers 3
// when it is no folder, or the resolution's error; 123 or 206 for a file
// pattern that a search refuses.
Result StartTreeWalk(const char* root, const TreeWalkPasses& passes, TreeWalk** walk);
// Ends the walk, its readers and every descriptor it holds.
void EndTreeWalk(TreeWalk* walk);

// Reads folder `path`: the root, or a subfolder as this walk returned it
// (the folder's path, a backslash unless it ends in one, and the entry's
// name). Any other path of the same drive is resolved from the drive's
// root. Answers 3 for a folder that is gone or on another drive, or the
// host's error; the previous folder's entries are dropped either way.
Result ReadTreeFolder(TreeWalk* walk, const char* path);

// The subfolders, then the files, of the folder last read: one entry a call,
// 18 after the last.
Result NextTreeFolder(TreeWalk* walk, FindEntry* entry);
Result NextTreeFile(TreeWalk* walk, FindEntry* entry);

} // namespace qrx
