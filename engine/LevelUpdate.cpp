#include "engine/LevelUpdate.h"

#include "base/RunRecord.h"
#include "drives/DirectoryNode.h"
#include "engine/DirectoryMembership.h"
#include "engine/KeptAttributes.h"
#include "platform/kernel/DurableWrites.h"
#include "platform/kernel/FileInfo.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/PathText.h"
#include "platform/kernel/Paths.h"
#include "products/BinaryRead.h"
#include "products/DirectorySpec.h"
#include "products/LevelFile.h"
#include "products/PackageProduct.h"
#include "products/ProductRecord.h"

#include <cstring>

namespace {

constexpr uint32_t COPY_CHUNK = 512;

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

// Checks that the open file still is a level file (a file changed since it
// was read is not written over) and gives its table's offset.
uint16_t ReadTableOffset(qrx::FileHandle file, uint32_t* tableOffset) {
    LevelFileHeader header{};
    uint16_t rc = ReadExactly(file, &header, sizeof header);
    if (rc != 0)
        return rc;
    if (!IsLevelFileHeader(header))
        return 1;
    *tableOffset = header.tableOffset;
    return 0;
}

// Copies the bytes before the table unchanged and leaves `to` at the
// table's offset (a file that ends before it gets zeros up to it, as a
// write past the end gives).
uint16_t CopyBeforeTable(qrx::FileHandle from, qrx::FileHandle to, uint32_t tableOffset) {
    uint32_t position = 0;
    uint16_t rc = qrx::MoveFilePointer(from, 0, qrx::FROM_BEGIN, &position);
    char chunk[COPY_CHUNK];
    for (uint32_t left = tableOffset; rc == 0 && left > 0;) {
        uint32_t got = 0;
        rc = qrx::ReadFile(from, chunk, left < sizeof chunk ? left : sizeof chunk, &got);
        if (rc != 0 || got == 0)
            break;
        rc = Write(to, chunk, got);
        left -= got;
    }
    if (rc == 0)
        rc =
            qrx::MoveFilePointer(to, static_cast<int32_t>(tableOffset), qrx::FROM_BEGIN, &position);
    return rc;
}

// The run's directories that belong to this product, or to no product;
// one claimed only by another product is left out. A directory that no
// longer classifies is left out too, and the others are still written.
uint16_t WriteServiceDirectories(qrx::FileHandle file, const ProductRecord* product,
                                 const ProductRecord* products) {
    if (!product->serviceDirectories)
        return 0;
    uint16_t rc = 0;
    char classified[qrx::MAX_PATH_LENGTH];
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

// The new file takes the old one's place with the old one's extended
// attributes, attribute record (a file server's whole, its creation time
// and the bits only it knows included), creation stamp and attributes
// (read-only added), flushed to the disk before and after the move.
uint16_t PutInPlace(const char* temp, const char* path, const qrx::FileStatus& old,
                    uint16_t attributes) {
    uint16_t rc = CopyExtendedAttributes(path, temp);
    if (rc == 0)
        rc = qrx::CopyAttributeRecord(path, temp);
    qrx::FileStatus kept{};
    kept.creationDate = old.creationDate;
    kept.creationTime = old.creationTime;
    kept.attributes = attributes;
    if (rc == 0)
        rc = qrx::SetPathInfo(temp, kept);
    if (rc == 0)
        rc = qrx::FlushDrive(temp);
    // The move replaces no read-only file.
    if (rc == 0 && (rc = qrx::SetFileAttributes(path, qrx::ATTR_NORMAL)) == 0) {
        rc = qrx::RenameOver(temp, path);
        if (rc != 0) // as far as it goes: the move's code is the answer
            (void)qrx::SetFileAttributes(
                path, static_cast<uint16_t>(old.attributes & ~qrx::ATTR_DIRECTORY));
    }
    if (rc == 0)
        return qrx::FlushDrive(path);
    // The failed step's code is the answer; what is left beside the level
    // file is removed again by the next rewrite.
    (void)qrx::SetFileAttributes(temp, qrx::ATTR_NORMAL);
    (void)qrx::DeleteFile(temp);
    return rc;
}

// A new file beside the level file; one a killed run left there goes first.
uint16_t CreateNewFile(const char* temp, qrx::FileHandle* file) {
    // The open below replaces what a refused delete leaves, or says why not.
    if (qrx::PathExists(temp)) {
        (void)qrx::SetFileAttributes(temp, qrx::ATTR_NORMAL);
        (void)qrx::DeleteFile(temp);
    }
    uint16_t action = 0;
    return qrx::OpenFile(temp, file, &action, 0, qrx::ATTR_NORMAL,
                         qrx::OPEN_REPLACE_IF_EXISTS | qrx::OPEN_CREATE_IF_NEW,
                         qrx::ACCESS_READWRITE | qrx::SHARE_DENY_READWRITE);
}

} // namespace

qrx::Result UpdateLevelFiles(ProductRecord* products) {
    uint16_t first = 0;
    for (ProductRecord* product = products; product; product = product->next) {
        if (!product->packageProduct)
            continue;
        char before[LEVEL_WIDTH + 1] = "";
        std::memcpy(before, product->levelData.currentLevel, LEVEL_WIDTH);
        MoveToPackageLevel(product);
        char after[LEVEL_WIDTH + 1] = "";
        std::memcpy(after, product->levelData.currentLevel, LEVEL_WIDTH);
        uint16_t rc = RewriteLevelFile(product, products);
        RecordLevelFile(product->path,
                        rc == 0 ? LevelFileResult::Rewritten : LevelFileResult::Failed,
                        rc == 0 ? after : before);
        // A file rewritten at the level it had changes nothing anyone
        // looks at: the run's record counts only a level that moved.
        if (rc == 0 && std::strcmp(before, after) != 0)
            RecordChanged();
        if (rc != 0 && first == 0)
            first = rc;
    }
    return first;
}

qrx::Result RewriteLevelFile(const ProductRecord* product, const ProductRecord* products) {
    qrx::FileStatus old{};
    uint16_t rc = qrx::QueryPathInfo(product->path, &old);
    if (rc != 0)
        return rc;
    // Read with writers kept out while the new file is made from it.
    qrx::FileHandle source = qrx::NO_HANDLE;
    uint16_t action = 0;
    rc = qrx::OpenFile(product->path, &source, &action, 0, 0,
                       qrx::OPEN_IF_EXISTS | qrx::OPEN_FAIL_IF_NEW,
                       qrx::ACCESS_READ | qrx::SHARE_DENY_WRITE);
    if (rc != 0)
        return rc;
    uint32_t tableOffset = 0;
    char temp[qrx::MAX_PATH_LENGTH];
    qrx::FileHandle file = qrx::NO_HANDLE;
    rc = ReadTableOffset(source, &tableOffset);
    if (rc == 0 && !qrx::SiblingPath(product->path, LEVEL_TEMP_NAME, temp, sizeof temp))
        rc = qrx::RC_FILENAME_TOO_LONG;
    if (rc == 0)
        rc = CreateNewFile(temp, &file);
    // A file left unwritten keeps what it had.
    if (rc != 0) {
        (void)qrx::CloseFile(source);
        return rc;
    }

    rc = CopyBeforeTable(source, file, tableOffset);
    (void)qrx::CloseFile(source);
    if (rc == 0)
        rc = Write(file, &product->levelData, sizeof product->levelData);
    bool tableWritten = rc == 0;
    if (rc == 0)
        rc = WriteServiceDirectories(file, product, products);
    (void)qrx::CloseFile(file);
    uint16_t attributes =
        static_cast<uint16_t>((old.attributes | qrx::ATTR_READONLY) & ~qrx::ATTR_DIRECTORY);
    // Without its table the new file is worth nothing: the old one stays
    // whole. One whose table was written takes its place even when a
    // directory did not fit, so the level it records is the new one.
    if (!tableWritten) { // the write's code is the answer
        (void)qrx::DeleteFile(temp);
        (void)qrx::SetFileAttributes(product->path, attributes);
        return rc;
    }
    uint16_t placed = PutInPlace(temp, product->path, old, attributes);
    return rc != 0 ? rc : placed;
}
