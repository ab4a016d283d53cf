// A run from the logo to Exit as a person sees it. Under the tsan preset
// this is the whole headless run that must come out clean: a race the
// sanitizer finds ends the tool with its own status and report.

#include "tests/run/ToolRun.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

namespace {

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The lines of the transcript in order, each found after the one before.
bool InOrder(const std::string& text, const std::vector<std::string>& parts) {
    size_t at = 0;
    for (const std::string& part : parts) {
        at = text.find(part, at);
        if (at == std::string::npos)
            return false;
        at += part.size();
    }
    return true;
}

std::vector<std::string> Join(const std::vector<std::vector<std::string>>& groups) {
    std::vector<std::string> steps;
    for (const auto& group : groups)
        steps.insert(steps.end(), group.begin(), group.end());
    return steps;
}

TEST(RunWhole, FromTheLogoThroughTheViewsAndTheDirectoryDialogToExit) {
    ToolMachine machine;
    ToolRun run = RunTool(
        machine,
        Join({UntilReady(),
              {"expect #1 \"Quarix Base Operating System 1.00 (C:)\"", "menu #1 111", "wait #215",
               "press #215 \"Cancel\"", "gone #215", "menu #1 112", "wait #216",
               "press #216 \"Cancel\"", "gone #216", "menu #1 102", "wait #221",
               "expect #221 \"C:\\QRX\\SYSTEM\"", "press #221 \"OK\"", "gone #221"},
              ExitThroughQuestion()}));
    ASSERT_FALSE(run.timedOut) << run.transcript;
    EXPECT_EQ(run.status, 0) << run.errors << run.transcript;
    EXPECT_EQ(run.errors, "");
    // The logo, the main window and the Wait dialog of the inspection; the
    // product line (with its drive) was expected by the script.
    EXPECT_TRUE(
        InOrder(run.transcript, {"window #200 ", "window #1 ", "window #223 ", "window #215 ",
                                 "window #216 ", "window #221 ", "message-box #304 "}))
        << run.transcript;
}

TEST(RunWhole, APackageForNoInstalledProductSaysSoAndListsNothing) {
    ToolMachine machine;
    machine.installedProduct = false;
    ToolRun run = RunTool(
        machine, Join({{"wait #303", "press #303 \"OK\"", "gone #303"}, ExitThroughQuestion()}));
    ASSERT_FALSE(run.timedOut) << run.transcript;
    EXPECT_EQ(run.status, 0) << run.errors << run.transcript;
    EXPECT_TRUE(Contains(run.transcript, "No products were found on the target system to service."))
        << run.transcript;
}

// A termination signal ends the tool through its exit routine too: the
// log is closed and read-only afterwards.
TEST(RunWhole, ATerminationSignalEndsTheRunThroughTheExitRoutine) {
    ToolMachine machine;
    ToolRun run = RunTool(machine, Join({UntilReady(), {"wait #1"}}), {},
                          [](const std::string& transcript, pid_t tool) {
                              if (!Contains(transcript, "step 2:"))
                                  return false;
                              kill(tool, SIGTERM);
                              return true;
                          });
    ASSERT_FALSE(run.timedOut) << run.transcript;
    EXPECT_EQ(run.status, 128 + SIGTERM) << run.errors << run.transcript;
    struct stat s {};
    ASSERT_EQ(stat(machine.Host("C:\\QRX\\INSTALL\\TENDRAK.LOG").c_str(), &s), 0);
    EXPECT_EQ(s.st_mode & 0222, 0u) << std::oct << s.st_mode;
}

} // namespace
