#include "drives/DirectoryWalk.h"

#include "control/MemoryPool.h"
#include "drives/DirectoryNode.h"
#include "drives/IgnoredDirectories.h"
#include "platform/kernel/FileInfo.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Find.h"

#include <cstring>

namespace {

DirectoryNode* NewDirectoryNode(const char* path) {
    DirectoryNode* node = static_cast<DirectoryNode*>(PoolAlloc(sizeof(DirectoryNode)));
    node->next = nullptr;
    node->path = PoolCopyText(path);
    node->listIndex = -1;
    node->selected = 0;
    node->listed = 0;
    node->preselected = 0;
    node->dialogState = 0;
    return node;
}

bool IsDotEntry(const char* name) {
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

} // namespace

void AppendDirectoryNode(const char* path, DirectoryNode** list) {
    DirectoryNode* node = NewDirectoryNode(path);
    DirectoryNode** link = list;
    while (*link)
        link = &(*link)->next;
    *link = node;
}

uint16_t ExpandDirectoryNode(DirectoryNode* node) {
    DirectoryNode* kept = node->next;
    node->next = nullptr;

    char* pattern = static_cast<char*>(PoolAlloc(qrx::MAX_PATH_LENGTH));
    size_t length = std::strlen(node->path);
    uint16_t rc = 0;
    // The path, a backslash and "*" must fit the system's path length.
    bool needsSlash = length == 0 || node->path[length - 1] != '\\';
    size_t base = length + (needsSlash ? 1 : 0);
    if (base + 2 > qrx::MAX_PATH_LENGTH) {
        rc = qrx::RC_FILENAME_TOO_LONG;
    } else {
        std::memcpy(pattern, node->path, length);
        if (needsSlash)
            pattern[length] = '\\';
        std::strcpy(pattern + base, "*");

        qrx::FindHandle search = qrx::FIND_NEW;
        qrx::FindEntry* entry = static_cast<qrx::FindEntry*>(PoolAlloc(sizeof(qrx::FindEntry)));
        // The end of the chain, so that a directory with many
        // subdirectories is not walked again for each one.
        DirectoryNode** tail = &node->next;
        rc = qrx::FindFirst(pattern, &search, qrx::ATTR_DIRECTORY, entry);
        while (rc == 0) {
            if ((entry->attributes & qrx::ATTR_DIRECTORY) && !IsDotEntry(entry->name)) {
                size_t nameLength = std::strlen(entry->name);
                if (base + nameLength + 1 > qrx::MAX_PATH_LENGTH) {
                    rc = qrx::RC_FILENAME_TOO_LONG;
                    break;
                }
                std::memcpy(pattern + base, entry->name, nameLength + 1);
                *tail = NewDirectoryNode(pattern);
                tail = &(*tail)->next;
            }
            rc = qrx::FindNext(search, entry);
        }
        if (search != qrx::FIND_NEW)
            qrx::FindClose(search);
        PoolFree(entry);
    }
    PoolFree(pattern);

    if (rc == qrx::RC_NO_MORE_FILES) {
        rc = 0;
    } else if (rc == qrx::RC_FILENAME_TOO_LONG) {
        LogIgnoredDirectories(node->path);
        rc = 0;
    } else if (rc != 0) {
        FreeDirectoryNodes(&node->next);
        node->next = kept;
        return rc;
    }

    DirectoryNode* last = node;
    while (last->next)
        last = last->next;
    last->next = kept;
    return rc;
}

void FreeDirectoryNode(DirectoryNode* node) {
    PoolFree(node->path);
    PoolFree(node);
}

void FreeDirectoryNodes(DirectoryNode** list) {
    DirectoryNode* node = *list;
    while (node) {
        DirectoryNode* next = node->next;
        FreeDirectoryNode(node);
        node = next;
    }
    *list = nullptr;
}
