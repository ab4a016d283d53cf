#include "control/Startup.h"

#include "base/MemoryPool.h"
#include "base/MessageTable.h"
#include "base/RunRecord.h"
#include "base/ServiceState.h"
#include "control/Plan.h"
#include "control/Report.h"
#include "control/ToolOptions.h"
#include "control/Worker.h"
#include "drives/DiskCheck.h"
#include "drives/DriveEnumeration.h"
#include "drives/FixedDriveSearch.h"
#include "engine/MachineProbe.h"
#include "engine/PendingRestore.h"
#include "log/Log.h"
#include "platform/kernel/Country.h"
#include "platform/kernel/FileInfo.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Machine.h"
#include "platform/kernel/PathText.h"
#include "platform/kernel/Paths.h"
#include "platform/kernel/Process.h"
#include "platform/kernel/ReadOnlyMode.h"
#include "platform/shell/Frame.h"
#include "platform/shell/HelpManager.h"
#include "platform/shell/Input.h"
#include "platform/shell/MessageBox.h"
#include "platform/shell/Queue.h"
#include "platform/shell/Shell.h"
#include "platform/shell/TaskList.h"
#include "platform/shell/Window.h"
#include "products/LabelFile.h"
#include "response/ResponseFile.h"
#include "ui/Bridge.h"
#include "ui/Help.h"
#include "ui/MainMenu.h"
#include "ui/MainWindow.h"
#include "ui/PersonDialogs.h"
#include "ui/QuitHook.h"
#include "ui/UiResources.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* HELP_FILE_NAME = "TENDRAK.HLP";

// The machine this run serves, or one line saying what is missing and
// where a sample comes from.
bool LoadToolMachine() {
    const char* file = std::getenv("QRX_MACHINE");
    if (!file || !*file) {
        std::fprintf(stderr, "tendrak: %s\n", qrx::MACHINE_NOT_SET);
        RecordFatal(1, qrx::MACHINE_NOT_SET);
        return false;
    }
    qrx::MachineDescription machine;
    std::string error;
    if (!qrx::LoadMachine(file, &machine, &error)) {
        std::fprintf(stderr, "tendrak: %s (\"./run demo\" lays out a sample machine)\n",
                     error.c_str());
        RecordFatal(1, error.c_str());
        return false;
    }
    qrx::UseMachine(machine);
    return true;
}

// Every one ends start-up. A plan shows no window: it says it on standard
// error.
void StartupMessage(const char* text) {
    RecordFatal(1, text);
    if (PlanningRun()) {
        std::fprintf(stderr, "tendrak: %s\n", text);
        return;
    }
    qrx::MessageBox(qrx::DESKTOP_WINDOW, qrx::DESKTOP_WINDOW, text, serviceState.caption, 0,
                    qrx::MESSAGE_OK | qrx::MESSAGE_ICON_WARNING | qrx::MESSAGE_MOVABLE);
}

void StartupMessage(uint16_t id, const char* argument = nullptr) {
    char text[1024];
    MessageArgument arguments[] = {argument};
    LoadMessage(id, sizeof text, text, arguments, argument ? 1 : 0);
    StartupMessage(text);
}

void CopyText(char* destination, uint16_t capacity, const char* text) {
    std::snprintf(destination, capacity, "%s", text);
}

// Everything before the last component, its separator included, as a
// pool text; empty when there is none (a drive's colon alone is none).
char* DirectoryOf(const char* path) {
    size_t cut = static_cast<size_t>(qrx::LastComponent(path) - path);
    if (cut == 2 && path[1] == ':')
        cut = 0;
    char* directory = static_cast<char*>(PoolAlloc(static_cast<uint16_t>(cut + 1)));
    std::memcpy(directory, path, cut);
    directory[cut] = '\0';
    return directory;
}

// `bootDrive` + `directory` + "\" + `name` when that directory exists,
// else `bootDrive` + "\" + `name`.
void PathInBootDirectory(char* path, const char* directory, const char* name) {
    std::snprintf(path, qrx::MAX_PATH_LENGTH, "%s%s", serviceState.bootDrive, directory);
    if (qrx::PathExists(path))
        std::snprintf(path, qrx::MAX_PATH_LENGTH, "%s%s\\%s", serviceState.bootDrive, directory,
                      name);
    else
        std::snprintf(path, qrx::MAX_PATH_LENGTH, "%s\\%s", serviceState.bootDrive, name);
}

