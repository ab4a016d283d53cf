#include "platform/kernel/Programs.h"
#include "platform/kernel/ReadOnlyMode.h"

#include "platform/kernel/HandleRecords.h"
#include "platform/kernel/HostErrors.h"
#include "platform/kernel/Machine.h"
#include "platform/kernel/MachineState.h"
#include "platform/kernel/Sandbox.h"
#include "platform/kernel/TargetPath.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <linux/close_range.h>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace qrx {

namespace {

std::string Upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

bool HasPath(const std::string& name) {
    return name.find_first_of(":\\/") != std::string::npos;
}

// A program opened to be started: the descriptor it is checked and started
// through, so that what was checked is what runs.
struct Program {
    HostFd file;
    bool script = false; // its interpreter reads it through /dev/fd
};

// Whether `file` can be started: a regular file with an execute bit that is
// a native program or a script naming its interpreter.
Result CheckExecutable(HostFd file, Program* program) {
    struct stat st {};
    if (fstat(file.Get(), &st) != 0)
        return ResultFromErrno(errno, RC_ACCESS_DENIED);
    if (!S_ISREG(st.st_mode) || faccessat(file.Get(), "", X_OK, AT_EMPTY_PATH) != 0)
        return RC_ACCESS_DENIED;
    char magic[4] = {};
    ssize_t got = pread(file.Get(), magic, sizeof magic, 0);
    bool native = got == 4 && std::memcmp(magic,
                                          "\x7F"
                                          "ELF",
                                          4) == 0;
    bool script = got >= 2 && magic[0] == '#' && magic[1] == '!';
    if (!native && !script)
        return RC_ACCESS_DENIED;
    program->file = std::move(file);
    program->script = script;
    return RC_OK;
}

// The readable descriptor a lookup of a program opens.
constexpr int PROGRAM_OPEN_FLAGS = O_RDONLY | O_NONBLOCK | O_NOCTTY;

// A host file named by the machine description ([programs]).
Result OpenHostProgram(const std::string& hostPath, Program* program) {
    HostFd file(open(hostPath.c_str(), PROGRAM_OPEN_FLAGS | O_CLOEXEC));
    if (!file.Valid())
        return errno == ENOENT ? RC_FILE_NOT_FOUND : ResultFromErrno(errno, RC_ACCESS_DENIED);
    return CheckExecutable(std::move(file), program);
}

// The file a target path names, opened inside its drive root (links
// included), or 2/3 when it is not there.
Result OpenTargetFile(const std::string& target, HostFd* file) {
    ResolvedPath resolved;
    Result rc = ResolveTargetPath(target.c_str(), &resolved);
    if (rc != RC_OK)
        return rc;
    rc = OpenExisting(resolved, PROGRAM_OPEN_FLAGS, file);
    return rc == RC_OK || rc == RC_FILE_NOT_FOUND || rc == RC_PATH_NOT_FOUND ? rc
                                                                             : RC_ACCESS_DENIED;
}

Result OpenTargetProgram(const std::string& target, Program* program) {
    HostFd file;
    Result rc = OpenTargetFile(target, &file);
    return rc == RC_OK ? CheckExecutable(std::move(file), program) : rc;
}

// The value of `name` in an environment block, or null.
const char* BlockValue(const char* block, const char* name) {
    size_t length = std::strlen(name);
    for (const char* p = block; *p; p += std::strlen(p) + 1)
        if (std::strncmp(p, name, length) == 0 && p[length] == '=')
            return p + length + 1;
    return nullptr;
}

// A program named without a path: [programs] first, then each directory of
// PATH (separated by ';') read as a target path.
Result FindProgram(const std::string& name, const char* environment, Program* program) {
    if (MachineLoaded()) {
        const auto& programs = CurrentMachine().programs;
        auto it = programs.find(Upper(name));
        if (it != programs.end())
            return OpenHostProgram(it->second, program);
    }
    const char* path = environment ? BlockValue(environment, "PATH") : std::getenv("PATH");
    Result failure = RC_FILE_NOT_FOUND;
    std::string list = path ? path : "";
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(';', start);
        if (end == std::string::npos)
            end = list.size();
        std::string folder = list.substr(start, end - start);
        start = end + 1;
        if (folder.empty())
            continue;
        if (folder.back() != '\\' && folder.back() != '/')
            folder += '\\';
        HostFd file;
        if (OpenTargetFile(folder + name, &file) != RC_OK)
            continue;
        Result rc = CheckExecutable(std::move(file), program);
        if (rc == RC_OK)
            return RC_OK;
        failure = rc; // found but not startable: keep looking, remember why
    }
    return failure;
}

