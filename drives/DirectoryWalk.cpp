#include "drives/DirectoryWalk.h"

#include "base/MemoryPool.h"
#include "base/PoolBlock.h"
#include "drives/DirectoryNode.h"
#include "drives/IgnoredDirectories.h"
#include "platform/kernel/FileInfo.h"
#include "platform/kernel/Find.h"
#include "platform/kernel/TreeWalk.h"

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

namespace {

constexpr qrx::TreeWalkPasses FOLDERS_ONLY = {qrx::ATTR_DIRECTORY, nullptr, 0, 0};

// Appends the subdirectories `walk` answers for the node's folder behind
// the node. `base` is the length of the node's path with its backslash.
// A subdirectory whose path would be too long is stepped over, so that it
// hides none after it; the listing then answers 206 at its end.
uint16_t AppendSubdirectories(qrx::TreeWalk* walk, DirectoryNode* node, size_t base) {
    PoolBlock<char> path(qrx::MAX_PATH_LENGTH);
    std::memcpy(path.Get(), node->path, std::strlen(node->path));
    path.Get()[base - 1] = '\\';
    PoolBlock<qrx::FindEntry> entry;
    // The end of the chain, so that a directory with many
    // subdirectories is not walked again for each one.
    DirectoryNode** tail = &node->next;
    bool steppedOver = false;
    uint16_t rc = qrx::ReadTreeFolder(walk, node->path);
    if (rc == 0)
        rc = qrx::NextTreeFolder(walk, entry.Get());
    while (rc == 0) {
        if ((entry->attributes & qrx::ATTR_DIRECTORY) && !IsDotEntry(entry->name)) {
            size_t nameLength = std::strlen(entry->name);
            if (base + nameLength + 1 > qrx::MAX_PATH_LENGTH) {
                steppedOver = true;
            } else {
                std::memcpy(path.Get() + base, entry->name, nameLength + 1);
                *tail = NewDirectoryNode(path.Get());
                tail = &(*tail)->next;
            }
        }
        rc = qrx::NextTreeFolder(walk, entry.Get());
    }
    if (rc == qrx::RC_NO_MORE_FILES && steppedOver)
        rc = qrx::RC_FILENAME_TOO_LONG;
    return rc;
}

// Expands `node` with the folders of `walk`, or of a walk of its own.
uint16_t Expand(DirectoryNode* node, qrx::TreeWalk* walk) {
    // Cutting off the rest first lets the error path free a partial chain from node->next without
    // touching the nodes that followed before.
    DirectoryNode* kept = node->next;
    node->next = nullptr;

    size_t length = std::strlen(node->path);
    // The path, a backslash and "*" must fit the system's path length.
    bool needsSlash = length == 0 || node->path[length - 1] != '\\';
    size_t base = length + (needsSlash ? 1 : 0);
    uint16_t rc = 0;
    if (base + 2 > qrx::MAX_PATH_LENGTH) {
        rc = qrx::RC_FILENAME_TOO_LONG;
    } else {
        qrx::TreeWalk* own = nullptr;
        if (!walk)
            rc = qrx::StartTreeWalk(node->path, FOLDERS_ONLY, &own);
        if (rc == 0)
            rc = AppendSubdirectories(walk ? walk : own, node, base);
        // own is still null when the caller passed a walk, so that walk is not ended here.
        qrx::EndTreeWalk(own);
    }

    // Running out of entries is the normal end of a listing, also for a folder without
    // subdirectories.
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

    // With A followed by B, and A1 and A2 found below A, the list becomes A, A1, A2, B.
    DirectoryNode* last = node;
    while (last->next)
        last = last->next;
    last->next = kept;
    return rc;
}

} // namespace

qrx::Result ExpandDirectoryNode(DirectoryNode* node) {
    return Expand(node, nullptr);
}

qrx::Result ExpandWalkedDirectoryNode(qrx::TreeWalk* walk, DirectoryNode* node) {
    return Expand(node, walk);
}

void FreeDirectoryNode(DirectoryNode* node) {
    PoolFree(node->path);
    PoolFree(node);
}

void FreeDirectoryNodes(DirectoryNode** list) {
    DirectoryNode* node = *list;
    while (node) {
        // The successor must be read before the node that holds it is freed.
        DirectoryNode* next = node->next;
        FreeDirectoryNode(node);
        node = next;
    }
    *list = nullptr;
}
