// Feeds arbitrary bytes to the package reader as the one product file of
// the package, then looks its entries up the way the search does.

#include "control/ServiceState.h"
#include "fuzz/support/FuzzMachine.h"
#include "products/FieldText.h"
#include "products/PackageFile.h"
#include "products/PackageFiles.h"
#include "products/PackageProduct.h"
#include "products/ProductFile.h"
#include "products/Release.h"

#include <cstdlib>
#include <cstring>

namespace {

// Every entry kept names plain files, and the index finds what the search
// would look for.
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
        FindPackageFile(name, &product);
    }
    for (const PackageFile* file = product.alternateNames; file; file = file->nextAlternate)
        if ((file->entry.flagsA & (ADD_BESIDE | NEEDS_COMPANION)) == 0)
            std::abort();
    CheckDirectoryTexts(product.defaultDirectories);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    UseFuzzMachine();
    ResetServiceState();
    std::strcpy(serviceState.bootDrive, "C:");
    WriteFuzzFile("PKG/FIX/P1/KVT$PROD.FUZ", data, size);

    PackageProduct* list = nullptr;
    ReadPackageProducts(&list, "C:\\PKG");
    while (list) {
        PackageProduct* product = list;
        list = product->next;
        CheckProduct(*product);
        ReleasePackageProduct(product);
    }
    ReleasePoolAfterInput();
    return 0;
}
