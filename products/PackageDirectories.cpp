#include "products/PackageDirectories.h"

#include "base/PoolBlock.h"
#include "drives/DirectoryNode.h"
#include "drives/DirectoryWalk.h"
#include "platform/kernel/FileInfo.h"
#include "platform/kernel/Find.h"
#include "platform/kernel/PathText.h"
#include "platform/kernel/TreeWalk.h"
#include "products/FieldText.h"
#include "products/PackageFile.h"
#include "products/PackageFiles.h"
#include "products/PackageNameIndex.h"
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
    if (!qrx::JoinPath(directory, "*", pattern, sizeof pattern))
        return false;

    bool match = false;
    qrx::FindHandle search = qrx::FIND_NEW;
    PoolBlock<qrx::FindEntry> entry;
    uint16_t rc = qrx::FindFirst(pattern, &search, LISTED_FILE_ATTRIBUTES, entry.Get());
    while (rc == 0 && !match) {
        match = AnyProductHoldsFile(packageProducts, entry->name);
        if (!match)
            rc = qrx::FindNext(search, entry.Get());
    }
    if (search != qrx::FIND_NEW)
        (void)qrx::FindClose(search);
    return match && !IsExcluded(directory);
}

namespace {

bool IndexHoldsName(const char* name, const void* index) {
    return PackageNameIndexHolds(static_cast<const PackageNameIndex*>(index), name);
}

// The directory test over the folder the walk last read for `directory`:
// the walk's file pass returns only package names, so its first answer
// decides, as the first match of a listing would; a name the system cannot
// hold is left out of both. A path too long for the listing's
// pattern is not listed, so it holds nothing (nor is its folder read).
bool WalkedDirectoryHoldsPackageFiles(qrx::TreeWalk* tree, const char* directory,
                                      qrx::FindEntry* entry) {
    size_t length = std::strlen(directory);
    bool slash = length == 0 || directory[length - 1] != '\\';
    if (length + (slash ? 1 : 0) + 2 > qrx::MAX_PATH_LENGTH)
        return false;
    return qrx::NextTreeFile(tree, entry) == 0 && !IsExcluded(directory);
}

} // namespace

qrx::Result SearchPackageDirectories(const char* root, DirectoryNode** result,
                                     const PackageProduct* packageProducts) {
    // One walk reads each folder once for its subfolders and the package
    // names among its files, ahead of the loop below on other threads; a
    // file that is no package name costs no host call.
    PackageNameIndex* index = BuildPackageNameIndex(packageProducts);
    qrx::TreeWalkPasses passes = {qrx::ATTR_DIRECTORY, "*", LISTED_FILE_ATTRIBUTES,
                                  qrx::TreeWalkReaders()};
    passes.fileNameWanted = IndexHoldsName;
    passes.fileNameContext = index;
    qrx::TreeWalk* tree = nullptr;
    uint16_t rc = qrx::StartTreeWalk(root, passes, &tree);
    if (rc != 0) {
        FreePackageNameIndex(index);
        // A root that vanished holds nothing.
        return rc == qrx::RC_PATH_NOT_FOUND ? 0 : rc;
    }

    DirectoryNode* walk = nullptr;
    AppendDirectoryNode(root, &walk);
    {
        PoolBlock<qrx::FindEntry> entry;
        DirectoryNode** link = &walk;
        while (*link && rc == 0) {
            DirectoryNode* node = *link;
            rc = ExpandWalkedDirectoryNode(tree, node);
            if (rc == qrx::RC_PATH_NOT_FOUND) {
                // The directory vanished during the search.
                rc = 0;
                *link = node->next;
                FreeDirectoryNode(node);
                continue;
            }
            if (rc != 0)
                break;
            if (WalkedDirectoryHoldsPackageFiles(tree, node->path, entry.Get())) {
                link = &node->next;
            } else {
                *link = node->next;
                FreeDirectoryNode(node);
            }
        }
    }
    qrx::EndTreeWalk(tree);
    FreePackageNameIndex(index);
    if (rc != 0) {
        FreeDirectoryNodes(&walk);
        return rc;
    }
    MergeRun(walk, result, root[0]);
    return 0;
}
