#include "engine/PrepareForService.h"

#include "base/PersonPort.h"
#include "base/RunRecord.h"
#include "base/ServiceState.h"
#include "engine/ScanProductFiles.h"
#include "platform/kernel/Country.h"
#include "platform/kernel/PathText.h"
#include "products/FieldText.h"
#include "products/LevelData.h"
#include "products/PackageFile.h"
#include "products/PackageProduct.h"
#include "products/ProductRecord.h"

#include <cstdio>
#include <cstring>

namespace {

// The operating system's own level file, whose rewrite before level 6050
// needs no room of its own.
constexpr const char* SYSTEM_LEVEL_FILE = ":\\QRX\\INSTALL\\SYSLEVEL.QRX";
constexpr const char* FIRST_LEVEL_WITH_RESERVE = "6050";

char FoldLetter(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Characters four to seven of the level read lower than "6050".
bool BeforeReserveLevel(const LevelData& level) {
    for (int i = 0; i < 4; ++i) {
        char mine = FoldLetter(level.currentLevel[LEVEL_DIGITS_POSITION + i]);
        char limit = FIRST_LEVEL_WITH_RESERVE[i];
        if (mine != limit)
            return static_cast<unsigned char>(mine) < static_cast<unsigned char>(limit);
    }
    return false;
}

bool NeedsLevelFileReserve(const ProductRecord* product) {
    return product->path[0] == '\0' ||
           qrx::CompareNoCase(product->path + 1, SYSTEM_LEVEL_FILE) != 0 ||
           !BeforeReserveLevel(product->levelData);
}

void ClearMarks(PackageProduct* product) {
    for (PackageFile* file = product->files; file; file = file->next)
        file->entry.flagsB &= static_cast<uint8_t>(~TO_UPDATE);
}

// The file-in-use question before the run: Retry or Reboot. With nobody
// there to ask the answer is Reboot, so the checks never loop unseen.
bool RebootChosen(const char* file, const PackageProduct* product) {
    // A plan asks nobody: the run would ask, and a restart is what a
    // person who cannot free the file chooses.
    if (PlanningRun()) {
        RecordQuestion(QuestionKind::FileInUse, file, nullptr, nullptr);
        return true;
    }
    char title[TITLE_WIDTH + 1];
    CopyFieldText(title, sizeof title, product->levelData.title, TITLE_WIDTH);
    uint16_t answer = AskFileInUseAnswer(file, title);
    bool reboot = answer == IN_USE_REBOOT || answer == IN_USE_NOBODY;
    RecordQuestion(QuestionKind::FileInUse, file, reboot ? "reboot" : "retry", nullptr);
    return reboot;
}

// The file in use that makes the service wait for a restart.
void RecordInUse(const InUseFile* inUse, const PackageProduct* product) {
    char title[TITLE_WIDTH + 1];
    CopyFieldText(title, sizeof title, product->levelData.title, TITLE_WIDTH);
    for (; inUse; inUse = inUse->next) {
        RecordFileDecision(title, qrx::LastComponent(inUse->path), 0, inUse->path,
                           FileDecision::InUse, "held by a running program");
    }
}

// Scans a product other than the operating system, asking about a file in
// use until it is free or Reboot is chosen. Answers whether it was.
bool ScanAskingForFilesInUse(DriveSpaceNeed need, PackageProduct* product) {
    InUseFile* inUse = nullptr;
    bool reboot = false;
    while (ScanProductFiles(&inUse, need, product, SCAN_CHECK)) {
        reboot = RebootChosen(inUse->path, product);
        if (reboot)
            RecordInUse(inUse, product);
        FreeInUseFiles(&inUse);
        if (reboot) {
            ScanProductFiles(&inUse, need, product, SCAN_MARK);
            break;
        }
    }
    FreeInUseFiles(&inUse);
    return reboot;
}

// Message 130 with 131 while a drive lacks room; Retry queries the free
// space again. Any other answer (Exit ends the process; only a test's
// hook gives another) ends the checks.
void WaitForRoom(const DriveSpaceNeed need) {
    for (char drive = 'C'; drive <= 'Z'; ++drive)
        if (need[drive - 'A'] > 0)
            RecordSpace(drive, need[drive - 'A'], QueryFreeSpace(drive));
    char letter = 0;
    int32_t needed = 0;
    uint32_t available = 0;
    while (!FindDriveShortOfSpace(need, &letter, &needed, &available)) {
        char kilobytes[16];
        std::snprintf(kilobytes, sizeof kilobytes, "%lld",
                      static_cast<long long>((static_cast<int64_t>(needed) - available) / 1024));
        const char drive[2] = {letter, '\0'};
        const MessageArgument arguments[] = {kilobytes, drive};
        // A plan's report of the shortage is its fatal end (the run would
        // wait there for a person); Exit in the run never comes back.
        if (PlanningRun())
            RecordQuestion(QuestionKind::DiskSpace, drive, nullptr, nullptr);
        uint16_t answer =
            ReportError(qrx::RC_DISK_FULL, MSG_MORE_SPACE_NEEDED, MSG_FREE_UP_SPACE, arguments, 2,
                        ERR_RETRY | ERR_ALLOW_EXIT, serviceState.frameWindow);
        if (!PlanningRun())
            RecordQuestion(QuestionKind::DiskSpace, drive,
                           answer == ANSWER_RETRY ? "retry" : "other", nullptr);
        if (answer != ANSWER_RETRY)
            return;
    }
}

} // namespace

qrx::Result PrepareForService(const ProductRecord* products, PackageProduct* packageProducts) {
    DriveSpaceNeed need = {};
    bool restart = false;
    InUseFile* inUse = nullptr;

    // A file of the system itself in use can only be replaced with the
    // system restarted: nobody is asked.
    for (PackageProduct* product = packageProducts; product; product = product->next) {
        ClearMarks(product);
        if (product->levelData.systemId != SYSTEM_ID_OS)
            continue;
        if (ScanProductFiles(&inUse, need, product, SCAN_CHECK)) {
            RecordInUse(inUse, product);
            FreeInUseFiles(&inUse);
            restart = true;
            ScanProductFiles(&inUse, need, product, SCAN_MARK);
        }
    }
    for (PackageProduct* product = packageProducts; product; product = product->next) {
        if (product->levelData.systemId == SYSTEM_ID_OS)
            continue;
        if (restart)
            ScanProductFiles(&inUse, need, product, SCAN_MARK);
        else
            restart = ScanAskingForFilesInUse(need, product);
    }
    FreeInUseFiles(&inUse);

    for (const ProductRecord* product = products; product; product = product->next)
        if (product->selected != 0 && NeedsLevelFileReserve(product))
            AddDriveNeed(need, product->path, LEVEL_FILE_RESERVE);
    AddDriveNeed(need, serviceState.logPath, LOG_RESERVE);

    WaitForRoom(need);
    return restart ? 1 : 0;
}
