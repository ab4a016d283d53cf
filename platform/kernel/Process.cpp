#include "platform/kernel/Process.h"

#include "platform/kernel/Machine.h"
#include "platform/kernel/MachineState.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <linux/futex.h>
#include <map>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace qrx {

namespace {

// One thread known to the layer: every thread made by CreateThread, and any
// other thread the first time it asks for its id.
struct ThreadRecord {
    ThreadId id = 0;
    pthread_t handle{};
    std::atomic<bool> ended{false};
    // Suspension: the flag is the futex word the suspended thread sleeps on
    // inside its signal handler; `parked` tells the suspender it is asleep.
    std::atomic<uint32_t> suspended{0};
    std::atomic<uint32_t> parked{0};
    ThreadEntry entry = nullptr;
    void* argument = nullptr;
};

struct ThreadTable {
    std::mutex lock; // taken through TableLock only
    std::map<ThreadId, std::shared_ptr<ThreadRecord>> threads;
    ThreadId next = 2;
};

ThreadTable& Threads() {
    static ThreadTable* table = new ThreadTable; // outlives every thread, exit included
    return *table;
}

thread_local std::shared_ptr<ThreadRecord> t_self;

// ThreadSanitizer keeps about 800 KB of state per thread in static TLS,
// which the host's thread library takes out of the thread's stack; asked
// for on top, it leaves a thread the stack it was promised.
#if defined(__SANITIZE_THREAD__)
constexpr size_t SANITIZER_THREAD_STATE = 1024 * 1024;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr size_t SANITIZER_THREAD_STATE = 1024 * 1024;
#else
constexpr size_t SANITIZER_THREAD_STATE = 0;
#endif
#else
constexpr size_t SANITIZER_THREAD_STATE = 0;
#endif

const int SUSPEND_SIGNAL = SIGRTMIN + 3;

// The suspend signal alone, for masks.
sigset_t SuspendSignalSet() {
    sigset_t suspend;
    sigemptyset(&suspend);
    sigaddset(&suspend, SUSPEND_SIGNAL);
    return suspend;
}

// The thread table's lock, held with the suspend signal blocked: a thread
// is never parked while it holds the lock that resuming it needs. A
// suspension asked meanwhile takes effect when the lock is let go.
class TableLock {
  public:
    TableLock() {
        sigset_t suspend = SuspendSignalSet();
        pthread_sigmask(SIG_BLOCK, &suspend, &saved_);
        Threads().lock.lock();
    }
    ~TableLock() {
        Threads().lock.unlock();
        pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
    }
    TableLock(const TableLock&) = delete;
    TableLock& operator=(const TableLock&) = delete;

  private:
    sigset_t saved_;
};

long Futex(std::atomic<uint32_t>* word, int op, uint32_t value, const timespec* timeout = nullptr) {
    return syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), op, value, timeout, nullptr, 0);
}

// Runs on the thread being suspended: sleep until resumed. Only
// async-signal-safe calls here.
void OnSuspendSignal(int) {
    ThreadRecord* self = t_self.get();
    if (!self)
        return;
    int saved = errno;
    self->parked.store(1);
    Futex(&self->parked, FUTEX_WAKE_PRIVATE, INT_MAX);
    while (self->suspended.load() != 0)
        Futex(&self->suspended, FUTEX_WAIT_PRIVATE, 1);
    self->parked.store(0);
    errno = saved;
}

void InstallSuspendHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_handler = OnSuspendSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SUSPEND_SIGNAL, &action, nullptr);
    });
}

ThreadId FreeId(ThreadTable& t) {
    for (;;) {
        ThreadId id = t.next++;
        if (t.next == 0)
            t.next = 2;
        if (id >= 2 && !t.threads.count(id))
            return id;
    }
}

// The record of the calling thread, made on first use. The process's first
// thread is 1.
// A thread the layer did not start leaves the table when it ends, so that no
// request reaches a host thread that is gone.
struct ForeignThreadExit {
    ~ForeignThreadExit() {
        if (!t_self)
            return;
        ThreadTable& t = Threads();
        TableLock guard;
        t_self->ended = true; // under the lock: SuspendThread signals only live threads
        auto it = t.threads.find(t_self->id);
        if (it != t.threads.end() && it->second == t_self)
            t.threads.erase(it);
    }
};

ThreadRecord& Self() {
    if (t_self)
        return *t_self;
    thread_local ForeignThreadExit unregister;
    (void)unregister;
    auto record = std::make_shared<ThreadRecord>();
    record->handle = pthread_self();
    ThreadTable& t = Threads();
    TableLock guard;
    bool first = syscall(SYS_gettid) == getpid();
    record->id = first ? 1 : FreeId(t);
    t.threads[record->id] = record;
    t_self = record;
    return *record;
}

