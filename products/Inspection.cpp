#include "products/Inspection.h"

#include "base/PoolBlock.h"
#include "drives/DirectoryNode.h"
#include "drives/DirectoryWalk.h"
#include "drives/IgnoredDirectories.h"
#include "platform/kernel/FileInfo.h"
#include "platform/kernel/Find.h"
#include "platform/kernel/TreeWalk.h"
#include "products/LevelFile.h"

#include <cstring>

namespace {

constexpr uint16_t LEVEL_FILE_ATTRIBUTES =
    qrx::ATTR_READONLY | qrx::ATTR_HIDDEN | qrx::ATTR_SYSTEM | qrx::ATTR_ARCHIVE;
constexpr char LEVEL_FILE_PATTERN[] = "SYSLEVEL.*";

// Reads the level files of `directory` that `next` hands out, one a call,
// as a listing does (0 or the end). A file whose path would be too long is
// stepped over, so that it hides none after it, and logged at the end.
template <typename Next>
uint16_t ReadListedLevelFiles(const char* directory, ProductRecord** products, Next next) {
    char path[qrx::MAX_PATH_LENGTH];
    size_t length = std::strlen(directory);
    bool slash = length == 0 || directory[length - 1] != '\\';
    size_t base = length + (slash ? 1 : 0);

    uint16_t rc = 0;
    bool steppedOver = false;
    if (base + sizeof LEVEL_FILE_PATTERN > sizeof path) {
        rc = qrx::RC_FILENAME_TOO_LONG;
    } else {
        std::memcpy(path, directory, length);
        if (slash)
            path[length] = '\\';
        std::memcpy(path + base, LEVEL_FILE_PATTERN, sizeof LEVEL_FILE_PATTERN);

        PoolBlock<qrx::FindEntry> entry;
        rc = next(path, entry.Get());
        while (rc == 0) {
            size_t nameLength = std::strlen(entry->name);
            if (base + nameLength + 1 > sizeof path) {
                steppedOver = true;
            } else {
                std::memcpy(path + base, entry->name, nameLength + 1);
                // A file that cannot be read or is no level file is skipped.
                (void)ReadLevelFile(path, products);
            }
            rc = next(nullptr, entry.Get());
        }
    }
    if (rc == qrx::RC_NO_MORE_FILES && steppedOver)
        rc = qrx::RC_FILENAME_TOO_LONG;

    if (rc == qrx::RC_NO_MORE_FILES)
        return 0;
    if (rc == qrx::RC_FILENAME_TOO_LONG) {
        LogIgnoredDirectories(directory);
        return 0;
    }
    return rc;
}

} // namespace

qrx::Result InspectDrive(char letter, ProductRecord** products) {
    char root[] = "X:\\";
    root[0] = letter;
    // One walk reads each folder once for both passes, ahead of the loop
    // below on other threads; hidden and system folders are not walked.
    qrx::TreeWalk* tree = nullptr;
    const qrx::TreeWalkPasses passes = {qrx::ATTR_DIRECTORY, LEVEL_FILE_PATTERN,
                                        LEVEL_FILE_ATTRIBUTES, qrx::TreeWalkReaders()};
    uint16_t rc = qrx::StartTreeWalk(root, passes, &tree);
    if (rc != 0)
        return rc;
    DirectoryNode* walk = nullptr;
    AppendDirectoryNode(root, &walk);

    while (walk && rc == 0) {
        DirectoryNode* node = walk;
        rc = ExpandWalkedDirectoryNode(tree, node);
        if (rc == 0) {
            rc = ReadListedLevelFiles(node->path, products, [&](const char*, qrx::FindEntry* e) {
                return qrx::NextTreeFile(tree, e);
            });
        }
        walk = node->next;
        FreeDirectoryNode(node);
    }
    FreeDirectoryNodes(&walk);
    qrx::EndTreeWalk(tree);
    return rc;
}

qrx::Result ReadDirectoryLevelFiles(const char* directory, ProductRecord** products) {
    qrx::FindHandle search = qrx::FIND_NEW;
    uint16_t rc =
        ReadListedLevelFiles(directory, products, [&](const char* pattern, qrx::FindEntry* e) {
            if (pattern)
                return qrx::FindFirst(pattern, &search, LEVEL_FILE_ATTRIBUTES, e);
            return qrx::FindNext(search, e);
        });
    if (search != qrx::FIND_NEW)
        (void)qrx::FindClose(search);
    return rc;
}
