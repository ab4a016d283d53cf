#include "control/Worker.h"

#include "base/MemoryPool.h"
#include "base/PersonPort.h"
#include "base/PoolBlock.h"
#include "base/RunRecord.h"
#include "base/ServiceState.h"
#include "base/WindowMessages.h"
#include "drives/DirectoryNode.h"
#include "drives/DriveEnumeration.h"
#include "drives/DriveRecord.h"
#include "engine/DirectoryMembership.h"
#include "engine/Selection.h"
#include "engine/ServicePhase.h"
#include "platform/shell/Controls.h"
#include "platform/shell/Queue.h"
#include "products/FieldText.h"
#include "products/Inspection.h"
#include "products/PackageDirectories.h"
#include "products/PackageProduct.h"
#include "products/Pairing.h"
#include "products/ProductFile.h"
#include "products/ProductRecord.h"
#include "ui/Bridge.h"

#include <atomic>
#include <cstring>

namespace {

std::atomic<bool> inPhase{false};

void FreeDriveRecords(DriveRecord** drives) {
    while (*drives) {
        DriveRecord* next = (*drives)->next;
        PoolFree(*drives);
        *drives = next;
    }
}

void PostRequest(uint16_t subCode) {
    PostUntilAccepted(serviceState.clientWindow, UM_REQUEST, subCode, 0);
}

// One line per paired product at the end of the main window's list,
// selected as it goes in. False when no product is paired.
bool ListPairedProducts(ProductRecord* products) {
    qrx::WindowHandle list = serviceState.productList;
    PoolBlock<char> line(PRODUCT_LINE_SIZE);
    bool listed = false;
    for (ProductRecord* product = products; product; product = product->next) {
        if (!product->packageProduct)
            continue;
        FormatProductLine(product, products, line.Get());
        // Sent across threads: the interface answers while it waits for
        // messages, and leaves the list alone until REQ_SEARCH_DONE.
        int32_t index = qrx::ListInsert(list, qrx::LIST_END, line.Get());
        qrx::ListSelect(list, index, true);
        product->listIndex = static_cast<int16_t>(index);
        product->selected = 1;
        listed = true;
    }
    return listed;
}

// Each paired product with its level and the package's, for the run's
// record.
void RecordPairedProducts(const ProductRecord* products) {
    char title[TITLE_WIDTH + 1];
    char level[LEVEL_WIDTH + 1] = "";
    char packageLevel[LEVEL_WIDTH + 1] = "";
    for (const ProductRecord* product = products; product; product = product->next) {
        if (!product->packageProduct)
            continue;
        CopyFieldText(title, sizeof title, product->levelData.title, TITLE_WIDTH);
        std::memcpy(level, product->levelData.currentLevel, LEVEL_WIDTH);
        std::memcpy(packageLevel, product->packageProduct->levelData.currentLevel, LEVEL_WIDTH);
        RecordProduct(title, product->path, level, packageLevel);
    }
}

DirectoryNode* LastNode(DirectoryNode* list) {
    while (list && list->next)
        list = list->next;
    return list;
}

// Marks what the walk of `drive` added after `before` (the last node of
// the earlier drives, or null): listed, and selected by default where a
// selected product claims the directory.
void MarkDriveDirectories(DriveRecord* drive, DirectoryNode* before, DirectoryNode* directories,
                          const ProductRecord* products) {
    DirectoryNode* added = before ? before->next : directories;
    if (!added) {
        drive->empty = 1;
        return;
    }
    drive->selected = 1;
    for (DirectoryNode* node = added; node; node = node->next) {
        node->listed = 1;
        if (DirectoryClaimedByAnyProduct(node->path, products, 1)) {
            node->selected = 1;
            node->preselected = 1;
        }
    }
}

void RunInspect() {
    serviceState.waitDialog = OpenWaitDialog(MSG_WAIT_INSPECTING, serviceState.frameWindow);
    PhaseTimer timer(RunPhase::Inspect);
    uint16_t result = InspectSystem(&serviceState.drives, &serviceState.directories,
                                    &serviceState.products, &serviceState.packageProducts);
    if (result == 0)
        return; // the Wait dialog stays up for the search
    PostUntilAccepted(serviceState.waitDialog, UM_CLOSE, 0, 0);
    ReportError(result, MSG_INSPECT_FAILED, 0, nullptr, 0, ERR_FATAL + ERR_ALLOW_EXIT,
                serviceState.frameWindow);
}

void RunSearch() {
    uint16_t result = 0;
    {
        PhaseTimer timer(RunPhase::Search);
        result = SearchForUpdates(serviceState.drives, &serviceState.directories,
                                  serviceState.products, &serviceState.packageProducts);
    }
    PostUntilAccepted(serviceState.waitDialog, UM_CLOSE, 0, 0);
    if (result != 0 && result != NOTHING_TO_SERVICE)
        ReportError(result, MSG_SEARCH_FAILED, 0, nullptr, 0, ERR_FATAL + ERR_ALLOW_EXIT,
                    serviceState.frameWindow);
    PostRequest(REQ_SEARCH_DONE);
    if (result == NOTHING_TO_SERVICE)
        PostRequest(REQ_NO_PRODUCTS);
}

// The service phase; the run it starts reports its own end to the
// interface (done, or the restart from diskette 1).
void RunServicePhase() {
    uint16_t result = ServiceSystem(&serviceState.packageProducts, &serviceState.directories,
                                    &serviceState.products);
    if (result != 0)
        ReportError(result, MSG_SERVICE_FAILED, 0, nullptr, 0, ERR_FATAL + ERR_ALLOW_EXIT,
                    serviceState.frameWindow);
}

} // namespace