// Splits argument text into words the way a C runtime does: blanks and tabs
// separate words outside double quotes; 2n backslashes before a quote give n
// backslashes and the quote toggles quoting, 2n+1 give n and a literal
// quote; other backslashes are literal.
std::vector<std::string> SplitArguments(const char* text) {
    std::vector<std::string> words;
    const char* p = text;
    for (;;) {
        while (*p == ' ' || *p == '\t')
            ++p;
        if (!*p)
            break;
        std::string word;
        bool quoted = false;
        while (*p && (quoted || (*p != ' ' && *p != '\t'))) {
            if (*p == '\\') {
                size_t count = 0;
                while (*p == '\\')
                    ++count, ++p;
                if (*p == '"') {
                    word.append(count / 2, '\\');
                    if (count % 2) {
                        word += '"';
                        ++p;
                    }
                } else {
                    word.append(count, '\\');
                }
                continue;
            }
            if (*p == '"') {
                quoted = !quoted;
                ++p;
                continue;
            }
            word += *p++;
        }
        words.push_back(word);
    }
    return words;
}

// The child's environment: the block as given, and QRX_MACHINE added when the
// block lacks it, so that every program sees the same machine.
std::vector<std::string> ChildEnvironment(const char* environment) {
    std::vector<std::string> entries;
    bool hasMachine = false;
    if (environment) {
        for (const char* p = environment; *p; p += std::strlen(p) + 1) {
            entries.emplace_back(p);
            hasMachine = hasMachine || std::strncmp(p, "QRX_MACHINE=", 12) == 0;
        }
    } else {
        for (char** e = environ; e && *e; ++e) {
            entries.emplace_back(*e);
            hasMachine = hasMachine || std::strncmp(*e, "QRX_MACHINE=", 12) == 0;
        }
    }
    if (!hasMachine) {
        const char* own = std::getenv("QRX_MACHINE");
        std::string file = own ? own : (MachineLoaded() ? CurrentMachine().file : "");
        if (!file.empty())
            entries.push_back("QRX_MACHINE=" + file);
    }
    return entries;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& t : texts)
        pointers.push_back(t.data());
    pointers.push_back(nullptr);
    return pointers;
}

void SetFailName(char* failName, uint16_t length, const std::string& name) {
    if (!failName || length == 0)
        return;
    size_t n = name.size() < static_cast<size_t>(length - 1) ? name.size() : length - 1u;
    std::memcpy(failName, name.data(), n);
    failName[n] = 0;
}

void FillCodes(int status, ResultCodes* codes) {
    if (WIFEXITED(status)) {
        codes->terminationCode = TERM_NORMAL;
        codes->resultCode = static_cast<uint16_t>(WEXITSTATUS(status));
        return;
    }
    int signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    bool trap = signal == SIGSEGV || signal == SIGBUS || signal == SIGILL || signal == SIGFPE ||
                signal == SIGABRT;
    codes->terminationCode = trap ? TERM_TRAP : TERM_KILLED;
    codes->resultCode = static_cast<uint16_t>(128 + signal);
}

// What a failed start of a program that was found and checked means: its
// format cannot be started (a script's interpreter, or a native program's
// loader, is missing or no program), it is being written, or the host
// refuses it.
Result StartFailure(int error) {
    switch (error) {
    case ENOENT:
    case ENOEXEC:
    case ELIBBAD:
    case ELOOP: // scripts naming scripts, too deep
        return RC_INVALID_EXE;
    case ETXTBSY:
        return RC_SHARING_VIOLATION;
    case ENOMEM:
        return RC_NOT_ENOUGH_MEMORY;
    default:
        return RC_ACCESS_DENIED;
    }
}

// Runs in the new process, before the program replaces it: only
// async-signal-safe calls. Signals caught here go back to their defaults
// before the mask opens again, so no handler of the parent's runs in the
// child; SIGPIPE does too even when ignored, since host programs rely on
// it and an ignored signal would pass through the start. Reports errno on
// `report` when the start fails.
// A confined start runs the sandbox program (`wrapper`, its host path and
// argument vector) instead, which starts the checked program from its
// descriptor, and passes it no descriptor but the standard handles and that
// one.
struct Wrapper {
    const char* program = nullptr;
    char** argv = nullptr;
};

