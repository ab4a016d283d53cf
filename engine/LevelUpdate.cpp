#include "engine/LevelUpdate.h"

#include "drives/DirectoryNode.h"
#include "engine/DirectoryMembership.h"
#include "platform/kernel/FileInfo.h"
#include "platform/kernel/Files.h"
#include "products/BinaryRead.h"
#include "products/LevelFile.h"
#include "products/PackageProduct.h"
#include "products/ProductRecord.h"
#include "products/DirectorySpec.h"

#include <cstring>

namespace {

void MoveToPackageLevel(ProductRecord* product) {
    LevelData& level = product->levelData;
    const LevelData& package = product->packageProduct->levelData;
    level.updateWord = package.updateWord;
    if (std::strncmp(level.currentLevel, package.currentLevel, LEVEL_WIDTH) != 0)
        std::memcpy(level.previousLevel, level.currentLevel, LEVEL_WIDTH);
    std::memcpy(level.currentLevel, package.currentLevel, LEVEL_WIDTH);
    if (product->flags & PRODUCT_REFRESH_RULE) {
        std::memcpy(level.previousLevel + LEVEL_DIGITS_POSITION, "5015_", 5);
        level.refresh = 1;
    }
}

uint16_t Write(qrx::FileHandle file, const void* data, uint32_t count) {
    uint32_t done = 0;
    uint16_t rc = qrx::WriteFile(file, data, count, &done);
    if (rc == 0 && done != count)
        rc = qrx::RC_DISK_FULL;
    return rc;
}

// Positions the file at its level table after checking that it still is a
// level file: a file changed since it was read is not written over.
uint16_t SeekLevelTable(qrx::FileHandle file) {
    LevelFileHeader header{};
    uint16_t rc = ReadExactly(file, &header, sizeof header);
    if (rc != 0)
        return rc;
    if (!IsLevelFileHeader(header))
        return 1;
    uint32_t position = 0;
    return qrx::MoveFilePointer(file, static_cast<int32_t>(header.tableOffset), qrx::FROM_BEGIN,
                                &position);
}

// The run's directories that belong to this product, or to no product;
// one claimed only by another product is left out. A directory that no
// longer classifies is left out too, and the others are still written.
uint16_t WriteServiceDirectories(qrx::FileHandle file, const ProductRecord* product,
                                 const ProductRecord* products) {
    if (!product->serviceDirectories)
        return 0;
    uint16_t rc = 0;
    char classified[SPEC_TEXT_SIZE];
    for (const DirectoryNode* node = product->serviceDirectories; node && rc == 0;
         node = node->next) {
        if (ClassifyDirectorySpec(classified, node->path, product->path) == SPEC_INVALID)
            continue;
        if (DirectoryClaimedByAnyProduct(classified, products, 0) &&
            !DirectoryBelongsToProduct(classified, product, 0))
            continue;
        // On the level file's own drive the directory is kept without its drive.
        const char* text = node->path;
        if (text[0] == product->path[0] && text[0] != '\0' && text[1] == ':')
            text += 2;
        rc = Write(file, text, static_cast<uint32_t>(std::strlen(text) + 1));
    }
    if (rc == 0)
        rc = Write(file, "", 1);
    return rc;
}

} // namespace

uint16_t UpdateLevelFiles(ProductRecord* products) {
    uint16_t first = 0;
    for (ProductRecord* product = products; product; product = product->next) {
        if (!product->packageProduct)
            continue;
        MoveToPackageLevel(product);
        uint16_t rc = RewriteLevelFile(product, products);
        if (rc != 0 && first == 0)
            first = rc;
    }
    return first;
}

uint16_t RewriteLevelFile(const ProductRecord* product, const ProductRecord* products) {
    uint16_t attributes = 0;
    uint16_t rc = qrx::QueryFileAttributes(product->path, &attributes);
    if (rc == 0)
        rc = qrx::SetFileAttributes(product->path, qrx::ATTR_NORMAL);
    if (rc != 0)
        return rc;
    qrx::FileHandle file = qrx::NO_HANDLE;
    uint16_t action = 0;
    rc = qrx::OpenFile(product->path, &file, &action, 0, 0,
                       qrx::OPEN_IF_EXISTS | qrx::OPEN_FAIL_IF_NEW,
                       qrx::ACCESS_READWRITE | qrx::SHARE_DENY_WRITE);
    if (rc == 0) {
        rc = SeekLevelTable(file);
        if (rc != 0)
            qrx::CloseFile(file);
    }
    // A file left unwritten keeps the attributes it had.
    if (rc != 0) {
        qrx::SetFileAttributes(product->path,
                               static_cast<uint16_t>(attributes & ~qrx::ATTR_DIRECTORY));
        return rc;
    }

    rc = Write(file, &product->levelData, sizeof product->levelData);
    bool tableWritten = rc == 0;
    if (rc == 0)
        rc = WriteServiceDirectories(file, product, products);
    // Only a file whose table was written is cut behind what was written.
    if (tableWritten) {
        uint32_t position = 0;
        if (qrx::MoveFilePointer(file, 0, qrx::FROM_CURRENT, &position) == 0)
            qrx::SetFileSize(file, position);
    }
    qrx::CloseFile(file);
    qrx::SetFileAttributes(product->path, qrx::ATTR_READONLY);
    return rc;
}
