// tendrak-survey: what the tool's search will find on the machine QRX_MACHINE describes:
// the drives it may service, the products installed on them, the package in
// drive A and which installed products that package services.

#include "base/MemoryPool.h"
#include "base/ProgramOptions.h"
#include "base/ServiceState.h"
#include "drives/DriveEnumeration.h"
#include "drives/DriveRecord.h"
#include "platform/kernel/Machine.h"
#include "products/Inspection.h"
#include "products/LabelFile.h"
#include "products/PackageProduct.h"
#include "products/Pairing.h"
#include "products/ProductFile.h"
#include "products/ProductRecord.h"
#include "products/VersionText.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Bounds the length by the field's width, because a text that fills its field has no terminating
// zero. With a width of 8, "QR002010" comes back whole, while "AB" followed by zeros stops at two
// characters.
std::string Field(const char* field, size_t width) {
    return std::string(field, strnlen(field, width));
}

void ShowDrives(DriveRecord* drives) {
    std::printf("Drives the tool may service:");
    for (DriveRecord* d = drives; d; d = d->next)
        std::printf(" %c:", d->letter);
    std::printf("\n\n");
}

void ShowProducts(ProductRecord* products) {
    std::printf("Installed products:\n");
    for (ProductRecord* p = products; p; p = p->next) {
        char version[40] = "";
        // The buffer starts as an empty string and is fresh for each product, so no row can show
        // the version of the one before.
        FormatVersionText(&p->levelData, version);
        // The strings Field returns live until the end of this statement, so their c_str()
        // pointers stay valid while printf runs.
        std::printf("  %-32s %-12s level %s  %s\n", Field(p->levelData.title, TITLE_WIDTH).c_str(),
                    version, Field(p->levelData.currentLevel, LEVEL_WIDTH).c_str(), p->path);
    }
    std::printf("\n");
}

void ShowPairing(ProductRecord* products) {
    std::printf("The package services:\n");
    bool any = false;
    for (ProductRecord* p = products; p; p = p->next) {
        // A null packageProduct means the package has nothing for this installed copy. The link
        // has to be in place before this runs, which is why main calls PairProducts first.
        if (!p->packageProduct)
            continue;
        any = true;
        std::printf("  %-32s from level %s to level %s\n",
                    Field(p->levelData.title, TITLE_WIDTH).c_str(),
                    Field(p->levelData.currentLevel, LEVEL_WIDTH).c_str(),
                    Field(p->packageProduct->levelData.currentLevel, LEVEL_WIDTH).c_str());
    }
    if (!any)
        std::printf("  nothing installed here\n");
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app("Shows what the tool's search finds on the machine QRX_MACHINE describes: the "
                 "drives it may service, the products installed on them, the package in drive "
                 "A and which installed products that package services.\n",
                 "tendrak-survey");
    AddProgramOptions(app);
    app.footer("\nExit status: 0; 1 when the machine description cannot be loaded; the error "
               "of the drive enumeration when it fails.\n"
               "Environment: QRX_MACHINE, the machine description. See tendrak-machine(5).");
    // Only a negative status lets the program go on; zero or more is the exit status to end with.
    if (int status = ParseProgramOptions(app, argc, argv); status >= 0)
        return status;
    if (!qrx::StartMachine())
        return 1;
    DriveRecord* drives = nullptr;
    if (uint16_t rc = EnumerateDrives(&drives)) {
        std::fprintf(stderr, "Drive enumeration failed: %u\n", rc);
        return rc;
    }
    ShowDrives(drives);

    ProductRecord* products = nullptr;
    for (DriveRecord* d = drives; d; d = d->next) {
        // Every drive gets the same list head, so one list gathers the products of all drives. A
        // drive that fails is reported and the loop goes on to the next.
        if (uint16_t rc = InspectDrive(d->letter, &products))
            std::fprintf(stderr, "Inspecting drive %c: failed with %u\n", d->letter, rc);
    }
    ShowProducts(products);

    // A reference, so the label is read straight into the shared serviceState rather than into a
    // local copy.
    DiskLabel& label = serviceState.packageLabel;
    // Having no package is a normal outcome: drives and products are already shown, and the status
    // stays 0.
    if (uint16_t rc = ReadDiskLabel(&label)) {
        std::printf("No package in %s (error %u)\n", serviceState.sourcePath, rc);
        return 0;
    }
    std::printf("Package in %s: \"%s\", level %s, diskettes %u to %u\n\n", serviceState.sourcePath,
                Field(label.name, sizeof label.name).c_str(),
                Field(label.level, sizeof label.level).c_str(), label.firstDiskette,
                label.lastDiskette);

    PackageProduct* packageProducts = nullptr;
    // A failure here is reported but does not end the run; pairing goes on with whatever the list
    // holds, which is null if nothing was stored in it.
    if (uint16_t rc = ReadPackageProducts(&packageProducts, serviceState.sourcePath))
        std::fprintf(stderr, "Reading the package's products failed: %u\n", rc);
    PairProducts(packageProducts, products);
    ShowPairing(products);
    PoolReleaseAll();
    return 0;
}
