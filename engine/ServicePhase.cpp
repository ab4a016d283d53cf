/*
 * Carries the person's selection into the service run. The lists are first cut down in place, then
 * the checks decide whether service may go on or a restart must come first, and only then are the
 * diskettes processed. The real run and the plan share the cutting and the checks and part ways
 * after them, so a change to either shared step affects both. Items that are dropped are freed, so
 * pointers to them held elsewhere become invalid.
 */
#include "engine/ServicePhase.h"

#include "base/PersonPort.h"
#include "base/RunRecord.h"
#include "base/ServiceState.h"
#include "drives/DirectoryNode.h"
#include "drives/DirectoryWalk.h"
#include "engine/PrepareForService.h"
#include "engine/ServiceRun.h"
#include "products/FieldText.h"
#include "products/PackageFile.h"
#include "products/PackageProduct.h"
#include "products/ProductRecord.h"
#include "products/Release.h"
#include "products/UserExits.h"
#include "response/SelectionFile.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

bool Uses(const ProductRecord* products, const PackageProduct* package) {
    for (const ProductRecord* product = products; product; product = product->next)
        if (product->packageProduct == package)
            return true;
    return false;
}

} // namespace

// `directories` always points at the link that leads to the current node, so the first node is
// removed like any other. After a removal the link stays put, because it already leads to the next
// node.
void KeepSelectedDirectories(DirectoryNode** directories) {
    while (*directories) {
        DirectoryNode* node = *directories;
        if (node->selected != 0) {
            directories = &node->next;
            continue;
        }
        *directories = node->next;
        FreeDirectoryNode(node);
    }
}

void KeepSelectedProducts(ProductRecord** products) {
    while (*products) {
        ProductRecord* product = *products;
        // From here on each product in the list has a package product, which KeepSelection and
        // PlanService rely on when they follow that pointer without a test.
        if (product->selected != 0 && product->packageProduct != nullptr) {
            products = &product->next;
            continue;
        }
        *products = product->next;
        ReleaseProductRecord(product);
    }
}

// Compares addresses, so `products` must already be cut down: a record still in the list keeps its
// package product alive.
void DropUnusedPackageProducts(PackageProduct** packageProducts, const ProductRecord* products) {
    while (*packageProducts) {
        PackageProduct* package = *packageProducts;
        if (Uses(products, package)) {
            packageProducts = &package->next;
            continue;
        }
        *packageProducts = package->next;
        ReleasePackageProduct(package);
    }
}

void KeepSelection(PackageProduct** packageProducts, DirectoryNode** directories,
                   ProductRecord** products) {
    // The products go first: a package product that only an unselected
    // product used is dropped with it, so its files and its user exit are
    // no part of the run.
    KeepSelectedProducts(products);
    DropUnusedPackageProducts(packageProducts, *products);
    KeepSelectedDirectories(directories);
    std::vector<std::string> paths;
    for (const DirectoryNode* node = *directories; node; node = node->next)
        paths.emplace_back(node->path);
    for (ProductRecord* product = *products; product; product = product->next) {
        // All products and package products share this one list rather than copies of it, so the
        // directories must outlive the run and must be cut down before this point. With none
        // selected the pointer is null.
        product->serviceDirectories = *directories;
        product->packageProduct->targetDirectories = *directories;
        RecordProductInRun(product->path, paths);
    }
}

bool CheckBeforeService(const ProductRecord* products, PackageProduct* packageProducts) {
    bool restart = false;
    {
        PhaseTimer timer(RunPhase::Checks);
        restart = PrepareForService(products, packageProducts) != 0;
    }
    char title[TITLE_WIDTH + 1];
    for (const PackageProduct* package = packageProducts; package; package = package->next) {
        CopyFieldText(title, sizeof title, package->levelData.title, TITLE_WIDTH);
        for (const PackageFile* file = package->files; file; file = file->next) {
            // Read only after PrepareForService has returned, so that the marks are those of the
            // current checks. An entry without the mark is recorded here as not needed.
            if (file->entry.flagsB & TO_UPDATE)
                continue;
            char name[FILE_NAME_WIDTH + 1];
            CopyFieldText(name, sizeof name, file->entry.name, FILE_NAME_WIDTH);
            uint32_t index = RecordFileDecision(title, name, file->entry.diskette, nullptr,
                                                FileDecision::NotNeeded,
                                                "no file of the run's directories needs it");
            // A plan keeps the decision alone; a real run also closes the entry with its result.
            if (!PlanningRun())
                RecordFileResult(index, FileResult::Skipped, 0);
        }
    }
    if (restart)
        RecordOutcome(RunOutcome::Restart);
    return restart;
}

qrx::Result ServiceSystem(PackageProduct** packageProducts, DirectoryNode** directories,
                          ProductRecord** products) {
    uint32_t wait = OpenWaitDialog(MSG_WAIT_PREPARING, serviceState.frameWindow);
    // Must come before KeepSelection, which frees whatever is not selected. If the write fails,
    // the lists are left whole and the error is returned.
    uint16_t result = WriteSelectionFile(*directories, *products);
    if (result == 0) {
        KeepSelection(packageProducts, directories, products);
        // A restart is not an error: the interface is told of it, no service is run, and the
        // answer is still 0. In both branches the Wait dialog is closed before the next step
        // begins.
        if (CheckBeforeService(*products, *packageProducts)) {
            CloseWaitDialog(wait);
            AnnounceRestartFromDiskette();
        } else {
            CloseWaitDialog(wait);
            result = RunService(*packageProducts, *products);
        }
    }
    CloseWaitDialog(wait);
    return result;
}

qrx::Result PlanService(PackageProduct** packageProducts, DirectoryNode** directories,
                        ProductRecord** products) {
    KeepSelection(packageProducts, directories, products);
    // CheckBeforeService has already recorded the restart as the outcome, so the plan ends here
    // without an error and no diskettes are processed.
    if (CheckBeforeService(*products, *packageProducts))
        return 0;
    uint16_t result = 0;
    {
        PhaseTimer timer(RunPhase::Service);
        result = ProcessDiskettes(*packageProducts, 0); // no progress dialog
    }
    if (result != 0)
        return result;
    // The initializer fills the whole array with zeros. The copy below writes LEVEL_WIDTH bytes
    // and never touches the last one, so the text stays terminated for every product.
    char level[LEVEL_WIDTH + 1] = "";
    for (const ProductRecord* product = *products; product; product = product->next) {
        std::memcpy(level, product->packageProduct->levelData.currentLevel, LEVEL_WIDTH);
        RecordLevelFile(product->path, LevelFileResult::WouldRewrite, level);
    }
    // Reached only when the diskettes were processed without an error, so a failed plan notes
    // neither level files nor user exits.
    ListUserExits(*packageProducts);
    return 0;
}
