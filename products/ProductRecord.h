#pragma once
// One installed product: what one SYSLEVEL file says.

#include "products/LevelData.h"

struct DirectoryNode;
struct PackageProduct;

struct ProductRecord {
    ProductRecord* next;
    char* path;                        // owned: full path of the level file, drive letter first
    LevelData levelData;               // the file's level table
    int16_t listIndex;                 // position in the main window's product list; -1 if none
    PackageProduct* packageProduct;    // the package product that services it, or null
    DirectoryNode* defaultDirectories; // owned: the level file's directory list, expanded
    DirectoryNode* serviceDirectories; // shared, not owned: where it is serviced this run
    uint16_t selected;                 // non-zero: to be serviced
    uint16_t flags;                    // PRODUCT_*
};

// The level update rewrites the previous level's digits with "5015_" and
// sets the refresh byte to 1 (set when reading, see ReadLevelFile).
constexpr uint16_t PRODUCT_REFRESH_RULE = 0x0001;
