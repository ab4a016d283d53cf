#include "engine/ServicePhase.h"

#include "base/Bridge.h"
#include "base/DialogRequests.h"
#include "base/ServiceState.h"
#include "base/WindowMessages.h"
#include "drives/DirectoryNode.h"
#include "drives/DirectoryWalk.h"
#include "engine/PrepareForService.h"
#include "engine/ServiceRun.h"
#include "platform/shell/Window.h"
#include "products/PackageProduct.h"
#include "products/ProductRecord.h"
#include "products/Release.h"
#include "response/SelectionFile.h"

namespace {

bool Uses(const ProductRecord* products, const PackageProduct* package) {
    for (const ProductRecord* product = products; product; product = product->next)
        if (product->packageProduct == package)
            return true;
    return false;
}

void CloseWait(qrx::WindowHandle wait) {
    if (wait != qrx::NO_WINDOW && qrx::IsWindow(wait))
        PostUntilAccepted(wait, UM_CLOSE, 0, 0);
}

} // namespace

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
        if (product->selected != 0 && product->packageProduct != nullptr) {
            products = &product->next;
            continue;
        }
        *products = product->next;
        ReleaseProductRecord(product);
    }
}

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

qrx::Result ServiceSystem(PackageProduct** packageProducts, DirectoryNode** directories,
                          ProductRecord** products) {
    qrx::WindowHandle wait = OpenWaitDialog(MSG_WAIT_PREPARING, serviceState.frameWindow);
    uint16_t result = WriteSelectionFile(*directories, *products);
    if (result == 0) {
        // The products go first: a package product that only an unselected
        // product used is dropped with it, so its files and its user exit
        // are no part of the run.
        KeepSelectedProducts(products);
        DropUnusedPackageProducts(packageProducts, *products);
        KeepSelectedDirectories(directories);
        for (ProductRecord* product = *products; product; product = product->next) {
            product->serviceDirectories = *directories;
            product->packageProduct->targetDirectories = *directories;
        }
        if (PrepareForService(*products, *packageProducts) != 0) {
            CloseWait(wait);
            PostUntilAccepted(serviceState.clientWindow, UM_REQUEST, REQ_RESTART_FROM_DISKETTE, 0);
        } else {
            CloseWait(wait);
            result = RunService(*packageProducts, *products);
        }
    }
    CloseWait(wait);
    return result;
}