bool IsAbsoluteTargetPath(const char* path) {
    if (path[0] == '\\' && path[1] == '\\')
        return true;
    return path[0] >= 'A' && path[0] <= 'Z' && path[1] == ':';
}

// Step 10: the response file named on the command line, or the selection
// file a restart left. False when start-up ends here (its message shown).
bool ReadCommandLine(int argumentCount, char** arguments) {
    if (argumentCount >= 2) {
        char* name = arguments[1];
        (void)qrx::MapCase(name, 0); // refuses only a null text
        // A name too long for a path cannot name an existing file.
        if (std::strlen(name) >= qrx::MAX_PATH_LENGTH || !qrx::PathExists(name)) {
            StartupMessage(MSG_RESPONSE_NOT_FOUND, name);
            return false;
        }
        if (!IsAbsoluteTargetPath(name)) {
            StartupMessage(MSG_RESPONSE_INVALID, name);
            return false;
        }
        CopyText(serviceState.responsePath, qrx::MAX_PATH_LENGTH, name);
        RecordResponseFile(name);
        // An error in the text ends the process through its report; what
        // comes back is a file that could not be read.
        if (ReadResponseFile() != 0) {
            StartupMessage(MSG_INIT_FAILED);
            return false;
        }
        // A label that cannot be read leaves the defaults in place.
        (void)ReadDiskLabel(&serviceState.packageLabel);
        return true;
    }
    std::snprintf(serviceState.responsePath, qrx::MAX_PATH_LENGTH, "%s\\KVT$_SEL.000",
                  serviceState.bootDrive);
    if (!FindFileOnFixedDrive(serviceState.responsePath))
        return true;
    // A complete service removes it wherever it lay, not only on the boot
    // drive where the service writes its own.
    CopyText(serviceState.startSelectionPath, qrx::MAX_PATH_LENGTH, serviceState.responsePath);
    RecordResponseFile(serviceState.responsePath);
    if (ReadResponseFile() != 0) {
        StartupMessage(MSG_INIT_FAILED);
        return false;
    }
    return true;
}

// Step 13: the frame and its client, both hidden until the layout.
bool CreateMainWindow() {
    qrx::WindowHandle client = qrx::NO_WINDOW;
    // The task-list entry is made by step 17, with this process.
    uint32_t frameFlags = qrx::FRAME_STANDARD & ~qrx::FRAME_TASK_LIST;
    qrx::WindowHandle frame = qrx::CreateStandardFrame(qrx::DESKTOP_WINDOW, 0, frameFlags,
                                                       MAIN_WINDOW_CLASS, serviceState.caption, 0,
                                                       qrx::OWN_MODULE, MAIN_RESOURCE_ID, &client);
    if (frame == qrx::NO_WINDOW)
        return false;
    serviceState.frameWindow = frame;
    serviceState.clientWindow = client;
    return true;
}

// Step 15: a tool started from outside "\QRX" (the service diskette) brings
// its help library onto the system. The copy's result does not matter.
void CopyHelpLibrary() {
    if (std::strncmp(serviceState.programPath + 2, "\\QRX", 4) == 0)
        return;
    char from[qrx::MAX_PATH_LENGTH];
    std::snprintf(from, sizeof from, "%s%s", serviceState.programDir, HELP_FILE_NAME);
    (void)qrx::CopyFile(from, serviceState.helpPath, qrx::COPY_REPLACE);
}

void RunMessageLoop() {
    qrx::QueueMessage message;
    while (qrx::GetMessage(serviceState.anchorBlock, &message))
        qrx::DispatchMessage(serviceState.anchorBlock, &message);
}

} // namespace

