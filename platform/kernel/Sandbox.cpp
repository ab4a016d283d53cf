#include "platform/kernel/Sandbox.h"

#include "platform/kernel/Machine.h"
#include "platform/kernel/MachineState.h"
#include "platform/kernel/TargetPath.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qrx {

namespace {

// What the host's programs need to run (a shell, the REXX interpreter):
// the system folders, and of /etc only what the loader, the locale and the
// user database read. Everything else of /etc (its secrets among it) stays
// out.
constexpr const char* SYSTEM_FOLDERS[] = {"/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32"};
constexpr const char* SYSTEM_FILES[] = {
    "/etc/ld.so.cache",  "/etc/ld.so.conf",    "/etc/ld.so.conf.d",
    "/etc/alternatives", "/etc/localtime",     "/etc/passwd",
    "/etc/group",        "/etc/nsswitch.conf", "/etc/locale.alias"};

// A trial start that has not ended by then counts as failed.
constexpr int TRIAL_TIME_LIMIT_MS = 10000;

bool IsExecutableFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// QRX_BWRAP, else bwrap on the host PATH; empty when there is none.
std::string FindSandboxProgram() {
    const char* chosen = std::getenv(SANDBOX_PROGRAM_VARIABLE);
    if (chosen && *chosen)
        return chosen;
    const char* path = std::getenv("PATH");
    std::string folders = path && *path ? path : "/usr/bin:/bin";
    size_t at = 0;
    while (at <= folders.size()) {
        size_t end = folders.find(':', at);
        if (end == std::string::npos)
            end = folders.size();
        std::string folder = folders.substr(at, end - at);
        at = end + 1;
        if (folder.empty() || folder[0] != '/')
            continue; // a relative folder would depend on the current one
        std::string candidate = folder + "/bwrap";
        if (IsExecutableFile(candidate))
            return candidate;
    }
    return {};
}

void Add(std::vector<std::string>* arguments, std::initializer_list<std::string> items) {
    arguments->insert(arguments->end(), items);
}

// Namespaces, the system folders read-only, a private /tmp, no network.
void AddBase(std::vector<std::string>* a) {
    Add(a, {"--unshare-all", "--die-with-parent", "--new-session", "--cap-drop", "ALL"});
    Add(a, {"--ro-bind", "/usr", "/usr"});
    for (const char* folder : SYSTEM_FOLDERS) {
        struct stat st {};
        if (lstat(folder, &st) != 0)
            continue;
        if (S_ISLNK(st.st_mode)) {
            char target[PATH_MAX];
            ssize_t length = readlink(folder, target, sizeof target - 1);
            if (length <= 0)
                continue;
            Add(a, {"--symlink", std::string(target, static_cast<size_t>(length)), folder});
        } else if (S_ISDIR(st.st_mode)) {
            Add(a, {"--ro-bind", folder, folder});
        }
    }
    for (const char* file : SYSTEM_FILES)
        Add(a, {"--ro-bind-try", file, file});
    Add(a, {"--proc", "/proc", "--dev", "/dev", "--tmpfs", "/tmp", "--dir", "/var/tmp"});
}

// The machine's drive, medium and share folders, parents before the folders
// inside them so that a read-only drive inside another stays read-only.
void AddDrives(std::vector<std::string>* a) {
    std::vector<std::pair<std::string, bool>> folders; // host path, writable
    const MachineDescription& machine = CurrentMachine();
    for (const auto& [letter, drive] : machine.drives) {
        bool writable = drive.kind != DriveKind::Cdrom;
        if (!drive.hostPath.empty())
            folders.emplace_back(drive.hostPath, writable);
        for (const Medium& medium : drive.media)
            folders.emplace_back(medium.hostPath, writable);
    }
    for (const auto& [name, hostPath] : machine.shares)
        folders.emplace_back(hostPath, true);
    std::stable_sort(folders.begin(), folders.end(),
                     [](const auto& x, const auto& y) { return x.first.size() < y.first.size(); });
    for (const auto& [folder, writable] : folders)
        Add(a, {writable ? "--bind-try" : "--ro-bind-try", folder, folder});
    // The description itself, read by the host layer inside, and the media
    // state beside it; not the folder around them.
    if (!machine.file.empty()) {
        Add(a, {"--ro-bind", machine.file, machine.file});
        Add(a, {"--ro-bind-try", machine.file + ".media", machine.file + ".media"});
    }
}

// The host path of an existing target path, or empty.
std::string HostPathOf(const char* target, bool* isFolder) {
    ResolvedPath resolved;
    if (!target || ResolveTargetPath(target, &resolved) != RC_OK || !resolved.Exists())
        return {};
    std::string host = resolved.hostRoot;
    std::string relative = resolved.HostRelative();
    if (!relative.empty())
        host += (host.empty() || host.back() != '/' ? "/" : "") + relative;
    struct stat st {};
    if (stat(host.c_str(), &st) != 0)
        return {};
    *isFolder = S_ISDIR(st.st_mode);
    return host;
}

std::string FirstLine(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return line;
}

std::string StatusText(int status) {
    if (WIFEXITED(status))
        return "ended with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return std::string("ended on signal ") + std::to_string(WTERMSIG(status));
    return "ended";
}

// Starts the sandbox program once with the base sandbox and the host's
// `true` in it; answers whether that worked, and else why.
bool TrialStart(const std::string& program, std::string* why) {
    std::string truth = IsExecutableFile("/usr/bin/true") ? "/usr/bin/true" : "/bin/true";
    std::vector<std::string> arguments{program};
    AddBase(&arguments);
    arguments.push_back("--");
    arguments.push_back(truth);
    std::vector<char*> argv;
    for (std::string& text : arguments)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    int said[2];
    if (pipe2(said, O_CLOEXEC) != 0) {
        *why = std::string("no pipe for its trial start: ") + std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, said[1], STDERR_FILENO);
    pid_t child = 0;
    int failed = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(said[1]);
    if (failed) {
        close(said[0]);
        *why = program + " cannot be started: " + std::strerror(failed);
        return false;
    }
    std::string output;
    bool timedOut = false;
    for (;;) {
        pollfd wait{said[0], POLLIN, 0};
        int ready = poll(&wait, 1, TRIAL_TIME_LIMIT_MS);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            timedOut = true;
            break;
        }
        char buffer[512];
        ssize_t got = read(said[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        if (output.size() < 4096)
            output.append(buffer, static_cast<size_t>(got));
    }
    close(said[0]);
    if (timedOut)
        kill(child, SIGKILL);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!timedOut && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return true;
    std::string said_ = FirstLine(output);
    *why = program + (timedOut ? " did not end its trial start"
                               : " failed its trial start (" + StatusText(status) + ")");
    if (!said_.empty())
        *why += ": " + said_;
    return false;
}

struct Trial {
    std::mutex lock;
    bool tried = false;
    std::string program; // what was tried
    bool usable = false;
    std::string why;
};

Trial& CurrentTrial() {
    static Trial* trial = new Trial; // outlives every thread, exit included
    return *trial;
}

} // namespace

namespace {

// Tries the sandbox program (once for each program named), answers whether
// it works and, when it does, its host path.
bool Usable(std::string* usedProgram, std::string* why) {
    std::string program = FindSandboxProgram();
    Trial& trial = CurrentTrial();
    std::lock_guard guard(trial.lock);
    if (!trial.tried || trial.program != program) {
        trial.tried = true;
        trial.program = program;
        trial.why.clear();
        if (program.empty()) {
            trial.usable = false;
            trial.why = "bwrap (bubblewrap) is not on the host PATH";
        } else {
            trial.usable = TrialStart(program, &trial.why);
        }
    }
    if (!trial.usable && why)
        *why = trial.why;
    if (trial.usable && usedProgram)
        *usedProgram = trial.program;
    return trial.usable;
}

} // namespace

bool SandboxUsable(std::string* why) {
    return Usable(nullptr, why);
}

Result SandboxCommand(const SandboxView& view, std::string* program,
                      std::vector<std::string>* arguments, std::string* why) {
    std::string reason;
    if (!Usable(program, &reason)) {
        if (why)
            *why = reason;
        return RC_ACCESS_DENIED;
    }
    std::string working;
    bool isFolder = false;
    if (view.workingDirectory) {
        working = HostPathOf(view.workingDirectory, &isFolder);
    } else if (MachineLoaded()) {
        std::string root = std::string(1, CurrentMachine().boot) + ":\\";
        working = HostPathOf(root.c_str(), &isFolder);
    }
    if (working.empty() || !isFolder) {
        if (why)
            *why = "its working directory is no folder of the machine";
        return RC_PATH_NOT_FOUND;
    }
    arguments->clear();
    AddBase(arguments);
    if (MachineLoaded())
        AddDrives(arguments);
    bool hiddenIsFolder = false;
    std::string hidden = HostPathOf(view.hiddenFile, &hiddenIsFolder);
    if (!hidden.empty() && !hiddenIsFolder)
        Add(arguments, {"--ro-bind", "/dev/null", hidden});
    Add(arguments, {"--chdir", working, "--"});
    return RC_OK;
}

} // namespace qrx
