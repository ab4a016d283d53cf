/*
 * Lays out a fixture machine on the host and runs the tool on it as a child process. The
 * constructor sets up the drives and the profile, a test may then change the switches, and RunTool
 * calls LayOut to write the files before it adds the script and forks. Parent and child share only
 * files under the fixture's root: the script goes in, the transcript and the standard error come
 * out. RunTool polls until the child ends or its time is up, then gathers these into a ToolRun.
 */
#include "tests/run/ToolRun.h"

#include "products/LevelData.h"
#include "tools/mkpkg/LabelFileWriter.h"
#include "tools/mkpkg/LevelFileWriter.h"
#include "tools/mkpkg/ProductFileWriter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* PACKAGE_LEVEL = "QRU02040";
constexpr const char* INSTALLED_LEVEL = "QR002010";
constexpr const char* COMPONENT_ID = "560100001";

// The package and the installed product both get their table from here, so they agree in title and
// component id and differ only in level: QRU02040 against QR002010.
LevelTableFields ProductLevel(const char* level) {
    LevelTableFields fields;
    fields.systemId = SYSTEM_ID_OS;
    fields.currentLevel = level;
    fields.previousLevel = level;
    fields.title = PRODUCT_TITLE;
    fields.componentId = COMPONENT_ID;
    return fields;
}

} // namespace

void LayOut(ToolMachine& machine) {
    MachineFixture& m = machine.fixture;
    m.File("C:\\QRX\\SYSTEM\\KERNEL.SYS", "installed kernel");
    if (machine.installDirectory)
        m.Folder("C:\\QRX\\INSTALL");
    if (machine.installedProduct) {
        LevelFileLayout installed;
        installed.level = ProductLevel(INSTALLED_LEVEL);
        installed.directories = {PRODUCT_DIRECTORY};
        m.File(machine.levelFile, BuildLevelFile(installed));
    }
    if (machine.packageOnDiskette) {
        FileEntryFields file;
        file.name = "KERNEL.SYS";
        file.mediaName = "KERNEL.SYS";
        file.diskette = 1;
        ProductFileLayout product;
        product.level = ProductLevel(PACKAGE_LEVEL);
        product.directories = {PRODUCT_DIRECTORY};
        product.entries = {file};
        m.MediumFile('A', 1, "FIX\\BASE\\KVT$PROD.001", BuildProductFile(product));
        m.MediumFile('A', 1, "KVT$DISK",
                     BuildLabelFile({1, 1, 1, PACKAGE_LEVEL, "Quarix Service Package 4"}));
    }
    if (machine.helpBesideTool)
        m.MediumFile('A', 1, "TENDRAK.HLP", ReadHostFile(TENDRAK_HELP_LIBRARY));
    m.Load();
}

namespace {

// Root runs the tool as nobody, so that a folder without permissions is
// one the tool cannot read: everything of the fixture becomes nobody's.
bool RunAsNobody(const std::string& root) {
    // Only root can give files away and change its user, so any other user runs the tool as
    // itself.
    if (geteuid() != 0)
        return false;
    std::error_code ec;
    chown(root.c_str(), 65534, 65534);
    // The iterator does not visit the root itself, hence the chown before it. With the error code,
    // a failure ends the walk instead of throwing, and lchown changes a link rather than what it
    // points to.
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
         it.increment(ec))
        lchown(it->path().c_str(), 65534, 65534);
    return true;
}

std::string WriteScript(const std::string& root, const std::vector<std::string>& steps) {
    std::string path = root + "/script.txt";
    std::string text;
    for (const std::string& step : steps)
        text += step + "\n";
    WriteHostFile(path, text);
    return path;
}

} // namespace

ToolMachine::ToolMachine(std::string_view driveC, const std::vector<std::string>& diskettes) {
    fixture.Boot('C').Program("A:\\TENDRAK.EXE").Drive('C', "fixed", driveC);
    fixture.Diskette('A', diskettes, 1);
    fixture.Toml("[screen]\nwidth = 640\nheight = 480\n"
                 "[profile.WX_ControlPanel]\nLogoDisplayTime = 0\n");
}

ToolRun RunTool(ToolMachine& machine, const std::vector<std::string>& script,
                const std::vector<std::string>& arguments, const WhileRunning& whileRunning) {
    LayOut(machine);
    const std::string root = machine.fixture.Root();
    const std::string scriptPath = WriteScript(root, script);
    const std::string transcriptPath = root + "/transcript.txt";
    const std::string errorsPath = root + "/errors.txt";
    // Comes after the script is written, so that the script changes owner too, and the tool can
    // create its transcript in the root folder.
    const bool asNobody = RunAsNobody(root);

    std::vector<std::string> argv = {TENDRAK_PROGRAM};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    pid_t child = fork();
    if (child == 0) {
        // Set after the fork, so the test process keeps its own environment for the next run.
        setenv("QRX_MACHINE", machine.fixture.DescriptionPath().c_str(), 1);
        setenv("QRX_DISPLAY", "headless", 1);
        setenv("QRX_SCRIPT", scriptPath.c_str(), 1);
        setenv("QRX_TRANSCRIPT", transcriptPath.c_str(), 1);
        if (machine.scriptWaitMilliseconds > 0)
            setenv("QRX_SCRIPT_TIMEOUT", std::to_string(machine.scriptWaitMilliseconds).c_str(), 1);
        FILE* errors = std::fopen(errorsPath.c_str(), "w");
        if (errors)
            dup2(fileno(errors), STDERR_FILENO);
        // The group goes first: once the user is nobody, the process may no longer change its
        // group.
        if (asNobody && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(126);
        std::vector<char*> pointers;
        for (std::string& a : argv)
            pointers.push_back(a.data());
        pointers.push_back(nullptr);
        // Returns only when the program could not be started; 127 then tells the parent so.
        execv(pointers[0], pointers.data());
        _exit(127);
    }

    ToolRun run;
    int status = 0;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(machine.runLimitSeconds);
    bool watching = static_cast<bool>(whileRunning);
    for (;;) {
        pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child)
            break;
        // The child has not been reaped at this point, so its process id is still its own and the
        // callback can signal it. The transcript is read afresh each round, and is empty until the
        // tool creates it.
        if (watching && whileRunning(ReadHostFile(transcriptPath), child))
            watching = false;
        if (std::chrono::steady_clock::now() > deadline) {
            run.timedOut = true;
            kill(child, SIGKILL);
            // Waits without WNOHANG, so the killed child is reaped and status is filled in:
            // SIGKILL is 9, which makes run.status 137.
            waitpid(child, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.transcript = ReadHostFile(transcriptPath);
    run.errors = ReadHostFile(errorsPath);
    return run;
}

std::vector<std::string> UntilReady() {
    return {"expect #1 \"" + std::string(PRODUCT_TITLE) + "\""};
}

std::vector<std::string> ExitThroughQuestion() {
    return {"menu #1 103", "wait #304", "press #304 \"OK\""};
}

std::string ReadHostFile(const std::string& hostPath) {
    // Binary mode keeps the bytes as they are. An empty file and one that cannot be opened both
    // give "", so use HostFileExists to tell whether a file is there.
    std::ifstream in(hostPath, std::ios::binary);
    if (!in)
        return "";
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool HostFileExists(const std::string& hostPath) {
    struct stat s {};
    return stat(hostPath.c_str(), &s) == 0;
}

void WriteHostFile(const std::string& hostPath, const std::string& text) {
    std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
    out << text;
}