int HostMain(int argc, char** argv) {
    ToolCommandLine line;
    if (int status = HandleToolOptions(argc, argv, &line); status >= 0)
        return status;
    if (line.report.empty())
        if (const char* report = std::getenv("QRX_REPORT"))
            line.report = report;
    // Before anything runs: a plan cannot change a byte, even by a fault.
    if (line.plan) {
        qrx::SetReadOnlyMode(true);
        SetPlanningRun(true);
    }
    StartRunReport(line.report);
    if (!LoadToolMachine()) {
        FinishRunReport(1);
        return 1;
    }
    // What the tool's module carries: its resources, and the person the
    // folders below ask: the interface, or a plan's recorder, which asks
    // nobody.
    RegisterUiResources();
    ConnectPersonPort(line.plan ? PlanPort() : InterfacePort());

    std::string program = qrx::CurrentMachine().program;
    std::vector<char*> arguments;
    arguments.push_back(program.data());
    for (std::string& word : line.words)
        arguments.push_back(word.data());
    arguments.push_back(nullptr);
    int count = static_cast<int>(arguments.size()) - 1;
    int status =
        line.plan ? PlanMain(count, arguments.data()) : TendrakMain(count, arguments.data());
    FinishRunReport(status);
    return status;
}

bool PrepareRunSettings(int argumentCount, char** arguments) {
    // 5 to 9: the tool's own path, the package's default name, the source,
    // the boot drive and the log path.
    CopyText(serviceState.programPath, qrx::MAX_PATH_LENGTH, argumentCount > 0 ? arguments[0] : "");
    (void)qrx::MapCase(serviceState.programPath, 0); // refuses only a null text
    serviceState.programDir = DirectoryOf(serviceState.programPath);
    LoadMessage(MSG_PACKAGE_NAME, sizeof serviceState.packageLabel.name,
                serviceState.packageLabel.name, nullptr, 0);
    CopyText(serviceState.sourcePath, qrx::MAX_PATH_LENGTH, "A:\\");
    serviceState.bootDrive[0] = static_cast<char>('A' + qrx::BootDrive() - 1);
    serviceState.bootDrive[1] = ':';
    serviceState.bootDrive[2] = '\0';
    PathInBootDirectory(serviceState.logPath, "\\QRX\\INSTALL", "TENDRAK.LOG");

    // 10, 11: the command line; the unpack tool beside the service files.
    if (!ReadCommandLine(argumentCount, arguments))
        return false;
    std::string unpackTool = serviceState.sourcePath;
    if (unpackTool.empty() || unpackTool.back() != '\\')
        unpackTool += '\\';
    unpackTool += "UNPACK.EXE";
    CopyText(serviceState.unpackToolPath, qrx::MAX_PATH_LENGTH, unpackTool.c_str());
    return true;
}

uint16_t TendrakMain(int argumentCount, char** arguments) {
    auto startup = std::make_unique<PhaseTimer>(RunPhase::Startup);
    // 1, 2: the interface thread's anchor and queue.
    serviceState.anchorBlock = qrx::OpenAnchor(0);
    if (serviceState.anchorBlock == 0) {
        qrx::Alarm(qrx::ALARM_ERROR);
        return 1;
    }
    serviceState.uiQueue = qrx::CreateQueue(serviceState.anchorBlock, UI_QUEUE_SIZE);
    if (serviceState.uiQueue == 0) {
        qrx::Alarm(qrx::ALARM_ERROR);
        qrx::ReleaseAnchor(serviceState.anchorBlock);
        serviceState.anchorBlock = 0;
        return 1;
    }
    // 3, 4: the caption; the disk check before anything else happens.
    LoadMessage(MSG_CAPTION, sizeof serviceState.caption, serviceState.caption, nullptr, 0);
    CheckDrivesBeforeStart();

    // 5 to 11.
    if (!PrepareRunSettings(argumentCount, arguments))
        return 1;

    // 12, 13.
    if (!InitializeRun()) {
        StartupMessage(MSG_INIT_FAILED);
        return 1;
    }
    if (!CreateMainWindow()) {
        StartupMessage(MSG_NO_MAIN_WINDOW);
        return 1;
    }

    // 14 to 18: help, the task list, the pointers.
    PathInBootDirectory(serviceState.helpPath, "\\QRX\\HELP", HELP_FILE_NAME);
    CopyHelpLibrary();
    CreateHelp();
    qrx::AddTask(serviceState.frameWindow, qrx::CurrentProcessId(), serviceState.caption,
                 qrx::TASK_VISIBLE | qrx::TASK_JUMPABLE);
    serviceState.arrowPointer = qrx::QueryPointer();
    serviceState.waitPointer = qrx::POINTER_WAIT;

    // 19.
    startup.reset();
    RunMessageLoop();
    return 0;
}