void WorkerMain(void*) {
    // Known before anything can ask which thread it is on.
    serviceState.workerThread.store(qrx::CurrentThreadId());
    serviceState.workerQueue = qrx::CreateQueue(serviceState.anchorBlock, 0);
    (void)qrx::ClearSemaphore(&serviceState.workerReady);
    qrx::QueueMessage message;
    while (qrx::GetMessage(serviceState.anchorBlock, &message)) {
        inPhase.store(true);
        switch (message.msg) {
        case CMD_INSPECT:
            RunInspect();
            break;
        case CMD_SEARCH:
            RunSearch();
            break;
        case CMD_SERVICE:
            RunServicePhase();
            break;
        default:
            break;
        }
        inPhase.store(false);
    }
}

bool WorkerInPhase() {
    return inPhase.load();
}

qrx::Result InspectSystem(DriveRecord** drives, DirectoryNode** directories,
                          ProductRecord** products, PackageProduct** packageProducts) {
    // The drive records of start-up go; the other lists are empty before
    // the first inspection and nothing refers to what they held.
    FreeDriveRecords(drives);
    *directories = nullptr;
    *products = nullptr;
    *packageProducts = nullptr;

    uint16_t result = EnumerateDrives(drives);
    if (result != 0)
        return result;
    for (DriveRecord* drive = *drives; drive && result == 0; drive = drive->next)
        result = InspectDrive(drive->letter, products);
    if (result != 0)
        FreeDriveRecords(drives);
    return result;
}

qrx::Result SearchForUpdates(DriveRecord* drives, DirectoryNode** directories,
                             ProductRecord* products, PackageProduct** packageProducts) {
    uint16_t result = ReadPackageProducts(packageProducts, serviceState.sourcePath);
    if (result != 0)
        return result;
    PairProducts(*packageProducts, products);
    RecordPairedProducts(products);
    if (!ListPairedProducts(products)) {
        RecordOutcome(RunOutcome::NothingToDo);
        return NOTHING_TO_SERVICE;
    }

    // Drives come in letter order, so each walk's directories follow those
    // of the drives before it.
    DirectoryNode* handled = LastNode(*directories);
    for (DriveRecord* drive = drives; drive && result == 0; drive = drive->next) {
        if (!DriveIsReferenced(drive->letter, products))
            continue;
        const char root[] = {drive->letter, ':', '\\', '\0'};
        result = SearchPackageDirectories(root, directories, *packageProducts);
        if (result != 0)
            break;
        drive->inspected = 1;
        MarkDriveDirectories(drive, handled, *directories, products);
        handled = LastNode(*directories);
    }
    return result;
}
