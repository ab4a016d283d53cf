/*
 * Takes apart installed and package products, freeing what each one owns before the record that
 * points to it.
 */
#include "products/Release.h"

#include "base/MemoryPool.h"
#include "drives/DirectoryWalk.h"
#include "products/PackageFile.h"
#include "products/PackageProduct.h"
#include "products/ProductRecord.h"

#include <cstring>

void ReleaseProductRecord(ProductRecord* record) {
    PoolFree(record->path);
    FreeDirectoryNodes(&record->defaultDirectories);
    PoolFree(record);
}

void ReleasePackageProduct(PackageProduct* product) {
    PoolFree(product->path);
    ReleasePackageFiles(product);
    FreeDirectoryNodes(&product->defaultDirectories);
    PoolFree(product);
}

void ReleasePackageFiles(PackageProduct* product) {
    PackageFile* file = product->files;
    while (file) {
        // The link must be read before its entry is freed.
        PackageFile* next = file->next;
        PoolFree(file);
        file = next;
    }
    // The product can outlive its entries; with the list emptied, a second call finds nothing to
    // free.
    product->files = nullptr;
    product->alternateNames = nullptr;
    std::memset(product->nameIndex, 0, sizeof product->nameIndex);
}
