// What a planted file cannot make the tool do, as a whole process: a
// selection file that names a program as the log, a package label whose
// diskette counts would ask for a diskette forever, and a selection file
// on another drive than the boot drive that would start every later run
// again.

#include "tests/run/AuthoredPackage.h"
#include "tests/run/RunChecks.h"
#include "tools/mkpkg/LabelFileWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using namespace std::string_literals;

constexpr ProductIdentity EDITOR = {"Quarix Editor", 0x2000, 0x21, "560300007"};
constexpr const char* EDITOR_LEVEL_FILE = "C:\\EDIT\\SYSLEVEL.EDT";
constexpr const char* EDITOR_OLD = "XR06000_";
constexpr const char* EDITOR_NEW = "XR06100_";

mode_t ModeOf(const std::string& hostPath) {
    struct stat s {};
    return stat(hostPath.c_str(), &s) == 0 ? s.st_mode : 0;
}

// The editor installed on C with one file; its package's diskette folders.
std::vector<std::string> EditorPackage(ToolMachine& machine) {
    InstallLevelFile(machine, EDITOR_LEVEL_FILE, EDITOR, EDITOR_OLD, {"C:\\EDIT"});
    machine.fixture.File("C:\\EDIT\\EDIT.EXE", "old editor")
        .Modified("C:\\EDIT\\EDIT.EXE", 2019, 3, 1);
    PackageProduct editor{"EDIT", EDITOR, EDITOR_NEW, EDITOR_OLD, {"C:\\EDIT"}};
    editor.files = {{"EDIT.EXE", "new editor"}};
    return BuildAuthoredPackage(machine, {EDITOR_NEW, {editor}}, "1440K");
}

// A selection file planted on D: names the calendar program as the log:
// the start ends in the fatal report naming it, and the program is neither
// appended to nor made read-only.
TEST(RunPlanted, ASelectionFileCannotMakeAProgramTheLog) {
    ToolMachine machine;
    const std::string program = "MZ\x90\0\x03\0\0\0\x04\0calendar code"s;
    machine.fixture.Drive('D').File("D:\\KVT$_SEL.000",
                                    ":SERVICE\r\n:LOGFILE C:\\CALENDAR\\CALENDAR.EXE\r\n");
    machine.fixture.File("C:\\CALENDAR\\CALENDAR.EXE", std::string_view(program));
    const std::string message = "Log file C:\\CALENDAR\\CALENDAR.EXE on line 2 of response file "
                                "D:\\KVT$_SEL.000 is not a text file.";
    ToolRun run = RunTool(machine, {"expect #217 \"" + message + "\"", "press #217 15"});
    ASSERT_FALSE(run.timedOut) << run.transcript;
    EXPECT_EQ(run.status, 1) << run.errors << run.transcript;
    EXPECT_TRUE(Contains(run.transcript, message)) << run.transcript;
    const std::string calendar = machine.Host("C:\\CALENDAR\\CALENDAR.EXE");
    EXPECT_EQ(ReadHostFile(calendar), program);
    EXPECT_NE(ModeOf(calendar) & 0200, 0u) << std::oct << ModeOf(calendar);
    EXPECT_FALSE(HostFileExists(machine.Host("C:\\QRX\\INSTALL\\TENDRAK.LOG")));
}

// A label whose first diskette is 65535 would have the run ask for
// "Diskette -1" with no Cancel, for ever: the diskette is refused when it
// is first read, with a fatal report naming the label file, and Exit ends
// the tool with 1 before anything is changed.
TEST(RunPlanted, ALabelWithCountsOutOfOrderRefusesTheDiskette) {
    ToolMachine machine;
    std::vector<std::string> diskettes = EditorPackage(machine);
    std::vector<uint8_t> label = BuildLabelFile({0xFFFF, 1, 1, EDITOR_NEW, "Quarix Package"});
    WriteHostFile(diskettes[0] + "/KVT$DISK", std::string(label.begin(), label.end()));
    PutOnDiskettes(machine, diskettes);
    const std::string message = "The label file A:\\KVT$DISK of the service package is invalid.";
    ToolRun run = RunTool(machine, {"expect #217 \"" + message + "\"", "press #217 15"});
    ASSERT_FALSE(run.timedOut) << run.transcript;
    EXPECT_EQ(run.status, 1) << run.errors << run.transcript;
    EXPECT_FALSE(Contains(run.transcript, "Diskette -1")) << run.transcript;
    EXPECT_EQ(ReadHostFile(machine.Host("C:\\EDIT\\EDIT.EXE")), "old editor");
    EXPECT_EQ(LevelsOf(machine, EDITOR_LEVEL_FILE).current, EDITOR_OLD);
    std::string log = ReadHostFile(machine.Host("C:\\QRX\\INSTALL\\TENDRAK.LOG"));
    EXPECT_TRUE(Contains(log, message + "\r\n")) << log;
}

// The start without arguments finds the selection file a restart left on
// D: (C: has none); once the service is complete it is gone as well as the
// one the service wrote on C:, so the next start is an ordinary one.
TEST(RunPlanted, ACompleteServiceRemovesTheSelectionFileItStartedFrom) {
    ToolMachine machine;
    PutOnDiskettes(machine, EditorPackage(machine));
    machine.fixture.Drive('D').File("D:\\KVT$_SEL.000", ":SERVICE\r\n:LOGFILE D:\\FIX.LOG\r\n");
    ToolRun run = RunTool(machine, Steps({StartService(EDITOR.title), ServiceDone()}));
    ASSERT_FALSE(run.timedOut) << run.transcript;
    EXPECT_EQ(run.status, 0) << run.errors << run.transcript;
    EXPECT_EQ(ReadHostFile(machine.Host("C:\\EDIT\\EDIT.EXE")), "new editor");
    std::string log = ReadHostFile(machine.Host("D:\\FIX.LOG"));
    EXPECT_TRUE(Contains(log, "Restavo service completed successfully.")) << log;
    EXPECT_FALSE(HostFileExists(machine.Host("D:\\KVT$_SEL.000")));
    EXPECT_FALSE(HostFileExists(machine.Host("C:\\KVT$_SEL.000")));
}

} // namespace
