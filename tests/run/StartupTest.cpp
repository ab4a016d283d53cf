// Start-up as a whole process: the command line's response file, the
// selection file a restart left, where the log goes and the help copy.

#include "tests/run/ToolRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sys/wait.h>

namespace {

std::vector<std::string> Then(std::vector<std::string> steps,
                              const std::vector<std::string>& more) {
    steps.insert(steps.end(), more.begin(), more.end());
    return steps;
}

std::vector<std::string> ReadyThenExit() {
    return Then(UntilReady(), ExitThroughQuestion());
}

// The response file lays the log elsewhere, so a file that was read shows.
constexpr const char* RESPONSE = ":LOGFILE C:\\OTHER.LOG\r\n";

struct RefusedCase {
    const char* name;
    const char* argument;
    bool fileExists; // C:\RESP.RSP is there
    const char* message;
};

// The folder C:\FOLDER exists beside it in every case.

class RefusedResponseFile : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedResponseFile, EndsStartUpWithItsMessageAndStatusOne) {
    const RefusedCase& c = GetParam();
    ToolMachine machine;
    if (c.fileExists)
        machine.fixture.File("C:\\RESP.RSP", RESPONSE);
    machine.fixture.Folder("C:\\FOLDER");
    const std::string box =
        "expect \"Restavo Service Facility\" \"" + std::string(c.message) + "\"";
    ToolRun run = RunTool(machine, {box, "press \"OK\""}, {c.argument});
    ASSERT_FALSE(run.timedOut) << run.transcript;
    EXPECT_EQ(run.status, 1) << run.errors;
    EXPECT_NE(run.transcript.find(c.message), std::string::npos) << run.transcript;
    // Nothing was read, nothing was opened: no log anywhere.
    EXPECT_FALSE(HostFileExists(machine.Host("C:\\OTHER.LOG")));
    EXPECT_FALSE(HostFileExists(machine.Host("C:\\TENDRAK.LOG")));
    EXPECT_FALSE(HostFileExists(machine.Host("C:\\QRX\\INSTALL\\TENDRAK.LOG")));
}

