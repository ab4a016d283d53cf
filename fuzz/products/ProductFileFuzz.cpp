// Feeds arbitrary bytes to the package reader as the one product file of
// the package, then looks its entries up the way the search does.

#include "base/ServiceState.h"
#include "fuzz/support/FuzzMachine.h"
#include "products/FieldText.h"
#include "products/PackageFile.h"
#include "products/PackageFiles.h"
#include "products/PackageNameIndex.h"
#include "products/PackageProduct.h"
#include "products/ProductFile.h"
#include "products/Release.h"

#include <cstdlib>
#include <cstring>

namespace {

// The entry the search finds for `name` in any case: one of that name.
void CheckFound(const char* name, const PackageProduct& product) {
    const PackageFile* found = FindPackageFile(name, &product);
    if (!found || !FieldEqualsNoCase(found->entry.name, FILE_NAME_WIDTH, name))
        std::abort();
}

// Every entry kept names plain files, and the index finds each one: an
// entry it cannot reach would silently never be serviced.
void CheckProduct(const PackageProduct& product) {
    for (const PackageFile* file = product.files; file; file = file->next) {
        const PackageFileEntry& entry = file->entry;
        if (!IsPlainFileName(entry.name, FILE_NAME_WIDTH) ||
            !IsPlainFileName(entry.mediaName, FILE_NAME_WIDTH))
            std::abort();
        if ((entry.flagsB & TO_UPDATE) == 0)
            std::abort();
        char name[FILE_NAME_WIDTH + 1];
        CopyFieldText(name, sizeof name, entry.name, FILE_NAME_WIDTH);
        CheckFound(name, product);
        // The installed file's name may be spelled in another case.
        for (char* c = name; *c; ++c)
            if (*c >= 'a' && *c <= 'z')
                *c = static_cast<char>(*c - 'a' + 'A');
            else if (*c >= 'A' && *c <= 'Z')
                *c = static_cast<char>(*c - 'A' + 'a');
        CheckFound(name, product);
    }
    for (const PackageFile* file = product.alternateNames; file; file = file->nextAlternate)
        if ((file->entry.flagsA & (ADD_BESIDE | NEEDS_COMPANION)) == 0)
            std::abort();
    CheckDirectoryTexts(product.defaultDirectories);
}

// What the lists answer for `name`: the directory test's own rule.
bool ListsHold(const PackageProduct& product, const char* name) {
    if (FindPackageFile(name, &product))
        return true;
    for (const PackageFile* file = product.alternateNames; file; file = file->nextAlternate)
        if (FieldEqualsNoCase(file->entry.alternateName, FILE_NAME_WIDTH, name))
            return true;
    return false;
}

// The search's name index answers as the lists do, for every stored name,
// its case-swapped and shortened forms and the input's own bytes as a name.
void CheckNameIndex(const PackageProduct& product, const uint8_t* data, size_t size) {
    PackageProduct alone = product; // the index takes a list: this product's only
    alone.next = nullptr;
    PackageNameIndex* index = BuildPackageNameIndex(&alone);
    auto check = [&](const char* name) {
        if (PackageNameIndexHolds(index, name) != ListsHold(product, name))
            std::abort();
    };
    for (const PackageFile* file = product.files; file; file = file->next) {
        for (const char* field : {file->entry.name, file->entry.alternateName}) {
            char name[FILE_NAME_WIDTH + 1];
            size_t length = CopyFieldText(name, sizeof name, field, FILE_NAME_WIDTH);
            check(name);
            for (char* c = name; *c; ++c)
                if (*c >= 'a' && *c <= 'z')
                    *c = static_cast<char>(*c - 'a' + 'A');
                else if (*c >= 'A' && *c <= 'Z')
                    *c = static_cast<char>(*c - 'A' + 'a');
            check(name);
            if (length > 0) {
                name[length - 1] = '\0';
                check(name);
            }
        }
    }
    char tail[FILE_NAME_WIDTH + 2] = {};
    size_t take = size < sizeof tail - 1 ? size : sizeof tail - 1;
    std::memcpy(tail, data + size - take, take);
    check(tail);
    FreePackageNameIndex(index);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    UseFuzzMachine();
    ResetServiceState();
    std::strcpy(serviceState.bootDrive, "C:");
    WriteFuzzFile("PKG/FIX/P1/KVT$PROD.FUZ", data, size);

    PackageProduct* list = nullptr;
    (void)ReadPackageProducts(&list, "C:\\PKG"); // any answer will do: the list is what is checked
    while (list) {
        PackageProduct* product = list;
        list = product->next;
        CheckProduct(*product);
        CheckNameIndex(*product, data, size);
        ReleasePackageProduct(product);
    }
    ReleasePoolAfterInput();
    return 0;
}