// Marks every descriptor from 3 up close-on-exec, except `keep`.
void KeepOnlyStandardHandles(int keep) {
    if (keep > 3)
        syscall(SYS_close_range, 3u, static_cast<unsigned>(keep - 1), CLOSE_RANGE_CLOEXEC);
    syscall(SYS_close_range, static_cast<unsigned>(keep < 3 ? 3 : keep + 1), ~0u,
            CLOSE_RANGE_CLOEXEC);
}

[[noreturn]] void StartInChild(const Program& program, char** argv, char** envp,
                               const sigset_t& mask, int report, const Wrapper* wrapper) {
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction action {};
        if (sigaction(signal, nullptr, &action) != 0 || action.sa_handler == SIG_DFL ||
            (action.sa_handler == SIG_IGN && signal != SIGPIPE))
            continue;
        action.sa_handler = SIG_DFL;
        action.sa_flags = 0;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }
    pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    if (wrapper) {
        KeepOnlyStandardHandles(program.file.Get());
        fcntl(program.file.Get(), F_SETFD, 0);
        execve(wrapper->program, wrapper->argv, envp);
    } else {
        // The interpreter of a script opens it as /dev/fd/N, so the child
        // keeps it.
        if (program.script)
            fcntl(program.file.Get(), F_SETFD, 0);
        execveat(program.file.Get(), "", argv, envp, AT_EMPTY_PATH);
    }
    int error = errno;
    (void)!write(report, &error, sizeof error);
    _exit(127);
}

// Starts the checked program through its descriptor, never through a path
// that could lead elsewhere by now. Every descriptor not marked
// close-on-exec passes to the child.
Result StartProgram(const Program& program, char** argv, char** envp, pid_t* pid,
                    const Wrapper* wrapper) {
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return ResultFromErrno(errno, RC_TOO_MANY_OPEN_FILES);
    sigset_t all, mask;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &mask);
    pid_t child = fork();
    if (child == 0)
        StartInChild(program, argv, envp, mask, report[1], wrapper);
    int forkError = errno;
    pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    close(report[1]);
    if (child < 0) {
        close(report[0]);
        return ResultFromErrno(forkError, RC_NOT_ENOUGH_MEMORY);
    }
    int error = 0;
    ssize_t got;
    do
        got = read(report[0], &error, sizeof error);
    while (got < 0 && errno == EINTR);
    close(report[0]);
    if (got != static_cast<ssize_t>(sizeof error)) {
        *pid = child; // the pipe closed at the start: the program runs
        return RC_OK;
    }
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    return StartFailure(error);
}

} // namespace

