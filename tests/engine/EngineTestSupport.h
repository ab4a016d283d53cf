/*
 * Builds directory lists, package products and product records from pool memory, so that engine
 * tests need not read them from files. The two product builders clear a new block, copy the path
 * into the pool and fill the default directories through DirectoryList. The caller owns the result
 * and hands it to the matching release function.
 */
#pragma once
// Installed and package products built in memory for the engine tests.

#include "base/MemoryPool.h"
#include "drives/DirectoryNode.h"
#include "drives/DirectoryWalk.h"
#include "products/PackageProduct.h"
#include "products/ProductRecord.h"
#include "products/Release.h"
#include "tests/support/PoolReleaseAtEnd.h"
#include "tests/support/RecordsFromFields.h"

#include <cstring>
#include <initializer_list>

inline DirectoryNode* DirectoryList(std::initializer_list<const char*> paths) {
    // Appending takes the address of the head, so the first path can replace the null. No paths
    // give a null list.
    DirectoryNode* list = nullptr;
    for (const char* path : paths)
        AppendDirectoryNode(path, &list);
    return list;
}

inline PackageProduct* NewPackage(const LevelData& level,
                                  std::initializer_list<const char*> specs = {}) {
    PackageProduct* product = static_cast<PackageProduct*>(PoolAlloc(sizeof(PackageProduct)));
    std::memset(product, 0, sizeof *product);
    product->path = PoolCopyText("Z:\\FIX\\P\\KVT$PROD.001");
    product->levelData = level;
    product->defaultDirectories = DirectoryList(specs);
    return product;
}

// A selected product paired with `package`, whose own level file lists `own`.
inline ProductRecord* NewInstalled(const char* path, PackageProduct* package,
                                   std::initializer_list<const char*> own = {},
                                   const LevelData& level = LevelData{}) {
    ProductRecord* record = static_cast<ProductRecord*>(PoolAlloc(sizeof(ProductRecord)));
    std::memset(record, 0, sizeof *record);
    record->path = PoolCopyText(path);
    record->levelData = level;
    // Set after the memset, which would leave 0 here.
    record->listIndex = -1;
    record->packageProduct = package;
    record->defaultDirectories = DirectoryList(own);
    record->selected = 1;
    return record;
}
