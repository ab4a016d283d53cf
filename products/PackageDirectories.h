#pragma once
// Finding the directories that hold files of the package products.

#include "platform/kernel/Result.h"
#include <cstdint>

struct DirectoryNode;
struct PackageProduct;

// Installation directories of the system maker's other products (without
// drive, beginning with a backslash), ended by a null: a directory below one
// of them never counts as holding package files.
extern const char* const DirectoryExclusions[];

// True when `directory` holds at least one file of `packageProducts` (by
// name or by an alternate name) and is not excluded.
bool DirectoryHoldsPackageFiles(const char* directory, const PackageProduct* packageProducts);

// Walks the tree under `root` and merges the directories that hold package
// files, in walk order and as one run, into `result` before the first node
// of a later drive. Answers 0 or a walk error; on error `result` is unchanged.
qrx::Result SearchPackageDirectories(const char* root, DirectoryNode** result,
                                     const PackageProduct* packageProducts);
