#pragma once
// One product of the service package, read from its product file.

#include "products/LevelData.h"

struct DirectoryNode;
struct PackageFile;

constexpr uint16_t NAME_INDEX_SIZE = 256;

struct PackageProduct {
    PackageProduct* next;
    char* path;                        // owned: full path of the product file; its
                                       // directory is the product's media directory
    LevelData levelData;               // the level the package brings
    PackageFile* files;                // owned: the entries in file order
    DirectoryNode* defaultDirectories; // owned: expanded directory texts, file order
    DirectoryNode* targetDirectories;  // filled by the search and service phases
    PackageFile* alternateNames;       // entries with ADD_BESIDE or NEEDS_COMPANION,
                                       // linked through nextAlternate
    // Entry i: the first entry whose name begins with byte value i after
    // upper-casing; entries of one first character follow one another.
    PackageFile* nameIndex[NAME_INDEX_SIZE];
};
