// tendrak-cmd /c FILE [ARGUMENTS]  (CMD.EXE on a service package)
//
// The command processor's stand-in for the package's user exits: runs the
// REXX command file FILE (a target path) with the host's REXX interpreter
// and ends with the file's result code. Anything else is refused with one
// line on standard error and result 1.

#include "platform/kernel/Files.h"
#include "platform/kernel/Machine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr int RESULT_REFUSED = 1;

int Refuse(const std::string& why) {
    std::fprintf(stderr, "CMD.EXE: %s\n", why.c_str());
    return RESULT_REFUSED;
}

bool IsExecutable(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The host's REXX interpreter: "regina", else "rexx", on the host PATH.
std::string FindInterpreter() {
    const char* path = std::getenv("PATH");
    for (const char* name : {"regina", "rexx"}) {
        std::string folders = path ? path : "/usr/bin:/bin";
        size_t at = 0;
        while (at <= folders.size()) {
            size_t end = folders.find(':', at);
            if (end == std::string::npos)
                end = folders.size();
            std::string folder = folders.substr(at, end - at);
            std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
            if (IsExecutable(candidate))
                return candidate;
            at = end + 1;
        }
    }
    return {};
}

bool IsRunSwitch(const char* arg) {
    return arg[0] == '/' && (arg[1] == 'c' || arg[1] == 'C') && arg[2] == 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || !IsRunSwitch(argv[1]))
        return Refuse("only \"/c FILE\" is understood: it runs the REXX command file FILE");
    if (argc < 3 || argv[2][0] == 0)
        return Refuse("/c needs the command file to run");
    if (!qrx::StartMachine())
        return RESULT_REFUSED;

    // The file is opened through the host layer and handed to the
    // interpreter by its descriptor, so what runs is what the path named.
    qrx::FileHandle file = qrx::NO_HANDLE;
    uint16_t action = 0;
    qrx::Result rc =
        qrx::OpenFile(argv[2], &file, &action, 0, 0, qrx::OPEN_IF_EXISTS | qrx::OPEN_FAIL_IF_NEW,
                      qrx::ACCESS_READ | qrx::SHARE_DENY_WRITE);
    if (rc != qrx::RC_OK)
        return Refuse(std::string(argv[2]) + ": cannot be opened (error " + std::to_string(rc) +
                      ")");
    std::string interpreter = FindInterpreter();
    if (interpreter.empty())
        return Refuse("no REXX interpreter (regina or rexx) on the host PATH");

    std::string script = "/dev/fd/" + std::to_string(file);
    std::vector<char*> args;
    args.push_back(const_cast<char*>(interpreter.c_str()));
    args.push_back(const_cast<char*>(script.c_str()));
    for (int i = 3; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    pid_t child = 0;
    int failed = posix_spawn(&child, interpreter.c_str(), nullptr, nullptr, args.data(), environ);
    if (failed)
        return Refuse(interpreter + ": cannot be started: " + std::strerror(failed));
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        ;
    qrx::CloseFile(file);
    if (WIFSIGNALED(status))
        return Refuse(std::string(argv[2]) + ": the interpreter ended on signal " +
                      std::to_string(WTERMSIG(status)));
    return WEXITSTATUS(status);
}
