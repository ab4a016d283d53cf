#pragma once
// The service phase the worker runs for CMD_SERVICE: the selection file,
// the lists cut down to what the person selected, the pre-service checks,
// and then either the restart from diskette 1 or the service run.

#include "platform/kernel/Result.h"

#include <cstdint>

struct DirectoryNode;
struct PackageProduct;
struct ProductRecord;

constexpr uint16_t MSG_WAIT_PREPARING = 35;

// Frees every directory that is not selected; the others keep their order.
void KeepSelectedDirectories(DirectoryNode** directories);

// Frees every installed product that is not selected or has no package
// product.
void KeepSelectedProducts(ProductRecord** products);

// Frees every package product that no product of `products` refers to.
void DropUnusedPackageProducts(PackageProduct** packageProducts, const ProductRecord* products);

// Writes the selection file, keeps only the selected products (those with a
// package product), the package products they use and the selected
// directories, makes those directories every remaining product's service
// and target directories, and runs the pre-service checks. When a restart
// is needed the interface is asked for it (REQ_RESTART_FROM_DISKETTE) and
// nothing more is done; otherwise the service run follows. A Wait dialog
// (message 35) is up until then. Answers 0 or the error of the failed step.
qrx::Result ServiceSystem(PackageProduct** packageProducts, DirectoryNode** directories,
                          ProductRecord** products);

// The lists cut down to the selection, with the products' service and
// target directories set, as the service phase does after the selection
// file.
void KeepSelection(PackageProduct** packageProducts, DirectoryNode** directories,
                   ProductRecord** products);
// The pre-service checks, timed and kept in the run's record with the
// entries no installed file needs. True when a restart is needed.
bool CheckBeforeService(const ProductRecord* products, PackageProduct* packageProducts);

// The plan (in a planning run, base/RunRecord.h): the service phase and
// run up to the decisions, through the same steps, with nothing written and
// nobody asked: no selection file, no Wait or progress dialog, no diskette
// asked for, no unpack tool; the level files and the user exits are only
// noted. Answers 0 or the error of the failed step.
qrx::Result PlanService(PackageProduct** packageProducts, DirectoryNode** directories,
                        ProductRecord** products);
