#include "engine/ServiceRun.h"

#include "base/MessageIds.h"
#include "base/PersonPort.h"
#include "base/RunRecord.h"
#include "base/ServiceState.h"
#include "engine/LevelUpdate.h"
#include "engine/ReplaceFile.h"
#include "engine/UnpackTool.h"
#include "engine/UpdateFile.h"
#include "log/Log.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/PathText.h"
#include "products/PackageFile.h"
#include "products/PackageProduct.h"
#include "products/UserExits.h"
#include "response/SelectionFile.h"

#include <cstring>

namespace {

constexpr uint16_t MSG_STARTING = 50;
constexpr uint16_t MSG_SERVICE_COMPLETED = 68;

// Every diskette of the run is checked for its number and its package.
constexpr uint16_t DISKETTE_CHECKS = DSK_CHECK_LABEL | DSK_SAME_PACKAGE;

void AskForDiskette(uint16_t diskette) {
    // A plan reads what the source holds now and asks for nothing.
    if (PlanningRun()) {
        serviceState.packageLabel.disketteNumber = diskette;
        return;
    }
    PromptForDiskette(diskette, DISKETTE_CHECKS, serviceState.frameWindow, MSG_INSERT_DISKETTE);
}

// Clamps rather than truncates: 70000 gives 65535, where a plain cast would give 4464.
uint16_t Steps(uint32_t count) {
    return count > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(count);
}

// A directory source is one "diskette": its bar counts every marked entry.
uint32_t StepsOfRun(const PackageProduct* packageProducts) {
    const DiskLabel& label = serviceState.packageLabel;
    if ((serviceState.flags & SERVICE_FROM_DIRECTORY) == 0)
        return CountFilesOnDiskette(packageProducts, label.disketteNumber);
    // The 32-bit counter lets the loop end even when lastDiskette is 65535. With 4, 0 and 5 marked
    // entries on diskettes 1 to 3, the sum is 9.
    uint32_t steps = 0;
    for (uint32_t d = label.disketteNumber; d <= label.lastDiskette; ++d)
        steps += CountFilesOnDiskette(packageProducts, static_cast<uint16_t>(d));
    return steps;
}

uint16_t UpdateDiskette(PackageProduct* packageProducts, uint16_t diskette, uint32_t progress) {
    uint16_t result = 0;
    char directory[qrx::MAX_PATH_LENGTH];
    for (PackageProduct* product = packageProducts; product && result == 0;
         product = product->next) {
        // The product's media directory: the folder of its product file,
        // which always fits a path.
        qrx::FolderOf(product->path, directory, sizeof directory);
        for (PackageFile* file = product->files; file && result == 0; file = file->next) {
            if (file->entry.diskette != diskette || (file->entry.flagsB & TO_UPDATE) == 0)
                continue;
            result = UpdateFile(product, file, directory, product->targetDirectories, progress,
                                UPD_COMPARE_DATES | UPD_STEP_PROGRESS);
        }
    }
    return result;
}

uint16_t ReportFatal(uint16_t code, uint16_t messageId, const char* argument) {
    const MessageArgument arguments[] = {argument};
    ReportError(code, messageId, 0, argument ? arguments : nullptr, argument ? 1 : 0,
                ERR_FATAL | ERR_ALLOW_EXIT, serviceState.frameWindow);
    return code;
}

} // namespace

qrx::Result RunService(PackageProduct* packageProducts, ProductRecord* products) {
    AskForDiskette(serviceState.packageLabel.firstDiskette);
    serviceState.exitAllowed.store(0);
    uint16_t result = PerformService(packageProducts, products);
    if (result != 0)
        ReportFatal(result, MSG_RUN_FAILED, nullptr);
    return result;
}

qrx::Result PerformService(PackageProduct* packageProducts, ProductRecord* products) {
    const DiskLabel& label = serviceState.packageLabel;
    uint32_t progress = ShowProgressDialog(label.lastDiskette);
    // One more step than files: the tool's start.
    SendProgress(progress, label.disketteNumber, Steps(StepsOfRun(packageProducts) + 1));
    const MessageArgument tool[] = {serviceState.unpackToolPath};
    (void)WriteLogLine(MSG_STARTING, tool, 1, progress);
    StepProgress(progress);

    uint16_t result = StartUnpackTool();
    if (result != 0)
        ReportFatal(result, MSG_CANNOT_EXECUTE, serviceState.unpackToolPath);
    else {
        PhaseTimer timer(RunPhase::Service);
        result = ProcessDiskettes(packageProducts, progress);
    }
    if (result == 0) {
        PhaseTimer timer(RunPhase::LevelFiles);
        result = UpdateLevelFiles(products);
        if (result != 0)
            ReportFatal(result, MSG_LEVEL_FILES_FAILED, nullptr);
        else
            DeleteSelectionFiles();
    }
    StopUnpackTool();
    SendCloseRequest(progress);
    if (result == 0) {
        // Their failures are the person's to see; the service stands.
        PhaseTimer timer(RunPhase::UserExits);
        (void)RunUserExits(packageProducts, products);
        ReportServiceComplete();
    }
    return result;
}

qrx::Result ProcessDiskettes(PackageProduct* packageProducts, uint32_t progress) {
    DiskLabel& label = serviceState.packageLabel;
    uint16_t result = 0;
    for (uint32_t i =
             NextDisketteWithFiles(label.firstDiskette, label.lastDiskette, packageProducts);
         result == 0 && i <= label.lastDiskette;
         i = NextDisketteWithFiles(i + 1, label.lastDiskette, packageProducts)) {
        uint16_t diskette = static_cast<uint16_t>(i);
        uint16_t before = label.disketteNumber;
        AskForDiskette(diskette);
        if (diskette != before)
            SendProgress(progress, diskette,
                         Steps(CountFilesOnDiskette(packageProducts, diskette)));
        result = UpdateDiskette(packageProducts, diskette, progress);
    }
    return result;
}

uint32_t CountFilesOnDiskette(const PackageProduct* packageProducts, uint16_t diskette) {
    uint32_t count = 0;
    for (const PackageProduct* product = packageProducts; product; product = product->next)
        for (const PackageFile* file = product->files; file; file = file->next)
            if (file->entry.diskette == diskette && (file->entry.flagsB & TO_UPDATE) != 0)
                ++count;
    return count;
}

uint32_t NextDisketteWithFiles(uint32_t from, uint16_t last,
                               const PackageProduct* packageProducts) {
    // Serves as both upper bound and answer for none; each match lowers it, so the lists need no
    // order. From 3 to 5 with entries on 7, 4 and 2, it goes from 6 to 4.
    uint32_t next = static_cast<uint32_t>(last) + 1;
    for (const PackageProduct* product = packageProducts; product; product = product->next)
        for (const PackageFile* file = product->files; file; file = file->next) {
            uint16_t d = file->entry.diskette;
            if (d >= from && d < next && (file->entry.flagsB & TO_UPDATE) != 0)
                next = d;
        }
    return next;
}

void ReportServiceComplete() {
    RecordOutcome(RunOutcome::Complete);
    serviceState.exitAllowed.store(1);
    (void)WriteLogLine(MSG_SERVICE_COMPLETED, nullptr, 0, 0);
    AnnounceServiceDone();
}