bool InitializeRun() {
    QueryMachineInfo();
    (void)EnumerateDrives(&serviceState.drives); // an empty list is possible
    if (qrx::AddExitRoutine(ExitCleanup) != 0)
        return false;

    // The worker's stack is the host thread's own, of WORKER_STACK_SIZE:
    // no block of ours to allocate.
    (void)qrx::SetSemaphore(&serviceState.workerReady);
    qrx::ThreadId worker = 0;
    if (qrx::CreateThread(&worker, WorkerMain, nullptr, WORKER_STACK_SIZE) != 0)
        return false;
    serviceState.workerThread.store(worker);

    if (!qrx::SetInputHook(serviceState.anchorBlock, serviceState.uiQueue, QuitHook))
        return false;
    if (!RegisterMainWindowClass(serviceState.anchorBlock))
        return false;
    if (OpenLog() != 0)
        return false;
    (void)qrx::WaitSemaphore(&serviceState.workerReady);
    return true;
}

void ExitCleanup(uint16_t) {
    // First what a replacement took apart and had no time to put back: a
    // protected target's attributes, a file parked under a temporary name.
    // Before the worker is stopped, which may hold a lock of the files.
    PutBackPending();
    // Closing the log also takes the standard handles off it (the user
    // exits point them there), so the log is marked read-only.
    CloseLog();
    // The exit routine runs on whichever thread ends the process: the
    // interface thread, the worker (Exit in a dialog it asked for), or the
    // kernel's own thread for a termination signal. Only the interface
    // thread may take its windows, queue and anchor down; on another thread
    // it goes on running until the process ends, and they go with it, as
    // does the pool it may still use.
    const bool onInterface =
        serviceState.uiQueue != 0 && qrx::QueueOfCurrentThread() == serviceState.uiQueue;
    const bool onWorker = OnWorkerThread();
    const qrx::ThreadId worker = serviceState.workerThread.load();
    // A worker stopped in the middle of a phase may hold the pool's lock:
    // the pool is then left to the process end too.
    bool workerHoldsNothing = true;
    if (worker != 0 && !onWorker) {
        workerHoldsNothing = !WorkerInPhase();
        // Never inside the shell's lock, which the windows' teardown below
        // needs; a worker that could only be stopped inside it leaves the
        // windows to the process end.
        const bool outsideShell = qrx::SuspendThreadOutsideShell(worker) != qrx::RC_LOCK_VIOLATION;
        workerHoldsNothing = workerHoldsNothing && outsideShell && !WorkerInPhase();
    }
    // The queue of a thread stopped while it waits for its next message
    // cannot be destroyed on the host (that wait would have to end first):
    // a suspended worker's queue goes with the process.
    if (serviceState.workerQueue != 0 && onWorker)
        qrx::DestroyQueue(serviceState.workerQueue);
    // A worker stopped in the middle of a phase may be stopped inside the
    // allocator or another lock the teardown would need: the windows, the
    // queue and the pool then go with the process, which ends next.
    if (onInterface && workerHoldsNothing) {
        if (serviceState.helpInstance != 0)
            qrx::DestroyHelpInstance(serviceState.helpInstance);
        if (serviceState.anchorBlock != 0 && qrx::IsWindow(serviceState.frameWindow))
            qrx::DestroyWindow(serviceState.frameWindow);
        qrx::DestroyQueue(serviceState.uiQueue);
        if (serviceState.anchorBlock != 0)
            qrx::ReleaseAnchor(serviceState.anchorBlock);
        PoolReleaseAll();
    }
    qrx::ExitRoutineDone();
}