void* ThreadStart(void* raw) {
    t_self = *static_cast<std::shared_ptr<ThreadRecord>*>(raw);
    delete static_cast<std::shared_ptr<ThreadRecord>*>(raw);
    // Born with the suspend signal blocked: a suspension asked before the
    // thread knew its own record parks it only now.
    sigset_t suspend = SuspendSignalSet();
    pthread_sigmask(SIG_UNBLOCK, &suspend, nullptr);
    t_self->entry(t_self->argument);
    // An ending thread is parked no more: a suspension that comes too late
    // finds it ended.
    pthread_sigmask(SIG_BLOCK, &suspend, nullptr);
    {
        TableLock guard;
        t_self->ended = true;
    }
    t_self->ended.notify_all();
    return nullptr;
}

std::shared_ptr<ThreadRecord> Find(ThreadId id) {
    if (id == 1 || id == CurrentThreadId())
        Self();
    ThreadTable& t = Threads();
    TableLock guard;
    auto it = t.threads.find(id);
    return it == t.threads.end() ? nullptr : it->second;
}

// ---- The exit list ----------------------------------------------------

struct ExitList {
    std::mutex lock;
    std::vector<ExitRoutine> routines;
    std::atomic<pid_t> ranIn{0};        // the process whose list has run
    std::atomic<pid_t> hooksIn{0};      // the process whose hooks are set
    std::atomic<long> runningThread{0}; // host id of the thread running it
    std::atomic<uint16_t> status{0};    // what the process ends with
    int wakePipe[2] = {-1, -1};
};

ExitList& List() {
    static ExitList* list = new ExitList;
    return *list;
}

// Runs the list once per process. A second caller on another thread waits
// for the first to end the process; one inside a routine returns at once.
void RunExitList(uint16_t reason) {
    ExitList& list = List();
    long me = syscall(SYS_gettid);
    pid_t pid = getpid();
    pid_t expected = list.ranIn.load();
    if (expected == pid || !list.ranIn.compare_exchange_strong(expected, pid)) {
        if (list.runningThread.load() == me)
            return;
        for (;;)
            pause();
    }
    list.runningThread.store(me);
    std::vector<ExitRoutine> routines;
    {
        std::lock_guard guard(list.lock);
        routines = list.routines;
    }
    for (ExitRoutine routine : routines)
        routine(reason);
}

void AtExit() {
    if (List().ranIn.load() != getpid())
        RunExitList(EXIT_REASON_NORMAL);
}

// A termination signal only wakes the watcher thread, which ends the
// process outside the signal handler.
void OnTerminationSignal(int signal) {
    unsigned char byte = static_cast<unsigned char>(signal);
    ssize_t ignored = write(List().wakePipe[1], &byte, 1);
    (void)ignored;
}

void* WatchTermination(void*) {
    unsigned char signal = 0;
    while (read(List().wakePipe[0], &signal, 1) != 1) {
    }
    List().status.store(static_cast<uint16_t>(128 + signal));
    RunExitList(EXIT_REASON_KILLED);
    std::fflush(nullptr);
    // End as the signal would have, so the parent sees why.
    std::signal(signal, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
    _exit(128 + signal);
}

// Set once per process (again in a forked child, whose watcher did not
// survive the fork).
void InstallExitHooks() {
    ExitList& list = List();
    pid_t pid = getpid();
    if (list.hooksIn.load() == pid)
        return;
    std::lock_guard guard(list.lock);
    if (list.hooksIn.load() == pid)
        return;
    if (list.hooksIn.load() == 0)
        std::atexit(AtExit);
    if (list.wakePipe[0] >= 0) {
        close(list.wakePipe[0]);
        close(list.wakePipe[1]);
    }
    if (pipe2(list.wakePipe, O_CLOEXEC) != 0)
        list.wakePipe[0] = list.wakePipe[1] = -1;
    pthread_t watcher;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attr, MIN_HOST_STACK);
    if (list.wakePipe[0] >= 0 && pthread_create(&watcher, &attr, WatchTermination, nullptr) == 0) {
        struct sigaction action {};
        action.sa_handler = OnTerminationSignal;
        sigemptyset(&action.sa_mask);
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGINT, &action, nullptr);
    }
    pthread_attr_destroy(&attr);
    list.hooksIn.store(pid);
}

// The process's first thread is known as 1 from the start, so that another
// thread can name it before it has asked for its own id.
const bool g_firstThreadKnown = [] {
    if (syscall(SYS_gettid) == getpid())
        Self();
    return true;
}();

// Asks the thread to park itself. A thread suspended already stays so.
Result SignalSuspend(ThreadRecord& record) {
    if (record.suspended.exchange(1) != 0)
        return RC_OK;
    if (pthread_kill(record.handle, SUSPEND_SIGNAL) != 0) {
        record.suspended.store(0);
        return RC_INVALID_PROCESS;
    }
    return RC_OK;
}

