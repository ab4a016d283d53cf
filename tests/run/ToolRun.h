#pragma once
// Whole-process runs of the tool: a fixture machine with a package in
// drive A and one installed product on C, and `tendrak` started on it
// headless with a script, its transcript and its standard error kept.
//
//   ToolMachine machine;             // the defaults below, changeable
//   machine.fixture.File("C:\\RESP.RSP", ":LOGFILE C:\\OTHER.LOG\n");
//   ToolRun run = RunTool(machine, {"wait #1", "menu 103", ...}, {"C:\\RESP.RSP"});
//   EXPECT_EQ(run.status, 0);

#include "tests/support/MachineFixture.h"

#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// The package's product and the installed one it services.
constexpr const char* PRODUCT_TITLE = "Quarix Base Operating System";
constexpr const char* PRODUCT_DIRECTORY = "C:\\QRX\\SYSTEM";
constexpr const char* PRODUCT_LEVEL_FILE = "C:\\QRX\\INSTALL\\SYSLEVEL.QRX";

struct ToolMachine {
    // Boot drive C with C:\QRX\INSTALL (the level file) and C:\QRX\SYSTEM
    // (a file of the package), diskette drive A with the package's one
    // diskette (label DISK 0) and the help library beside the tool,
    // program A:\TENDRAK.EXE, the logo shown for 0 ms. `driveC` adds
    // lines to drive C's table; `diskettes` are the labels of drive A's
    // media (the first is inserted).
    explicit ToolMachine(std::string_view driveC = "",
                         const std::vector<std::string>& diskettes = {"DISK 0"});
    MachineFixture fixture;
    // What RunTool lays out unless changed beforehand.
    bool installDirectory = true; // C:\QRX\INSTALL
    bool installedProduct = true;
    std::string levelFile = PRODUCT_LEVEL_FILE;
    bool packageOnDiskette = true;
    bool helpBesideTool = true;
    // How long the whole run may take, and each of the script's waits
    // (QRX_SCRIPT_TIMEOUT; 0: the script's own 30 s).
    int runLimitSeconds = 90;
    int scriptWaitMilliseconds = 0;
    // The host path of a target path of the fixture.
    std::string Host(const std::string& targetPath) const { return fixture.HostPath(targetPath); }
};

struct ToolRun {
    int status = -1;        // exit status; 128 + n when ended by signal n
    std::string transcript; // one line per window shown, box and step
    std::string errors;     // standard error
    bool timedOut = false;
};

// Writes the machine's files and description (RunTool does it first).
void LayOut(ToolMachine& machine);

// Runs the tool on the machine with the script (one step a line) and the
// arguments after argument 0. `whileRunning`, when given, is called with
// the transcript so far and the tool's process id until it answers true
// (or the tool ends); the tool goes on meanwhile.
using WhileRunning = std::function<bool(const std::string& transcript, pid_t tool)>;
ToolRun RunTool(ToolMachine& machine, const std::vector<std::string>& script,
                const std::vector<std::string>& arguments = {},
                const WhileRunning& whileRunning = nullptr);

// Steps that wait until the main window lists the product (the search is
// done), and steps that leave through Exit and the exit question.
std::vector<std::string> UntilReady();
std::vector<std::string> ExitThroughQuestion();

// The file's bytes, or "" when it does not exist.
std::string ReadHostFile(const std::string& hostPath);
bool HostFileExists(const std::string& hostPath);
void WriteHostFile(const std::string& hostPath, const std::string& text);