INSTANTIATE_TEST_SUITE_P(
    Run, RefusedResponseFile,
    ::testing::Values(
        // Relative to the boot drive's root it exists, but its form is refused.
        RefusedCase{"RelativeName", "resp.rsp", true, "The response file RESP.RSP is invalid."},
        // Missing is said first, whatever the form.
        RefusedCase{"MissingRelativeName", "nope.rsp", false,
                    "The response file NOPE.RSP was not found."},
        RefusedCase{"MissingDrivePath", "c:\\nope.rsp", false,
                    "The response file C:\\NOPE.RSP was not found."},
        // It exists, but cannot be read as a file.
        RefusedCase{"UnreadableFile", "C:\\FOLDER", false, "Initalization failed."}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

// Without the machine it runs on, the tool says in one line what is
// missing and where a sample comes from.
TEST(RunStartup, WithoutAUsableMachineDescriptionOneLineAndStatusOne) {
    ToolMachine machine;
    LayOut(machine);
    const std::string broken = machine.fixture.Root() + "/broken.toml";
    WriteHostFile(broken, "boot = 7\n");
    const std::string errors = machine.fixture.Root() + "/errors.txt";
    const std::string cases[] = {"env -u QRX_MACHINE", "env QRX_MACHINE=" + broken};
    for (const std::string& environment : cases) {
        std::string command = environment + " QRX_DISPLAY=headless " + TENDRAK_PROGRAM + " 2>" +
                              errors + " >/dev/null";
        int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << environment;
        EXPECT_EQ(WEXITSTATUS(status), 1) << environment;
        std::string said = ReadHostFile(errors);
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find("./run demo"), std::string::npos) << said;
    }
}

TEST(RunStartup, ALowerCaseDrivePathIsUpperCasedAndRead) {
    ToolMachine machine;
    machine.fixture.File("C:\\RESP.RSP", RESPONSE);
    ToolRun run = RunTool(machine, ReadyThenExit(), {"c:\\resp.rsp"});
    ASSERT_FALSE(run.timedOut) << run.transcript;
    EXPECT_EQ(run.status, 0) << run.errors << run.transcript;
    EXPECT_TRUE(HostFileExists(machine.Host("C:\\OTHER.LOG")));
    EXPECT_FALSE(HostFileExists(machine.Host("C:\\QRX\\INSTALL\\TENDRAK.LOG")));
}

TEST(RunStartup, ANetworkNameIsRead) {
    ToolMachine machine;
    machine.fixture.Folder("C:\\SHARE").File("C:\\SHARE\\RESP.RSP", RESPONSE);
    machine.fixture.Toml("[shares]\n'\\\\SERVER\\FIXES' = '" + machine.Host("C:\\SHARE") + "'\n");
    ToolRun run = RunTool(machine, ReadyThenExit(), {"\\\\server\\fixes\\resp.rsp"});
    ASSERT_FALSE(run.timedOut) << run.transcript;
    EXPECT_EQ(run.status, 0) << run.errors << run.transcript;
    EXPECT_TRUE(HostFileExists(machine.Host("C:\\OTHER.LOG")));
}

TEST(RunStartup, WithoutArgumentTheSelectionFileOnDIsRead) {
    ToolMachine machine;
    machine.fixture.Drive('D').File("D:\\KVT$_SEL.000", ":LOGFILE D:\\SELECTED.LOG\r\n");
    ToolRun run = RunTool(machine, ReadyThenExit());
    ASSERT_FALSE(run.timedOut) << run.transcript;
    EXPECT_EQ(run.status, 0) << run.errors << run.transcript;
    EXPECT_TRUE(HostFileExists(machine.Host("D:\\SELECTED.LOG")));
    EXPECT_FALSE(HostFileExists(machine.Host("C:\\QRX\\INSTALL\\TENDRAK.LOG")));
}

TEST(RunStartup, TheLogLiesInTheInstallDirectoryOrAtTheBootDrivesRoot) {
    {
        ToolMachine machine;
        ToolRun run = RunTool(machine, ReadyThenExit());
        EXPECT_EQ(run.status, 0) << run.errors << run.transcript;
        EXPECT_TRUE(HostFileExists(machine.Host("C:\\QRX\\INSTALL\\TENDRAK.LOG")));
        EXPECT_FALSE(HostFileExists(machine.Host("C:\\TENDRAK.LOG")));
    }
    {
        // The product's level file lies elsewhere then.
        ToolMachine machine;
        machine.installDirectory = false;
        machine.levelFile = "C:\\QRX\\SYSLEVEL.QRX";
        ToolRun run = RunTool(machine, ReadyThenExit());
        EXPECT_EQ(run.status, 0) << run.errors << run.transcript;
        EXPECT_TRUE(HostFileExists(machine.Host("C:\\TENDRAK.LOG")));
    }
}

TEST(RunStartup, AToolStartedFromDisketteCopiesItsHelpLibrary) {
    ToolMachine machine;
    ToolRun run = RunTool(machine, ReadyThenExit());
    EXPECT_EQ(run.status, 0) << run.errors << run.transcript;
    std::string copied = ReadHostFile(machine.Host("C:\\TENDRAK.HLP"));
    EXPECT_FALSE(copied.empty());
    EXPECT_EQ(copied, ReadHostFile(machine.Host("A:\\TENDRAK.HLP")));
    EXPECT_EQ(run.transcript.find("Help is not available."), std::string::npos) << run.transcript;
}

TEST(RunStartup, AToolStartedFromUnderQrxCopiesNothing) {
    ToolMachine machine;
    machine.helpBesideTool = false;
    machine.fixture.Drive('D').Program("D:\\QRX\\BIN\\TENDRAK.EXE").Folder("C:\\QRX\\HELP");
    machine.fixture.File("D:\\QRX\\BIN\\TENDRAK.HLP", ReadHostFile(TENDRAK_HELP_LIBRARY));
    ToolRun run =
        RunTool(machine,
                // Box 0: the window of that title may be the main window by then.
                Then({"expect #0 \"Help is not available.\"", "press #0 \"OK\""}, ReadyThenExit()));
    EXPECT_EQ(run.status, 0) << run.errors << run.transcript;
    EXPECT_FALSE(HostFileExists(machine.Host("C:\\QRX\\HELP\\TENDRAK.HLP")));
    EXPECT_FALSE(HostFileExists(machine.Host("C:\\TENDRAK.HLP")));
}

} // namespace
