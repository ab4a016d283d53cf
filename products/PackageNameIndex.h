#pragma once
// The names of the package products' files, folded once for a search: a
// name that a listing gives is looked up at its hash, not by a walk over
// every entry of the same first character. It holds what the directory
// test compares with: every name FindPackageFile can find and every
// alternate name of the alternate-name lists.

struct PackageProduct;
struct PackageNameIndex;

// Builds the index of `products` from the pool; null when they have no
// name at all. The products must outlive it: it refers to their fields.
PackageNameIndex* BuildPackageNameIndex(const PackageProduct* products);

// True when `name` equals an indexed name (case-insensitive with the
// country case map, double-byte characters exactly), as FindPackageFile and
// the alternate-name test compare. Only reads the index, so several
// threads may ask at once; a null index holds nothing.
bool PackageNameIndexHolds(const PackageNameIndex* index, const char* name);

void FreePackageNameIndex(PackageNameIndex* index);
