// tendrak-cmd /c FILE [ARGUMENTS]  (CMD.EXE on a service package)
// tendrak-cmd --help | --version
//
// The command processor's stand-in for the package's user exits: runs the
// REXX command file FILE (a target path) with the host's REXX interpreter
// and ends with the file's result code. Anything else after the host
// options is refused as the command processor refuses it: one line on
// standard error and result 1. ARGUMENTS, options or not, go to FILE.

#include "base/ProgramOptions.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Machine.h"

#include <cstddef>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;
extern const unsigned char DRIVE_PATHS_IMAGE[];
extern const size_t DRIVE_PATHS_IMAGE_SIZE;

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

// The drive-path library (DrivePaths.c) in a memory file that the
// interpreter inherits and loads: -1 when it cannot be made.
int DrivePathsLibrary() {
    int image = memfd_create("tendrak-drive-paths", 0);
    if (image < 0)
        return -1;
    size_t done = 0;
    while (done < DRIVE_PATHS_IMAGE_SIZE) {
        ssize_t wrote = write(image, DRIVE_PATHS_IMAGE + done, DRIVE_PATHS_IMAGE_SIZE - done);
        if (wrote <= 0) {
            close(image);
            return -1;
        }
        done += static_cast<size_t>(wrote);
    }
    return image;
}

// "X=host folder" lines for every drive with a folder (a diskette drive:
// its inserted medium's).
std::string DriveLines() {
    std::string lines;
    for (const auto& [letter, drive] : qrx::CurrentMachine().drives) {
        std::string folder = drive.hostPath;
        if (folder.empty() && drive.inserted > 0 && drive.inserted <= drive.media.size())
            folder = drive.media[drive.inserted - 1].hostPath;
        if (folder.empty() || folder.find('\n') != std::string::npos)
            continue;
        lines += std::string(1, letter) + "=" + folder + "\n";
    }
    return lines;
}

// The interpreter's environment: this one, with the library to load and
// the drives it maps (both taken out again as it loads).
std::vector<std::string> InterpreterEnvironment(int library) {
    std::vector<std::string> entries;
    for (char** e = environ; e && *e; ++e)
        if (std::strncmp(*e, "LD_PRELOAD=", 11) != 0 &&
            std::strncmp(*e, "QRX_CMD_DRIVES=", 15) != 0)
            entries.emplace_back(*e);
    entries.push_back("LD_PRELOAD=/proc/self/fd/" + std::to_string(library));
    entries.push_back("QRX_CMD_DRIVES=" + DriveLines());
    return entries;
}

bool IsRunSwitch(const char* arg) {
    return arg[0] == '/' && (arg[1] == 'c' || arg[1] == 'C') && arg[2] == 0;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app("tendrak-cmd /c FILE [ARGUMENTS...]\n\n"
                 "Runs the REXX command file FILE (a target path) of a service package's user "
                 "exit with the host's REXX interpreter and ends with its result code; on a "
                 "package it is CMD.EXE.\n",
                 "tendrak-cmd");
    AddProgramOptions(app);
    app.footer("\nARGUMENTS go to FILE as they are. Exit status: FILE's result code, or 1 when "
               "FILE cannot run (one line on standard error), 2 for an unknown option.\n"
               "Environment: QRX_MACHINE, the machine description. See tendrak-machine(5).");
    // The first word that is no host option ends them: "/c FILE" and
    // whatever follows belong to the command processor.
    app.prefix_command();
    std::vector<std::string> words;
    if (int status = ParseProgramOptions(app, argc, argv, &words); status >= 0)
        return status;
    if (!words.empty() && words[0].size() > 1 && words[0][0] == '-')
        return UsageError(app, "unknown option '" + words[0] + "'");
    // Nothing but the host options was taken, and they end the program, so
    // the words are argv's own tail.
    argv += argc - static_cast<int>(words.size()) - 1;
    argc = static_cast<int>(words.size()) + 1;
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

    int library = DrivePathsLibrary();
    if (library < 0)
        return Refuse(std::string("the drive paths cannot be prepared: ") + std::strerror(errno));
    std::vector<std::string> environment = InterpreterEnvironment(library);
    std::vector<char*> envp;
    for (std::string& text : environment)
        envp.push_back(text.data());
    envp.push_back(nullptr);

    std::string script = "/dev/fd/" + std::to_string(file);
    std::vector<char*> args;
    args.push_back(const_cast<char*>(interpreter.c_str()));
    args.push_back(const_cast<char*>(script.c_str()));
    for (int i = 3; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    pid_t child = 0;
    int failed =
        posix_spawn(&child, interpreter.c_str(), nullptr, nullptr, args.data(), envp.data());
    if (failed)
        return Refuse(interpreter + ": cannot be started: " + std::strerror(failed));
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        ;
    (void)qrx::CloseFile(file);
    if (WIFSIGNALED(status))
        return Refuse(std::string(argv[2]) + ": the interpreter ended on signal " +
                      std::to_string(WTERMSIG(status)));
    return WEXITSTATUS(status);
}
