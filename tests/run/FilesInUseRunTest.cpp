// Files held by another program of the machine while a person services it:
// the operating system's own file ends the service in the restart dialog,
// and the next start without arguments finishes it from the selection file
// left behind; an application's file is asked about, with Retry once the
// application is closed or Reboot.

#include "platform/kernel/FileInfo.h"
#include "tests/run/AuthoredPackage.h"
#include "tests/run/HeldFile.h"
#include "tests/run/RunChecks.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

namespace {

constexpr ProductIdentity BASE = {"Quarix Base Operating System", 0x1000, 0x21, "560100001"};
constexpr const char* BASE_OLD = "QR002010";
constexpr const char* BASE_NEW = "QRU02040";
constexpr ProductIdentity EDITOR = {"Quarix Editor", 0x2000, 0x21, "560300007"};
constexpr const char* EDITOR_LEVEL_FILE = "C:\\EDIT\\SYSLEVEL.EDT";
constexpr const char* EDITOR_OLD = "XR06000_";
constexpr const char* EDITOR_NEW = "XR06100_";
constexpr const char* LOG = "C:\\QRX\\INSTALL\\TENDRAK.LOG";
constexpr const char* SELECTION_FILE = "C:\\KVT$_SEL.000";
constexpr const char* RESTART_TEXT =
    "The Restavo service program will continue by re-starting the system from drive A.";

void InstallOld(ToolMachine& machine, const std::string& path, const std::string& content) {
    machine.fixture.File(path, content).Modified(path, 2019, 3, 1);
}

// The editor installed on C with one file, its package on one diskette.
void EditorMachine(ToolMachine& machine) {
    InstallLevelFile(machine, EDITOR_LEVEL_FILE, EDITOR, EDITOR_OLD, {"C:\\EDIT"});
    InstallOld(machine, "C:\\EDIT\\EDIT.EXE", "old editor");
    PackageProduct editor{"EDIT", EDITOR, EDITOR_NEW, EDITOR_OLD, {"C:\\EDIT"}};
    editor.files = {{"EDIT.EXE", "new editor", 0, true}};
    PutOnDiskettes(machine, BuildAuthoredPackage(machine, {EDITOR_NEW, {editor}}, "1440K"));
}

// Ends the tool as a restart of the machine would, once the restart dialog
// is shown; `shown` gets the log's attributes at that moment.
WhileRunning RestartAtTheDialog(uint16_t* logAttributes, const std::string& log) {
    return [logAttributes, log](const std::string& transcript, pid_t tool) {
        if (!Contains(transcript, "window #205 "))
            return false;
        *logAttributes = AttributesOf(log);
        kill(tool, SIGKILL);
        return true;
    };
}

TEST(RunInUse, ASystemFileInUseIsFinishedByTheNextStartFromTheSelectionFile) {
    ToolMachine machine;
    InstallLevelFile(machine, PRODUCT_LEVEL_FILE, BASE, BASE_OLD, {"C:\\QRX\\SYSTEM"});
    InstallOld(machine, "C:\\QRX\\SYSTEM\\QRXCORE.DLL", "old core");
    InstallOld(machine, "C:\\QRX\\SYSTEM\\KEYBOARD.SYS", "old keyboard");
    machine.fixture.Folder("C:\\LOGS");
    machine.fixture.File("C:\\FIX.RSP", ":LOGFILE C:\\LOGS\\FIX.LOG\r\n");
    PackageProduct base{"BASE", BASE, BASE_NEW, BASE_OLD, {"C:\\QRX\\SYSTEM"}};
    base.files = {{"KEYBOARD.SYS", "new keyboard"}, {"QRXCORE.DLL", "new core", 0, true}};
    PutOnDiskettes(machine, BuildAuthoredPackage(machine, {BASE_NEW, {base}}, "1440K"));

    // The first start: the core is held, nobody is asked, and the restart
    // dialog stays until the machine is restarted.
    HeldFile held(machine.Host("C:\\QRX\\SYSTEM\\QRXCORE.DLL"));
    uint16_t logWhileShown = 0;
    ToolRun first =
        RunTool(machine, Steps({StartService(BASE.title), {"wait #205"}}), {"C:\\FIX.RSP"},
                RestartAtTheDialog(&logWhileShown, "C:\\LOGS\\FIX.LOG"));
    ASSERT_FALSE(first.timedOut) << first.transcript;
    EXPECT_EQ(first.status, 128 + SIGKILL) << first.errors << first.transcript;
    EXPECT_TRUE(Contains(first.transcript, RESTART_TEXT)) << first.transcript;
    for (const char* never : {"window #202 ", "window #203 "})
        EXPECT_FALSE(Contains(first.transcript, never)) << never << first.transcript;
    EXPECT_EQ(logWhileShown & qrx::ATTR_READONLY, qrx::ATTR_READONLY);
    EXPECT_EQ(ReadHostFile(machine.Host("C:\\QRX\\SYSTEM\\QRXCORE.DLL")), "old core");
    EXPECT_EQ(ReadHostFile(machine.Host("C:\\QRX\\SYSTEM\\KEYBOARD.SYS")), "old keyboard");
    EXPECT_EQ(LevelsOf(machine, PRODUCT_LEVEL_FILE).current, BASE_OLD);
    EXPECT_EQ(ReadHostFile(machine.Host(SELECTION_FILE)),
              ":SERVICE\r\n"
              ":LOGFILE C:\\LOGS\\FIX.LOG\r\n"
              ":NAME \"Quarix Service Package\"\r\n"
              ":LEVEL \"QRU02040\"\r\n"
              ":MEDIATYPE \"35\"\r\n"
              ":DIRLIST  C:\\QRX\\INSTALL\\SYSLEVEL.QRX\r\n"
              "C:\\QRX\\SYSTEM\r\n"
              ":ENDDIRLIST\r\n");
    std::string log = ReadHostFile(machine.Host("C:\\LOGS\\FIX.LOG"));
    EXPECT_TRUE(Contains(log, "Writing selections to response file C:\\KVT$_SEL.000.")) << log;
    EXPECT_FALSE(Contains(log, "Updating")) << log;

    // After the restart nothing holds the core; the start without
    // arguments reads the selection file and logs where it says.
    held.Release();
    ToolRun second = RunTool(machine, Steps({StartService(BASE.title), ServiceDone()}));
    ASSERT_FALSE(second.timedOut) << second.transcript;
    EXPECT_EQ(second.status, 0) << second.errors << second.transcript;
    EXPECT_EQ(ReadHostFile(machine.Host("C:\\QRX\\SYSTEM\\QRXCORE.DLL")), "new core");
    EXPECT_EQ(ReadHostFile(machine.Host("C:\\QRX\\SYSTEM\\KEYBOARD.SYS")), "new keyboard");
    Levels levels = LevelsOf(machine, PRODUCT_LEVEL_FILE);
    EXPECT_EQ(levels.current, BASE_NEW);
    EXPECT_EQ(levels.previous, BASE_OLD);
    EXPECT_FALSE(HostFileExists(machine.Host(SELECTION_FILE)));
    EXPECT_FALSE(HostFileExists(machine.Host(LOG)));
    log = ReadHostFile(machine.Host("C:\\LOGS\\FIX.LOG"));
    EXPECT_EQ(CountOf(log, "Initiating service on "), 2u) << log;
    EXPECT_TRUE(InOrder(log, {"Writing selections to response file", "Initiating service on ",
                              "Updating C:\\QRX\\SYSTEM\\KEYBOARD.SYS",
                              "Updating C:\\QRX\\SYSTEM\\QRXCORE.DLL",
                              "Restavo service completed successfully."}))
        << log;
}

// The application is closed while the question is shown (its program
// ends); Retry then finds the file free and the service goes on.
TEST(RunInUse, RetryAfterTheApplicationIsClosedServicesItsFile) {
    ToolMachine machine;
    EditorMachine(machine);
    HeldFile held(machine.Host("C:\\EDIT\\EDIT.EXE"));
    ToolRun run = RunTool(
        machine,
        Steps({StartService(EDITOR.title),
               {"wait #202", "expect #202 \"File C:\\EDIT\\EDIT.EXE in Quarix Editor is locked.\"",
                // Longer than the host layer keeps what it knows of running programs.
                "sleep 1500", "press #202 \"Retry\""},
               ServiceDone()}),
        {}, [&](const std::string& transcript, pid_t) {
            if (!Contains(transcript, "window #202 "))
                return false;
            held.Release();
            return true;
        });
    ASSERT_FALSE(run.timedOut) << run.transcript;
    EXPECT_EQ(run.status, 0) << run.errors << run.transcript;
    EXPECT_EQ(CountOf(run.transcript, "window #202 "), 1u) << run.transcript;
    EXPECT_TRUE(InOrder(run.transcript, {"alarm warning", "window #202 "})) << run.transcript;
    EXPECT_EQ(ReadHostFile(machine.Host("C:\\EDIT\\EDIT.EXE")), "new editor");
    EXPECT_EQ(LevelsOf(machine, EDITOR_LEVEL_FILE).current, EDITOR_NEW);
    EXPECT_FALSE(HostFileExists(machine.Host(SELECTION_FILE)));
    std::string log = ReadHostFile(machine.Host(LOG));
    EXPECT_TRUE(
        InOrder(log, {"Updating C:\\EDIT\\EDIT.EXE", "Restavo service completed successfully."}))
        << log;
}

// Reboot instead: nothing is replaced, the restart dialog stays, and the
// selection file is left for the next start.
TEST(RunInUse, RebootLeavesEverythingForTheNextStart) {
    ToolMachine machine;
    EditorMachine(machine);
    HeldFile held(machine.Host("C:\\EDIT\\EDIT.EXE"));
    uint16_t logWhileShown = 0;
    ToolRun run = RunTool(
        machine,
        Steps({StartService(EDITOR.title), {"wait #202", "press #202 \"Reboot\"", "wait #205"}}),
        {}, RestartAtTheDialog(&logWhileShown, LOG));
    held.Release();
    ASSERT_FALSE(run.timedOut) << run.transcript;
    EXPECT_EQ(run.status, 128 + SIGKILL) << run.errors << run.transcript;
    EXPECT_TRUE(Contains(run.transcript, RESTART_TEXT)) << run.transcript;
    EXPECT_FALSE(Contains(run.transcript, "window #203 ")) << run.transcript;
    EXPECT_EQ(logWhileShown & qrx::ATTR_READONLY, qrx::ATTR_READONLY);
    EXPECT_EQ(ReadHostFile(machine.Host("C:\\EDIT\\EDIT.EXE")), "old editor");
    EXPECT_EQ(LevelsOf(machine, EDITOR_LEVEL_FILE).current, EDITOR_OLD);
    EXPECT_TRUE(Contains(ReadHostFile(machine.Host(SELECTION_FILE)),
                         ":DIRLIST  C:\\EDIT\\SYSLEVEL.EDT\r\nC:\\EDIT\r\n"));
    EXPECT_FALSE(Contains(ReadHostFile(machine.Host(LOG)), "Updating"));
}

} // namespace