// Another thread: its handle is valid only while it has not ended, and a
// thread marks its end under the table lock, so check and signal under it.
Result SignalLiveThread(ThreadRecord& record) {
    TableLock guard;
    if (record.ended)
        return RC_INVALID_PROCESS;
    return SignalSuspend(record);
}

} // namespace

uint32_t CurrentProcessId() {
    return static_cast<uint32_t>(getpid());
}

ThreadId CurrentThreadId() {
    return Self().id;
}

Result CreateThread(ThreadId* thread, ThreadEntry entry, void* argument, uint32_t stackSize) {
    if (!thread || !entry)
        return RC_INVALID_PARAMETER;
    Self();
    InstallSuspendHandler();
    auto record = std::make_shared<ThreadRecord>();
    record->entry = entry;
    record->argument = argument;
    ThreadTable& t = Threads();
    {
        TableLock guard;
        record->id = FreeId(t);
        t.threads[record->id] = record;
    }

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    size_t stack = stackSize < MIN_HOST_STACK ? MIN_HOST_STACK : stackSize;
    pthread_attr_setstacksize(&attr, stack + SANITIZER_THREAD_STATE);
    auto* start = new std::shared_ptr<ThreadRecord>(record);
    // The new thread inherits this mask; ThreadStart lifts it.
    sigset_t suspend = SuspendSignalSet(), saved;
    pthread_sigmask(SIG_BLOCK, &suspend, &saved);
    int failed = pthread_create(&record->handle, &attr, ThreadStart, start);
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    pthread_attr_destroy(&attr);
    if (failed) {
        delete start;
        TableLock guard;
        t.threads.erase(record->id);
        return RC_NOT_ENOUGH_MEMORY;
    }
    *thread = record->id;
    return RC_OK;
}

Result SuspendThread(ThreadId thread) {
    std::shared_ptr<ThreadRecord> record = Find(thread);
    if (!record || record->ended)
        return RC_INVALID_PROCESS;
    InstallSuspendHandler();
    Result rc = record.get() == t_self.get() ? SignalSuspend(*record) : SignalLiveThread(*record);
    if (rc != RC_OK)
        return rc;
    // Suspending oneself returns only after a resume; another thread is
    // known to be stopped when this returns (or to have ended meanwhile).
    const timespec tick{0, 10 * 1000 * 1000};
    if (record.get() != t_self.get())
        while (record->parked.load() == 0 && record->suspended.load() != 0 && !record->ended)
            Futex(&record->parked, FUTEX_WAIT_PRIVATE, 0, &tick);
    return RC_OK;
}

Result ResumeThread(ThreadId thread) {
    std::shared_ptr<ThreadRecord> record = Find(thread);
    if (!record)
        return RC_INVALID_PROCESS;
    if (record->suspended.exchange(0) == 0)
        return RC_OK;
    Futex(&record->suspended, FUTEX_WAKE_PRIVATE, INT_MAX);
    return RC_OK;
}

Result WaitThread(ThreadId thread) {
    if (thread == CurrentThreadId())
        return RC_INVALID_PROCESS;
    ThreadTable& t = Threads();
    std::shared_ptr<ThreadRecord> record;
    {
        TableLock guard;
        auto it = t.threads.find(thread);
        if (it == t.threads.end() || !it->second->entry)
            return RC_INVALID_PROCESS;
        record = it->second;
    }
    // Waited for outside the table's lock, so that the waiter itself can be
    // suspended and resumed meanwhile.
    record->ended.wait(false);
    TableLock guard;
    auto it = t.threads.find(thread);
    if (it != t.threads.end() && it->second == record)
        t.threads.erase(it);
    return RC_OK;
}

Result AddExitRoutine(ExitRoutine routine) {
    if (!routine)
        return RC_INVALID_PARAMETER;
    InstallExitHooks();
    ExitList& list = List();
    std::lock_guard guard(list.lock);
    list.routines.push_back(routine);
    return RC_OK;
}

// The next routine runs when this one returns; the call only marks the end.
void ExitRoutineDone() {}

void ExitProcess(uint16_t code) {
    // The first to end the process says its status; a second caller waits.
    uint16_t none = 0;
    List().status.compare_exchange_strong(none, code);
    RunExitList(EXIT_REASON_NORMAL);
    std::fflush(nullptr);
    // Static destructors would race the other threads, which go on running
    // until the process ends: end without them.
    _exit(code);
}

uint16_t EndingStatus() {
    return List().status.load();
}

uint16_t BootDrive() {
    char boot = MachineLoaded() ? CurrentMachine().boot : 'C';
    return static_cast<uint16_t>(boot - 'A' + 1);
}

void SleepMilliseconds(uint32_t milliseconds) {
    timespec remaining{static_cast<time_t>(milliseconds / 1000),
                       static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

} // namespace qrx
