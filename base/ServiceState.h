#pragma once
// The one process-wide record of a run, shared by the interface and the
// worker thread without a lock: the lists are written only by the worker
// during a phase and read by the interface only after the phase reported
// back (`listsWithWorker` says which of the two it is).

#include "base/DiskLabel.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Process.h"
#include "platform/kernel/Semaphore.h"

#include <atomic>
#include <cstdint>

struct DriveRecord;
struct DirectoryNode;
struct ProductRecord;
struct PackageProduct;
struct DisketteRequest;

struct ServiceState {
    // Identity and paths
    char caption[80] = "";
    char programPath[qrx::MAX_PATH_LENGTH] = "";
    char* programDir = nullptr; // pool text, ends in a backslash, or empty
    char bootDrive[3] = "";
    char logPath[qrx::MAX_PATH_LENGTH] = "";
    char helpPath[qrx::MAX_PATH_LENGTH] = "";
    char responsePath[qrx::MAX_PATH_LENGTH] = "";
    // The selection file that start-up found and read ("D:\KVT$_SEL.000"
    // when it lay on D:); empty when the run started from none.
    char startSelectionPath[qrx::MAX_PATH_LENGTH] = "";
    char sourcePath[qrx::MAX_PATH_LENGTH] = "A:\\";
    char unpackToolPath[qrx::MAX_PATH_LENGTH] = "";
    DiskLabel packageLabel{};

    // Flags. The words both threads write or read while the other runs are
    // atomics; the rest is handed over by the order of work (see above).
    uint16_t flags = 0;     // ServiceFlags
    uint16_t mediaType = 0; // 0 unknown, 1 5.25-inch, 2 3.5-inch or not a diskette
    std::atomic<uint16_t> exitAllowed{1};
    std::atomic<uint16_t> mainWindowReady{0};

    // Threads, queues and windows
    uint32_t anchorBlock = 0;
    uint32_t uiQueue = 0;
    uint32_t workerQueue = 0;
    std::atomic<qrx::ThreadId> workerThread{0};
    void* workerStack = nullptr;
    qrx::RamSemaphore workerReady;
    uint32_t frameWindow = 0;
    uint32_t clientWindow = 0;
    uint32_t arrowPointer = 0;
    uint32_t waitPointer = 0;
    uint32_t helpInstance = 0;
    uint32_t waitDialog = 0;

    // The main window's children and the button sizes its layout keeps
    // (interface thread only).
    uint32_t productsHeading = 0;
    uint32_t productList = 0;
    uint32_t serviceButton = 0;
    uint32_t selectButton = 0;
    int32_t serviceButtonWidth = 0; // cxS
    int32_t selectButtonWidth = 0;  // cxD
    int32_t buttonHeight = 0;       // cyB

    // 1 from the moment the interface hands the worker a phase until the
    // phase has reported back: the commands that read or change the lists
    // refuse meanwhile. 1 before the first search has reported, too
    // (interface thread only).
    uint16_t listsWithWorker = 1;

    // Dialog state kept outside the dialogs (interface thread only).
    uint16_t firstLogo = 1;
    uint32_t progressControl = 0;
    uint16_t disketteCount = 0;
    uint16_t disketteSteps = 0;
    uint16_t stepsDone = 0;
    struct DisketteRequest* disketteRequest = nullptr;

    // The first SendProgress of a run from a directory sends; later ones do
    // not (worker thread only).
    uint16_t progressSent = 0;

    // Lists (heads; null = empty)
    DriveRecord* drives = nullptr;
    DirectoryNode* directories = nullptr;
    ProductRecord* products = nullptr;
    PackageProduct* packageProducts = nullptr;
};

// ServiceFlags
constexpr uint16_t SERVICE_FROM_DIRECTORY = 0x0004;
constexpr uint16_t REPLACE_NEWER = 0x0008;
constexpr uint16_t REPLACE_PROTECTED = 0x0010;
constexpr uint16_t EXIT_WHEN_DONE = 0x0100;

// Result of a search that found nothing to service.
constexpr uint16_t NOTHING_TO_SERVICE = 0xFF00;

extern ServiceState serviceState;

// Puts every field to its state before start-up (tests call it between cases).
void ResetServiceState();
