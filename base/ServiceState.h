#pragma once
// The one process-wide record of a run, shared by the interface and the
// worker thread without a lock: the lists are written only by the worker
// during a phase and read by the interface only after the phase reported
// back (the commands that read them are disabled meanwhile).

#include "base/DiskLabel.h"
#include "platform/kernel/Process.h"
#include "platform/kernel/Semaphore.h"

#include <cstdint>

struct DriveRecord;
struct DirectoryNode;
struct ProductRecord;
struct PackageProduct;

struct ServiceState {
    // Identity and paths
    char caption[80];
    char programPath[260];
    char* programDir; // pool text, ends in a backslash, or empty
    char bootDrive[3];
    char logPath[260];
    char helpPath[260];
    char responsePath[260];
    char sourcePath[260];
    char unpackToolPath[260];
    DiskLabel packageLabel;

    // Flags
    uint16_t flags;     // ServiceFlags
    uint16_t mediaType; // 0 unknown, 1 5.25-inch, 2 3.5-inch or not a diskette
    uint16_t exitAllowed;
    uint16_t mainWindowReady;

    // Threads, queues and windows
    uint32_t anchorBlock;
    uint32_t uiQueue;
    uint32_t workerQueue;
    qrx::ThreadId workerThread;
    void* workerStack;
    qrx::RamSemaphore workerReady;
    uint32_t frameWindow;
    uint32_t clientWindow;
    uint32_t arrowPointer;
    uint32_t waitPointer;
    uint32_t helpInstance;
    uint32_t waitDialog;

    // Lists (heads; null = empty)
    DriveRecord* drives;
    DirectoryNode* directories;
    ProductRecord* products;
    PackageProduct* packageProducts;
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
