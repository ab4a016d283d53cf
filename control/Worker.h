#pragma once
// The worker thread: all disk work of a run, one phase per command posted
// to its queue (CMD_INSPECT, CMD_SEARCH, CMD_SERVICE, both parameters 0).
//
// Threading: the worker never creates a window. It asks the interface for
// dialogs through the request bridge, fills the main window's product list
// with list-box messages sent across threads, and reports the end of a
// phase with UM_REQUEST. The lists of the run are written only here, during
// a phase; the interface reads them after the phase has reported back.

#include "platform/kernel/Result.h"
#include <cstdint>

struct DriveRecord;
struct DirectoryNode;
struct ProductRecord;
struct PackageProduct;

// The worker's stack: what the host needs for the directory walks and the
// dialogs' requests, far more than the 16 KB a 16-bit system gave it.
constexpr uint32_t WORKER_STACK_SIZE = 1024 * 1024;

// Messages of the phases' Wait dialogs and fatal reports.
constexpr uint16_t MSG_WAIT_INSPECTING = 34;
constexpr uint16_t MSG_SERVICE_FAILED = 141;
constexpr uint16_t MSG_INSPECT_FAILED = 143;
constexpr uint16_t MSG_SEARCH_FAILED = 144;

// The body of the worker thread (started by InitializeRun): makes the
// worker's queue, clears `workerReady`, then runs each command's phase.
void WorkerMain(void* argument);

// True while the worker runs a phase (any thread may ask): a worker
// stopped then may be holding the pool's or the shell's lock.
bool WorkerInPhase();

// Empties the four lists, enumerates the drives again and walks each for
// level files. 0, or the first error (the drive list is then empty).
qrx::Result InspectSystem(DriveRecord** drives, DirectoryNode** directories,
                          ProductRecord** products, PackageProduct** packageProducts);

// Reads the package's products, pairs them, lists the paired ones in the
// main window (all selected) and walks the drives their directory texts
// name, preselecting the directories the selected products claim.
// 0, NOTHING_TO_SERVICE, or the first error.
qrx::Result SearchForUpdates(DriveRecord* drives, DirectoryNode** directories,
                             ProductRecord* products, PackageProduct** packageProducts);