namespace {

constexpr const char* HOST_ENV_PROGRAM = "/usr/bin/env";

// The block's "PWD=..." text, or empty.
std::string WorkingDirectoryVariable(const std::vector<std::string>& environment) {
    for (const std::string& text : environment)
        if (text.rfind("PWD=", 0) == 0)
            return text;
    return {};
}

// Both starts: plain, or inside the sandbox that `view` describes.
Result Execute(char* failName, uint16_t failNameLength, uint16_t mode, const char* arguments,
               const char* environment, ResultCodes* codes, const char* program,
               const SandboxView* view) {
    if (!program || !*program || !codes)
        return RC_INVALID_PARAMETER;
    if (mode != EXEC_SYNC && mode != EXEC_ASYNC)
        return RC_INVALID_FUNCTION;
    std::string name = program;
    Program found;
    Result rc =
        HasPath(name) ? OpenTargetProgram(name, &found) : FindProgram(name, environment, &found);
    if (rc != RC_OK) {
        SetFailName(failName, failNameLength, name);
        return rc;
    }

    std::vector<std::string> argv;
    if (arguments) {
        argv.emplace_back(arguments);
        std::vector<std::string> words = SplitArguments(arguments + std::strlen(arguments) + 1);
        argv.insert(argv.end(), words.begin(), words.end());
    } else {
        argv.push_back(name);
    }
    std::vector<std::string> env = ChildEnvironment(environment);
    std::vector<char*> argvPointers = Pointers(argv);
    std::vector<char*> envPointers = Pointers(env);

    // Confined: the sandbox program starts the checked file from its
    // descriptor, which the child keeps under the same number.
    std::string wrapperProgram;
    std::vector<std::string> wrapperArguments;
    std::vector<char*> wrapperPointers;
    Wrapper wrapper;
    if (view) {
        rc = SandboxCommand(*view, &wrapperProgram, &wrapperArguments, nullptr);
        if (rc != RC_OK) {
            SetFailName(failName, failNameLength, name);
            return rc;
        }
        wrapperArguments.insert(wrapperArguments.begin(), wrapperProgram);
        // The sandbox program sets PWD to the folder it starts in; the host's
        // env gives the program its block as given again.
        wrapperArguments.push_back(HOST_ENV_PROGRAM);
        std::string pwd = WorkingDirectoryVariable(env);
        if (pwd.empty()) {
            wrapperArguments.push_back("-u");
            wrapperArguments.push_back("PWD");
        } else {
            wrapperArguments.push_back(pwd);
        }
        wrapperArguments.push_back("/proc/self/fd/" + std::to_string(found.file.Get()));
        wrapperArguments.insert(wrapperArguments.end(), argv.begin() + 1, argv.end());
        wrapperPointers = Pointers(wrapperArguments);
        wrapper.program = wrapperProgram.c_str();
        wrapper.argv = wrapperPointers.data();
    }

    pid_t pid = 0;
    rc = StartProgram(found, argvPointers.data(), envPointers.data(), &pid,
                      view ? &wrapper : nullptr);
    if (rc != RC_OK) {
        SetFailName(failName, failNameLength, name);
        return rc;
    }
    if (mode == EXEC_ASYNC) {
        codes->terminationCode = static_cast<uint16_t>(pid);
        codes->resultCode = 0;
        codes->processId = static_cast<uint32_t>(pid);
        return RC_OK;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return RC_NO_CHILD_PROCESS;
    }
    FillCodes(status, codes);
    codes->processId = static_cast<uint32_t>(pid);
    return RC_OK;
}

} // namespace

Result ExecuteProgram(char* failName, uint16_t failNameLength, uint16_t mode, const char* arguments,
                      const char* environment, ResultCodes* codes, const char* program) {
    if (InReadOnlyMode())
        return RC_WRITE_PROTECT;
    return Execute(failName, failNameLength, mode, arguments, environment, codes, program, nullptr);
}

Result ExecuteConfinedProgram(char* failName, uint16_t failNameLength, const char* arguments,
                              const char* environment, ResultCodes* codes, const char* program,
                              const SandboxView& view) {
    if (InReadOnlyMode())
        return RC_WRITE_PROTECT;
    return Execute(failName, failNameLength, EXEC_SYNC, arguments, environment, codes, program,
                   &view);
}

Result WaitForChild(uint16_t option, ResultCodes* codes, uint32_t* endedProcess,
                    uint32_t processId) {
    // A number past the host's range would name a process group, or every child.
    if (processId > static_cast<uint32_t>(INT_MAX))
        return RC_INVALID_PROCESS;
    int status = 0;
    pid_t which = processId ? static_cast<pid_t>(processId) : -1;
    pid_t ended;
    do {
        ended = waitpid(which, &status, option == WAIT_NO_BLOCK ? WNOHANG : 0);
    } while (ended < 0 && errno == EINTR);
    if (ended < 0)
        return RC_NO_CHILD_PROCESS;
    if (ended == 0)
        return RC_CHILD_NOT_COMPLETE;
    ResultCodes result{};
    FillCodes(status, &result);
    result.processId = static_cast<uint32_t>(ended);
    if (codes)
        *codes = result;
    if (endedProcess)
        *endedProcess = static_cast<uint32_t>(ended);
    return RC_OK;
}

namespace {

Result SignalChild(uint32_t processId, int signal) {
    if (processId == 0 || processId > static_cast<uint32_t>(INT_MAX))
        return RC_INVALID_PROCESS;
    // Only a child of this process: the pidfd holds on to the very process
    // the number names now, and waitid on it (without reaping) answers only
    // for a child.
    HostFd process(static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(processId), 0)));
    if (!process.Valid())
        return RC_INVALID_PROCESS;
    siginfo_t state{};
    if (waitid(P_PIDFD, static_cast<id_t>(process.Get()), &state, WEXITED | WNOHANG | WNOWAIT) != 0)
        return RC_INVALID_PROCESS;
    if (syscall(SYS_pidfd_send_signal, process.Get(), signal, nullptr, 0) != 0)
        return RC_INVALID_PROCESS;
    return RC_OK;
}

} // namespace

