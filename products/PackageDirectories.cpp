/*
 * Finds the directories under a root that hold files by names the package knows. The search builds
 * a private list of nodes, expands each one, then keeps or drops it according to whether its
 * listing shows a name of one of the products. The surviving run enters the caller's list only at
 * the end, so a failed walk leaves that list as it was. Excluded directories are dropped too, but
 * their subdirectories are still visited and judged.
 */
#include "products/PackageDirectories.h"

#include "base/MemoryPool.h"
#include "drives/DirectoryNode.h"
#include "drives/DirectoryWalk.h"
#include "platform/kernel/FileInfo.h"
#include "platform/kernel/Find.h"
#include "products/FieldText.h"
#include "products/PackageFile.h"
#include "products/PackageFiles.h"
#include "products/PackageProduct.h"

#include <cstring>

// The installation directories of the maker's network, database and
// communications products, which carry files of the same names as the
// system's own.
const char* const DirectoryExclusions[] = {"\\QRXNET", "\\QRXDATA", "\\QRXLINK", nullptr};

namespace {

constexpr uint16_t LISTED_FILE_ATTRIBUTES =
    qrx::ATTR_READONLY | qrx::ATTR_HIDDEN | qrx::ATTR_SYSTEM;

char FoldLetter(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool BeginsWith(const char* text, const char* prefix) {
    // A text shorter than the prefix fails at its own zero, so the loop does not read past it.
    for (; *prefix; ++prefix, ++text) {
        if (FoldLetter(*text) != FoldLetter(*prefix))
            return false;
    }
    return true;
}

bool IsExcluded(const char* directory) {
    // The prefixes have no drive, so "D:\QRXNET\BIN" is compared from its first backslash; the
    // length check keeps that skip of two inside the text.
    if (std::strlen(directory) < 2)
        return false;
    for (const char* const* prefix = DirectoryExclusions; *prefix; ++prefix) {
        if (BeginsWith(directory + 2, *prefix))
            return true;
    }
    return false;
}

bool ProductHoldsFile(const PackageProduct* product, const char* name) {
    if (FindPackageFile(name, product))
        return true;
    for (const PackageFile* file = product->alternateNames; file; file = file->nextAlternate) {
        if (FieldEqualsNoCase(file->entry.alternateName, FILE_NAME_WIDTH, name))
            return true;
    }
    return false;
}

bool AnyProductHoldsFile(const PackageProduct* products, const char* name) {
    for (const PackageProduct* product = products; product; product = product->next) {
        if (ProductHoldsFile(product, name))
            return true;
    }
    return false;
}

// Inserts the run `walk` into `result` before the first node of a later
// drive than `drive`, or at the end.
void MergeRun(DirectoryNode* walk, DirectoryNode** result, char drive) {
    if (!walk)
        return;
    DirectoryNode* last = walk;
    while (last->next)
        last = last->next;
    DirectoryNode** link = result;
    // Nodes of the same drive are passed too: a D run put into C, D, E lands after D and before E.
    while (*link &&
           static_cast<unsigned char>((*link)->path[0]) <= static_cast<unsigned char>(drive))
        link = &(*link)->next;
    last->next = *link;
    *link = walk;
}

} // namespace

bool DirectoryHoldsPackageFiles(const char* directory, const PackageProduct* packageProducts) {
    char pattern[qrx::MAX_PATH_LENGTH];
    size_t length = std::strlen(directory);
    bool slash = length == 0 || directory[length - 1] != '\\';
    // The 2 covers the star and its zero; a directory without room for them counts as holding no
    // package files.
    if (length + (slash ? 1 : 0) + 2 > sizeof pattern)
        return false;
    std::memcpy(pattern, directory, length);
    if (slash)
        pattern[length++] = '\\';
    std::strcpy(pattern + length, "*");

    bool match = false;
    qrx::FindHandle search = qrx::FIND_NEW;
    qrx::FindEntry* entry = static_cast<qrx::FindEntry*>(PoolAlloc(sizeof(qrx::FindEntry)));
    uint16_t rc = qrx::FindFirst(pattern, &search, LISTED_FILE_ATTRIBUTES, entry);
    // One match settles the question; a search that fails before any match leaves the answer
    // false.
    while (rc == 0 && !match) {
        match = AnyProductHoldsFile(packageProducts, entry->name);
        if (!match)
            rc = qrx::FindNext(search, entry);
    }
    if (search != qrx::FIND_NEW)
        qrx::FindClose(search);
    PoolFree(entry);
    return match && !IsExcluded(directory);
}

uint16_t SearchPackageDirectories(const char* root, DirectoryNode** result,
                                  const PackageProduct* packageProducts) {
    DirectoryNode* walk = nullptr;
    AppendDirectoryNode(root, &walk);

    // Holding the address of the link lets a node be unhooked without its predecessor. Expansion
    // comes before the verdict, so the subdirectories it adds stay in the list when their parent
    // is dropped.
    DirectoryNode** link = &walk;
    while (*link) {
        DirectoryNode* node = *link;
        uint16_t rc = ExpandDirectoryNode(node);
        if (rc == qrx::RC_PATH_NOT_FOUND) {
            // The directory vanished during the search.
            *link = node->next;
            FreeDirectoryNode(node);
            continue;
        }
        if (rc != 0) {
            FreeDirectoryNodes(&walk);
            return rc;
        }
        if (DirectoryHoldsPackageFiles(node->path, packageProducts)) {
            link = &node->next;
        } else {
            *link = node->next;
            FreeDirectoryNode(node);
        }
    }
    MergeRun(walk, result, root[0]);
    return 0;
}
