/*
 * Makes product records from the pool without reading a file, and takes whole lists apart again.
 * The records start unlinked, so a test joins them through next and passes the head to the
 * matching release function, which leaves it null.
 */
#pragma once
// Shared pieces of the products tests: level and product records built in
// memory, and lists of paths for comparisons.

#include "base/MemoryPool.h"
#include "drives/DirectoryNode.h"
#include "drives/DirectoryWalk.h"
#include "products/PackageProduct.h"
#include "products/ProductRecord.h"
#include "products/Release.h"
#include "tests/support/PoolReleaseAtEnd.h"
#include "tests/support/RecordsFromFields.h"

#include <cstring>
#include <string>
#include <vector>

inline std::vector<std::string> NodePaths(const DirectoryNode* list) {
    std::vector<std::string> paths;
    for (const DirectoryNode* n = list; n; n = n->next)
        paths.push_back(n->path);
    return paths;
}

inline ProductRecord* NewInstalledProduct(const char* path, const LevelData& level) {
    ProductRecord* record = static_cast<ProductRecord*>(PoolAlloc(sizeof(ProductRecord)));
    // Zeroing leaves next and packageProduct null, so the record is a complete list of one, not
    // yet paired.
    std::memset(record, 0, sizeof *record);
    record->path = PoolCopyText(path);
    record->levelData = level;
    record->listIndex = -1;
    return record;
}

inline PackageProduct* NewPackageProductRecord(const char* path, const LevelData& level) {
    PackageProduct* product = static_cast<PackageProduct*>(PoolAlloc(sizeof(PackageProduct)));
    std::memset(product, 0, sizeof *product);
    product->path = PoolCopyText(path);
    product->levelData = level;
    return product;
}

inline void ReleaseProducts(ProductRecord** list) {
    while (*list) {
        // The link is read first, since the record is gone after its release.
        ProductRecord* next = (*list)->next;
        ReleaseProductRecord(*list);
        *list = next;
    }
}

inline void ReleasePackageProducts(PackageProduct** list) {
    while (*list) {
        PackageProduct* next = (*list)->next;
        // ReleasePackageProduct leaves the target directories alone, so they are freed here while
        // the product still points to them.
        FreeDirectoryNodes(&(*list)->targetDirectories);
        ReleasePackageProduct(*list);
        *list = next;
    }
}