Result KillProcess(uint32_t processId) {
    // A termination request: the program's own exit list still runs.
    return SignalChild(processId, SIGTERM);
}

Result KillProcessAtOnce(uint32_t processId) {
    return SignalChild(processId, SIGKILL);
}

Result WaitForPipeInput(FileHandle readEnd, uint32_t milliseconds) {
    pollfd wanted{static_cast<int>(readEnd), POLLIN, 0};
    int timeout =
        milliseconds > static_cast<uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(milliseconds);
    for (;;) {
        int ready = poll(&wanted, 1, timeout);
        if (ready > 0)
            return (wanted.revents & POLLNVAL) ? RC_INVALID_HANDLE : RC_OK;
        if (ready == 0)
            return RC_SEM_TIMEOUT;
        // A signal cuts the wait short; the rest of it is waited again
        // from the start, which errs on the side of patience.
        if (errno != EINTR)
            return ResultFromErrno(errno);
    }
}

const char* EnvironmentBlock() {
    // Blocks handed out stay valid for the life of the process; a new one is
    // made only when the environment has changed.
    static std::mutex lock;
    static std::deque<std::string> blocks;
    std::string block;
    for (char** e = environ; e && *e; ++e) {
        block += *e;
        block += '\0';
    }
    block += '\0';
    std::lock_guard guard(lock);
    if (blocks.empty() || blocks.back() != block)
        blocks.push_back(std::move(block));
    return blocks.back().data();
}

Result ScanEnvironment(const char* name, const char** value) {
    if (!name || !value)
        return RC_INVALID_PARAMETER;
    const char* found = std::getenv(name);
    if (!found)
        return RC_ENVVAR_NOT_FOUND;
    *value = found;
    return RC_OK;
}

Result DuplicateHandle(FileHandle from, FileHandle* to) {
    if (!to)
        return RC_INVALID_PARAMETER;
    int source = static_cast<int>(from);
    if (*to == NO_HANDLE) {
        int copy = fcntl(source, F_DUPFD, 0);
        if (copy < 0)
            return errno == EBADF ? RC_INVALID_HANDLE : ResultFromErrno(errno);
        *to = static_cast<FileHandle>(copy);
        CopyHandleRecords(from, *to);
        return RC_OK;
    }
    if (*to > static_cast<FileHandle>(INT_MAX))
        return RC_INVALID_HANDLE;
    if (dup2(source, static_cast<int>(*to)) < 0)
        return errno == EBADF ? RC_INVALID_HANDLE : ResultFromErrno(errno);
    if (*to != from)
        CopyHandleRecords(from, *to);
    return RC_OK;
}

Result CreatePipe(FileHandle* readEnd, FileHandle* writeEnd, uint32_t size) {
    if (!readEnd || !writeEnd)
        return RC_INVALID_PARAMETER;
    int ends[2];
    if (pipe2(ends, 0) != 0)
        return ResultFromErrno(errno, RC_TOO_MANY_OPEN_FILES);
    // The host pipe holds at least a page; a larger wish is honoured where
    // the host allows it.
    if (size > 4096 && size <= static_cast<uint32_t>(INT_MAX))
        fcntl(ends[1], F_SETPIPE_SZ, static_cast<int>(size));
    *readEnd = static_cast<FileHandle>(ends[0]);
    *writeEnd = static_cast<FileHandle>(ends[1]);
    return RC_OK;
}

Result SetHandleInherit(FileHandle handle, bool inherit) {
    int fd = static_cast<int>(handle);
    int flags = fcntl(fd, F_GETFD);
    if (flags < 0)
        return RC_INVALID_HANDLE;
    flags = inherit ? (flags & ~FD_CLOEXEC) : (flags | FD_CLOEXEC);
    if (fcntl(fd, F_SETFD, flags) != 0)
        return ResultFromErrno(errno, RC_INVALID_HANDLE);
    return RC_OK;
}

} // namespace qrx
