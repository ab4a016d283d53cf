/*
 * Decides whether a directory falls under the specifications of one product or of any selected,
 * paired product in a list. Each specification is resolved against the product's path, and the
 * first match ends the search.
 */
#include "engine/DirectoryMembership.h"

#include "drives/DirectoryNode.h"
#include "platform/kernel/FileInfo.h"
#include "products/DirectorySpec.h"
#include "products/PackageProduct.h"
#include "products/ProductRecord.h"

#include <cstring>

namespace {

bool SpecMatches(const char* directory, const char* spec, const char* anchor) {
    char path[qrx::MAX_PATH_LENGTH];
    uint16_t kind = ClassifyDirectorySpec(path, spec, anchor);
    if (kind == SPEC_INVALID)
        return false;
    if (path[0] == '+') {
        // An any-drive text names the directory's own drive when the path is there.
        path[0] = directory[0];
        if (!qrx::PathExists(path))
            path[0] = '+';
    }
    return DirectoryUnderSpec(directory, path, kind);
}

bool AnySpecMatches(const char* directory, const DirectoryNode* specs, const char* anchor) {
    for (const DirectoryNode* spec = specs; spec; spec = spec->next) {
        if (SpecMatches(directory, spec->path, anchor))
            return true;
    }
    return false;
}

} // namespace

bool DirectoryBelongsToProduct(const char* directory, const ProductRecord* product,
                               uint16_t ownFirst) {
    if (!product->packageProduct)
        return false;
    // With `ownFirst` zero the product's own directories are not tried at all, rather than tried
    // later. Both lists use the product's own path as anchor.
    if (ownFirst && AnySpecMatches(directory, product->defaultDirectories, product->path))
        return true;
    return AnySpecMatches(directory, product->packageProduct->defaultDirectories, product->path);
}

bool DirectoryClaimedByAnyProduct(const char* directory, const ProductRecord* products,
                                  uint16_t ownFirst) {
    for (const ProductRecord* product = products; product; product = product->next) {
        if (product->packageProduct && product->selected &&
            DirectoryBelongsToProduct(directory, product, ownFirst))
            return true;
    }
    return false;
}
