#include "products/ProductFile.h"

#include "base/MemoryPool.h"
#include "base/PoolBlock.h"
#include "drives/DirectoryWalk.h"
#include "log/Log.h"
#include "platform/kernel/FileInfo.h"
#include "platform/kernel/Find.h"
#include "platform/kernel/PathText.h"
#include "products/BinaryRead.h"
#include "products/LevelFile.h"
#include "products/PackageFiles.h"
#include "products/PackageProduct.h"

#include <cstring>

namespace {

bool IsDotEntry(const char* name) {
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

PackageProduct* NewPackageProduct(const char* path) {
    PackageProduct* product = static_cast<PackageProduct*>(PoolAlloc(sizeof(PackageProduct)));
    // A null next makes the new product the end of the list, and the null directory list gives a
    // failed read a defined start for its cleanup.
    std::memset(product, 0, sizeof *product);
    product->path = PoolCopyText(path);
    return product;
}

void AppendProduct(PackageProduct* product, PackageProduct** list) {
    PackageProduct** link = list;
    while (*link)
        link = &(*link)->next;
    *link = product;
}

void UnlinkProduct(PackageProduct* product, PackageProduct** list) {
    // Walking the links rather than the products lets the head of the list be removed like any
    // other element.
    for (PackageProduct** link = list; *link; link = &(*link)->next) {
        if (*link == product) {
            *link = product->next;
            return;
        }
    }
}

// The product file found by the pattern: the first that the listing gives.
uint16_t FindProductFile(const char* directory, char* path) {
    char pattern[qrx::MAX_PATH_LENGTH];
    if (!qrx::JoinPath(directory, PRODUCT_FILE_PATTERN, pattern, sizeof pattern))
        return qrx::RC_FILENAME_TOO_LONG;
    qrx::FindHandle search = qrx::FIND_NEW;
    PoolBlock<qrx::FindEntry> entry;
    uint16_t rc =
        qrx::FindFirst(pattern, &search, qrx::ATTR_NORMAL | qrx::ATTR_READONLY, entry.Get());
    if (search != qrx::FIND_NEW)
        (void)qrx::FindClose(search);
    if (rc == 0 && !qrx::JoinPath(directory, entry->name, path, qrx::MAX_PATH_LENGTH))
        rc = qrx::RC_FILENAME_TOO_LONG;
    return rc;
}

// Steps 4 to 7 of reading a product file whose header is valid.
uint16_t ReadProductBody(qrx::FileHandle file, const ProductFileHeader& header, const char* path,
                         PackageProduct** list) {
    PackageProduct* product = NewPackageProduct(path);
    AppendProduct(product, list);

    uint32_t position = 0;
    uint16_t rc = qrx::MoveFilePointer(file, static_cast<int32_t>(header.levelTableOffset),
                                       qrx::FROM_BEGIN, &position);
    if (rc == 0)
        rc = ReadExactly(file, &product->levelData, sizeof product->levelData);
    if (rc == 0)
        rc = ReadDirectoryStrings(file, header.directoryListLength, header.directoryListOffset,
                                  &product->defaultDirectories);
    std::string why;
    if (rc == 0)
        rc = ReadPackageFiles(file, header.fileEntryCount, header.fileEntryOffset, product, &why);
    // The search then fails with its general message: the log says which
    // product file, and what in it, stopped it.
    if (rc == 1 && !why.empty()) {
        std::string line = std::string("The product file ") + path + " is damaged: " + why + ".";
        (void)WriteLogText(line.c_str());
    }
    if (rc != 0) {
        UnlinkProduct(product, list);
        FreeDirectoryNodes(&product->defaultDirectories);
        PoolFree(product->path);
        PoolFree(product);
    }
    return rc;
}

} // namespace

qrx::Result ReadProductFile(PackageProduct** list, const char* directory) {
    char path[qrx::MAX_PATH_LENGTH];
    uint16_t rc = FindProductFile(directory, path);
    if (rc != 0)
        return rc;

    qrx::FileHandle file = qrx::NO_HANDLE;
    rc = OpenForReading(path, qrx::SHARE_DENY_WRITE, &file);
    if (rc != 0)
        return rc;

    ProductFileHeader header{};
    rc = ReadExactly(file, &header, sizeof header);
    if (rc == 0 && header.formatVersion != PRODUCT_FORMAT_VERSION)
        rc = 1;
    if (rc == 0)
        rc = ReadProductBody(file, header, path, list);
    (void)qrx::CloseFile(file);
    return rc;
}

qrx::Result ReadPackageProducts(PackageProduct** list, const char* source) {
    char pattern[qrx::MAX_PATH_LENGTH];
    if (!qrx::JoinPath(source, "FIX\\*", pattern, sizeof pattern))
        return qrx::RC_FILENAME_TOO_LONG;
    size_t base = std::strlen(pattern) - 1; // where a subdirectory's name goes

    qrx::FindHandle search = qrx::FIND_NEW;
    PoolBlock<qrx::FindEntry> entry;
    uint16_t rc = qrx::FindFirst(pattern, &search, qrx::ATTR_DIRECTORY, entry.Get());
    while (rc == 0) {
        if ((entry->attributes & qrx::ATTR_DIRECTORY) && !IsDotEntry(entry->name)) {
            if (base + std::strlen(entry->name) + 1 > qrx::MAX_PATH_LENGTH) {
                rc = qrx::RC_FILENAME_TOO_LONG;
                break;
            }
            std::strcpy(pattern + base, entry->name);
            // A subdirectory without a product file (18) ends the scan.
            rc = ReadProductFile(list, pattern);
            if (rc != 0)
                break;
        }
        rc = qrx::FindNext(search, entry.Get());
    }
    if (search != qrx::FIND_NEW)
        (void)qrx::FindClose(search);
    return rc == qrx::RC_NO_MORE_FILES ? 0 : rc;
}
