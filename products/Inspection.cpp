#include "products/Inspection.h"

#include "control/MemoryPool.h"
#include "drives/DirectoryNode.h"
#include "drives/DirectoryWalk.h"
#include "drives/IgnoredDirectories.h"
#include "platform/kernel/FileInfo.h"
#include "platform/kernel/Find.h"
#include "products/LevelFile.h"

#include <cstring>

namespace {

constexpr uint16_t LEVEL_FILE_ATTRIBUTES =
    qrx::ATTR_READONLY | qrx::ATTR_HIDDEN | qrx::ATTR_SYSTEM | qrx::ATTR_ARCHIVE;

} // namespace

uint16_t InspectDrive(char letter, ProductRecord** products) {
    char root[] = "X:\\";
    root[0] = letter;
    DirectoryNode* walk = nullptr;
    AppendDirectoryNode(root, &walk);

    uint16_t rc = 0;
    while (walk && rc == 0) {
        DirectoryNode* node = walk;
        rc = ExpandDirectoryNode(node);
        if (rc == 0)
            rc = ReadDirectoryLevelFiles(node->path, products);
        walk = node->next;
        FreeDirectoryNode(node);
    }
    FreeDirectoryNodes(&walk);
    return rc;
}

uint16_t ReadDirectoryLevelFiles(const char* directory, ProductRecord** products) {
    char path[qrx::MAX_PATH_LENGTH];
    size_t length = std::strlen(directory);
    bool slash = length == 0 || directory[length - 1] != '\\';
    size_t base = length + (slash ? 1 : 0);
    static const char pattern[] = "SYSLEVEL.*";

    uint16_t rc = 0;
    if (base + sizeof pattern > sizeof path) {
        rc = qrx::RC_FILENAME_TOO_LONG;
    } else {
        std::memcpy(path, directory, length);
        if (slash)
            path[length] = '\\';
        std::memcpy(path + base, pattern, sizeof pattern);

        qrx::FindHandle search = qrx::FIND_NEW;
        qrx::FindEntry* entry = static_cast<qrx::FindEntry*>(PoolAlloc(sizeof(qrx::FindEntry)));
        rc = qrx::FindFirst(path, &search, LEVEL_FILE_ATTRIBUTES, entry);
        while (rc == 0) {
            size_t nameLength = std::strlen(entry->name);
            if (base + nameLength + 1 > sizeof path) {
                rc = qrx::RC_FILENAME_TOO_LONG;
                break;
            }
            std::memcpy(path + base, entry->name, nameLength + 1);
            // A file that cannot be read or is no level file is skipped.
            ReadLevelFile(path, products);
            rc = qrx::FindNext(search, entry);
        }
        if (search != qrx::FIND_NEW)
            qrx::FindClose(search);
        PoolFree(entry);
    }

    if (rc == qrx::RC_NO_MORE_FILES)
        return 0;
    if (rc == qrx::RC_FILENAME_TOO_LONG) {
        LogIgnoredDirectories(directory);
        return 0;
    }
    return rc;
}
