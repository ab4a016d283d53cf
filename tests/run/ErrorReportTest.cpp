// The error report as a whole process shows it: the fatal dialog of a
// response-file error and of a failed inspection, the log written and
// closed before the dialog shows, and Exit from a memory shortage.

#include "base/MemoryPool.h"
#include "control/Startup.h"
#include "platform/kernel/Segments.h"
#include "tests/run/ToolRun.h"
#include "tests/support/TestTempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* INSPECT_FAILED =
    "An unexpected fatal error occurred while inspecting the current system.";

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(RunReports, AResponseFileErrorEndsInTheFatalDialogWithStatusOne) {
    ToolMachine machine;
    machine.fixture.File("C:\\RESP.RSP", "* set up\r\n:NAME \"Package\" extra\r\n");
    const char* message = "Syntax error on line 2 of response file C:\\RESP.RSP.";
    ToolRun run =
        RunTool(machine, {"expect #217 \"" + std::string(message) + "\"", "press #217 15"},
                {"C:\\RESP.RSP"});
    ASSERT_FALSE(run.timedOut) << run.transcript;
    EXPECT_EQ(run.status, 1) << run.errors << run.transcript;
    EXPECT_TRUE(Contains(run.transcript, message)) << run.transcript << run.errors;
    // Before the log and the main window: neither ever came.
    EXPECT_FALSE(Contains(run.transcript, "window #1 ")) << run.transcript;
    EXPECT_FALSE(HostFileExists(machine.Host("C:\\QRX\\INSTALL\\TENDRAK.LOG")));
}

// A folder the tool cannot read ends the inspection with the host's
// "access denied" (5). While the fatal dialog is up, the log already holds
// the message and is closed (read-only).
TEST(RunReports, AFailedInspectionEndsWithMessage143AndItsErrorAsExitCode) {
    ToolMachine machine;
    machine.fixture.Folder("C:\\LOCKED\\INSIDE");
    const std::string locked = machine.Host("C:\\LOCKED");
    const std::string log = machine.Host("C:\\QRX\\INSTALL\\TENDRAK.LOG");
    LayOut(machine);
    fs::permissions(locked, fs::perms::none);

    std::string logWhileShown;
    mode_t modeWhileShown = 0;
    ToolRun run = RunTool(machine, {"wait #217", "sleep 500", "press #217 15"}, {},
                          [&](const std::string& transcript, pid_t) {
                              if (!Contains(transcript, "window #217"))
                                  return false;
                              logWhileShown = ReadHostFile(log);
                              struct stat s {};
                              if (stat(log.c_str(), &s) == 0)
                                  modeWhileShown = s.st_mode;
                              return true;
                          });
    ASSERT_FALSE(run.timedOut) << run.transcript;
    EXPECT_EQ(run.status, 5) << run.errors << run.transcript;
    EXPECT_TRUE(Contains(run.transcript, INSPECT_FAILED)) << run.transcript;
    EXPECT_EQ(logWhileShown, std::string(INSPECT_FAILED) + "\r\n");
    EXPECT_EQ(modeWhileShown & 0222, 0u) << std::oct << modeWhileShown;
}

// A drive that asks for a disk check gets one before anything else; a
// check that cannot be run is fatal (message 135) and Exit ends with 1.
TEST(RunReports, ADiskCheckThatCannotRunEndsTheStartWithStatusOne) {
    ToolMachine machine("needs-check = true");
    const char* message = "Could not execute CHKDSK.COM.";
    ToolRun run =
        RunTool(machine, {"expect #217 \"" + std::string(message) + "\"", "press #217 15"});
    ASSERT_FALSE(run.timedOut) << run.transcript;
    EXPECT_EQ(run.status, 1) << run.errors << run.transcript;
    EXPECT_TRUE(Contains(run.transcript, message)) << run.transcript;
    EXPECT_FALSE(Contains(run.transcript, "window #1 ")) << run.transcript;
}

TEST(RunReports, ADiskCheckThatSucceedsLetsTheRunGoOn) {
    ToolMachine machine("needs-check = true");
    const std::string check = machine.fixture.Root() + "/chkdsk";
    WriteHostFile(check, "#!/bin/sh\necho \"$@\" > '" + machine.fixture.Root() + "/checked'\n");
    fs::permissions(check, fs::perms::owner_all | fs::perms::others_exec | fs::perms::others_read);
    machine.fixture.Toml("[programs]\n\"CHKDSK.COM\" = '" + check + "'\n");
    std::vector<std::string> steps = UntilReady();
    for (const std::string& step : ExitThroughQuestion())
        steps.push_back(step);
    ToolRun run = RunTool(machine, steps);
    ASSERT_FALSE(run.timedOut) << run.transcript;
    EXPECT_EQ(run.status, 0) << run.errors << run.transcript;
    EXPECT_EQ(ReadHostFile(machine.fixture.Root() + "/checked"), "C: /f\n");
}

// The tool in this process, with one segment for the pool, nearly full:
// the run soon asks for a second.
void RunShortOfMemory() {
    qrx::SetSegmentLimit(1);
    PoolAlloc(63000);
    char program[] = "tendrak";
    char* argv[] = {program, nullptr};
    HostMain(1, argv);
}

// In this process, so that the pool can be held short of segments: the
// retry report (dialog 218, message 129) offers Exit, which ends with 8.
TEST(RunReportsDeathTest, ExitFromAMemoryShortageEndsWithEight) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The fixture's folder in the program's own: the child lays it out again.
    const char* tmp = std::getenv("TMPDIR");
    const std::string savedTmp = tmp ? tmp : "";
    setenv("TMPDIR", TestTempFolder().c_str(), 1);
    ToolMachine machine;
    LayOut(machine);
    if (savedTmp.empty())
        unsetenv("TMPDIR");
    else
        setenv("TMPDIR", savedTmp.c_str(), 1);
    const std::string transcript = TestTempPath("memory-transcript.txt");
    const std::string script = TestTempPath("memory-script.txt");
    WriteHostFile(script, "wait #218\nexpect #218 \"A memory allocation error occurred.\"\n"
                          "press #218 15\n");
    setenv("QRX_DISPLAY", "headless", 1);
    setenv("QRX_SCRIPT", script.c_str(), 1);
    setenv("QRX_TRANSCRIPT", transcript.c_str(), 1);

    EXPECT_EXIT(RunShortOfMemory(), ::testing::ExitedWithCode(8), "");
    std::string shown = ReadHostFile(transcript);
    EXPECT_TRUE(Contains(shown, "window #218")) << shown;
    unsetenv("QRX_SCRIPT");
    unsetenv("QRX_TRANSCRIPT");
}

} // namespace
