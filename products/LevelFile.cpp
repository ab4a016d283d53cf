#include "products/LevelFile.h"

#include "base/MemoryPool.h"
#include "base/PoolBlock.h"
#include "drives/DirectoryNode.h"
#include "drives/DirectoryWalk.h"
#include "platform/kernel/FileInfo.h"
#include "products/BinaryRead.h"
#include "products/DirectorySpec.h"
#include "products/ProductRecord.h"

#include <cstring>

namespace {

bool HasRefreshRule(const LevelData& level) {
    return level.systemId == SYSTEM_ID_OS && level.edition == 0 && level.version == 0x13 &&
           level.revision == 0 && level.refresh == 0 &&
           level.currentLevel[LEVEL_COUNTRY_POSITION] != '0';
}

void InitialiseRecord(ProductRecord* record, const char* path) {
    record->next = nullptr;
    record->path = PoolCopyText(path);
    record->listIndex = -1;
    record->packageProduct = nullptr;
    record->defaultDirectories = nullptr;
    record->serviceDirectories = nullptr;
    record->selected = 0;
    record->flags = HasRefreshRule(record->levelData) ? PRODUCT_REFRESH_RULE : 0;
}

void AppendRecord(ProductRecord* record, ProductRecord** list) {
    ProductRecord** link = list;
    while (*link)
        link = &(*link)->next;
    *link = record;
}

} // namespace

bool IsLevelFileHeader(const LevelFileHeader& header) {
    // A table inside the header would be read from the header's own bytes,
    // and the level update would write it over them.
    return header.signature == LEVEL_SIGNATURE && std::memcmp(header.tag, LEVEL_TAG, 9) == 0 &&
           header.tableOffset >= sizeof(LevelFileHeader);
}

qrx::Result ReadLevelFile(const char* path, ProductRecord** list) {
    qrx::FileHandle file = qrx::NO_HANDLE;
    uint16_t rc = OpenForReading(path, qrx::SHARE_DENY_NONE, &file);
    if (rc != 0)
        return rc;

    LevelFileHeader header{};
    rc = ReadExactly(file, &header, sizeof header);
    // A file too short for its header is not a level file.
    if (rc == 1 || (rc == 0 && !IsLevelFileHeader(header))) {
        (void)qrx::CloseFile(file);
        return 0;
    }
    if (rc != 0) {
        (void)qrx::CloseFile(file);
        return rc;
    }

    uint32_t position = 0;
    rc = qrx::MoveFilePointer(file, static_cast<int32_t>(header.tableOffset), qrx::FROM_BEGIN,
                              &position);
    if (rc != 0) {
        (void)qrx::CloseFile(file);
        return rc;
    }

    ProductRecord* record = static_cast<ProductRecord*>(PoolAlloc(sizeof(ProductRecord)));
    rc = ReadExactly(file, &record->levelData, sizeof record->levelData);
    if (rc != 0) {
        PoolFree(record);
        (void)qrx::CloseFile(file);
        // A table cut short makes the file not a level file.
        return rc == 1 ? 0 : rc;
    }
    InitialiseRecord(record, path);
    AppendRecord(record, list);

    position += sizeof(LevelData);
    qrx::FileStatus status{};
    if (qrx::QueryFileInfo(file, &status) == 0 && status.size > position) {
        // A damaged list only leaves the record without default directories.
        (void)ReadDirectoryStrings(file, status.size - position, position,
                                   &record->defaultDirectories);
    }
    (void)qrx::CloseFile(file);
    return 0;
}

qrx::Result ReadDirectoryStrings(qrx::FileHandle file, uint32_t length, uint32_t position,
                                 DirectoryNode** list) {
    uint32_t at = 0;
    uint16_t rc = qrx::MoveFilePointer(file, static_cast<int32_t>(position), qrx::FROM_BEGIN, &at);
    if (rc != 0)
        return rc;
    if (length == 0)
        return 0;
    // The pool grants blocks below 64 KB; texts beyond that end the list,
    // as any text that does not end inside the data read.
    if (length > POOL_LARGEST_REQUEST)
        length = POOL_LARGEST_REQUEST;

    PoolBlock<char> text(static_cast<uint16_t>(length));
    const char* bytes = text.Get();
    rc = ReadExactly(file, text.Get(), length);
    if (rc != 0) {
        FreeDirectoryNodes(list);
        return rc;
    }

    char expanded[qrx::MAX_PATH_LENGTH];
    uint32_t next = 0;
    while (next < length && bytes[next] != '\0') {
        const void* end = std::memchr(bytes + next, '\0', length - next);
        if (!end)
            break;
        // A text that does not fit a path whole is dropped: cut, it could
        // name another directory.
        if (ExpandDirectoryText(bytes + next, expanded, sizeof expanded))
            AppendDirectoryNode(expanded, list);
        next = static_cast<uint32_t>(static_cast<const char*>(end) - bytes) + 1;
    }
    return 0;
}
