#include "engine/DirectoryMembership.h"

#include "drives/DirectoryNode.h"
#include "platform/kernel/Country.h"
#include "platform/kernel/FileInfo.h"
#include "products/DirectorySpec.h"
#include "products/PackageProduct.h"
#include "products/ProductRecord.h"

#include <cctype>
#include <cstring>

namespace {

char Upper(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

// `directory` begins with `path` (case-insensitive over the path's length)
// and goes on with nothing or a backslash.
bool IsWithinTree(const char* directory, const char* path) {
    size_t length = std::strlen(path);
    if (std::strlen(directory) < length)
        return false;
    char head[qrx::MAX_PATH_LENGTH];
    std::memcpy(head, directory, length);
    head[length] = '\0';
    if (qrx::CompareNoCase(head, path) != 0)
        return false;
    char next = directory[length];
    return next == '\0' || next == '\\';
}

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
    switch (kind) {
    case SPEC_DIRECTORY:
    case SPEC_DIRECTORY_MARKED:
        return qrx::CompareNoCase(directory, path) == 0;
    case SPEC_TREE:
        return IsWithinTree(directory, path);
    case SPEC_WHOLE_DRIVE:
        return directory[0] != '\0' && Upper(directory[0]) == Upper(path[0]) &&
               directory[1] == path[1];
    default:
        return false;
    }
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
