#pragma once
// The directory walk: a list of DirectoryNodes into which each directory's
// subdirectories are inserted right after it, so processing the list from
// its head and expanding each node before moving on visits the tree in
// depth-first pre-order.

#include "platform/kernel/Result.h"
#include <cstdint>

struct DirectoryNode;
namespace qrx {
struct TreeWalk;
}

// Appends a new node for a pool copy of `path` at the end of `list`.
void AppendDirectoryNode(const char* path, DirectoryNode** list);

// Inserts nodes for the subdirectories of `node` right after it, in listing
// order. A name too long for the system (206) is logged (message 73) and the
// subdirectories found so far are kept. Answers 0 or the listing error, in
// which case nothing was inserted.
qrx::Result ExpandDirectoryNode(DirectoryNode* node);

// The same within a walk of the whole tree (platform/kernel/TreeWalk.h):
// the walk reads the node's folder once for this and for the walk's file
// pass, and opens it below its parent's descriptor when the walk returned
// it. The walk's folder mask says which folders are walked.
qrx::Result ExpandWalkedDirectoryNode(qrx::TreeWalk* walk, DirectoryNode* node);

// Frees every node and its path; the list becomes empty.
void FreeDirectoryNodes(DirectoryNode** list);

// Frees one node and its path (already unlinked by the caller).
void FreeDirectoryNode(DirectoryNode* node);
