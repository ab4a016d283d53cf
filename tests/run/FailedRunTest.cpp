// Services that meet a failure on the way, as a person sees them: a drive
// without room for the new files (Retry once a file is removed, or Exit),
// and a damaged file of the package, whose fatal report shows the log.

#include "platform/kernel/FileInfo.h"
#include "tests/run/AuthoredPackage.h"
#include "tests/run/RunChecks.h"
#include "tests/run/SmallFileSystem.h"
#include "engine/PackedLayout.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr ProductIdentity CALCULATOR = {"Quarix Calculator", 0x2000, 0x10, "560300009"};
constexpr const char* CALCULATOR_LEVEL_FILE = "D:\\CALC\\SYSLEVEL.CLC";
constexpr ProductIdentity EDITOR = {"Quarix Editor", 0x2000, 0x21, "560300007"};
constexpr const char* EDITOR_LEVEL_FILE = "C:\\EDIT\\SYSLEVEL.EDT";
constexpr const char* OLD_LEVEL = "XR06000_";
constexpr const char* NEW_LEVEL = "XR06100_";
constexpr const char* LOG = "C:\\QRX\\INSTALL\\TENDRAK.LOG";
constexpr const char* SELECTION_FILE = "C:\\KVT$_SEL.000";

constexpr const char* OLD_CALCULATOR = "old calculator";
constexpr size_t NEW_CALCULATOR_SIZE = 100000;
// What the run needs on D: the growth of the calculator and room for its
// level file.
constexpr int64_t NEED_ON_D = static_cast<int64_t>(NEW_CALCULATOR_SIZE) -
                              static_cast<int64_t>(sizeof "old calculator" - 1) + 4096;

void InstallOld(ToolMachine& machine, const std::string& path, const std::string& content) {
    machine.fixture.File(path, content).Modified(path, 2019, 3, 1);
}

// The calculator installed on D and a package that makes it bigger.
void CalculatorMachine(ToolMachine& machine) {
    InstallLevelFile(machine, CALCULATOR_LEVEL_FILE, CALCULATOR, OLD_LEVEL, {"D:\\CALC"});
    InstallOld(machine, "D:\\CALC\\CALC.EXE", OLD_CALCULATOR);
    PackageProduct calculator{"CALC", CALCULATOR, NEW_LEVEL, OLD_LEVEL, {"D:\\CALC"}};
    calculator.files = {{"CALC.EXE", std::string(NEW_CALCULATOR_SIZE, 'c')}};
    PutOnDiskettes(machine, BuildAuthoredPackage(machine, {NEW_LEVEL, {calculator}}, "1440K"));
}

std::string ShortageText(int64_t missing) {
    return "An additional " + std::to_string(missing / 1024) +
           "KB is needed on drive D: to proceed with service.";
}

// Another file takes all but 40 KB of a small disk; the person removes it
// while the report is shown and chooses Retry. The shortage named is what
// the disk lacked then.
TEST(RunFailure, ADriveShortOfSpaceIsRetriedOnceAFileIsRemoved) {
    ToolMachine machine;
    machine.fixture.Drive('D');
    SmallFileSystem disk(machine.Host("D:\\"), 256 * 1024);
    if (!disk.Mounted())
        GTEST_SKIP() << disk.Why();
    CalculatorMachine(machine);
    const std::string other = machine.Host("D:\\OTHER.DAT");
    WriteHostFile(other, std::string(disk.FreeBytes() - 40 * 1024, 'x'));

    uint64_t freeWhileShown = 0;
    ToolRun run = RunTool(machine,
                          Steps({StartService(CALCULATOR.title),
                                 {"wait #218", "sleep 500", "press #218 \"Retry\""},
                                 ServiceDone()}),
                          {}, [&](const std::string& transcript, pid_t) {
                              if (!Contains(transcript, "window #218 "))
                                  return false;
                              freeWhileShown = disk.FreeBytes();
                              std::remove(other.c_str());
                              return true;
                          });
    ASSERT_FALSE(run.timedOut) << run.transcript;
    EXPECT_EQ(run.status, 0) << run.errors << run.transcript;
    EXPECT_TRUE(
        Contains(run.transcript, ShortageText(NEED_ON_D - static_cast<int64_t>(freeWhileShown))))
        << freeWhileShown << "\n"
        << run.transcript;
    EXPECT_TRUE(Contains(run.transcript, "Free up disk space on the drive and select Retry."))
        << run.transcript;
    EXPECT_EQ(CountOf(run.transcript, "window #218 "), 1u) << run.transcript;
    EXPECT_EQ(ReadHostFile(machine.Host("D:\\CALC\\CALC.EXE")),
              std::string(NEW_CALCULATOR_SIZE, 'c'));
    EXPECT_EQ(LevelsOf(machine, CALCULATOR_LEVEL_FILE).current, NEW_LEVEL);
    EXPECT_FALSE(HostFileExists(machine.Host(SELECTION_FILE)));
    EXPECT_TRUE(
        InOrder(ReadHostFile(machine.Host(LOG)),
                {"Updating D:\\CALC\\CALC.EXE", "Restavo service completed successfully."}));
}

// The drive reports only 8 KB free; Exit ends the tool with 112 before any
// file is touched, and the selection file stays for another try.
TEST(RunFailure, ExitFromADiskSpaceShortageEndsWith112AndChangesNothing) {
    ToolMachine machine;
    machine.fixture.Drive('D', "fixed", "free = \"8K\"");
    CalculatorMachine(machine);
    const std::string shortage = ShortageText(NEED_ON_D - 8192);
    ToolRun run = RunTool(
        machine, Steps({StartService(CALCULATOR.title),
                        {"wait #218", "expect #218 \"" + shortage + "\"", "press #218 \"Exit\""}}));
    ASSERT_FALSE(run.timedOut) << run.transcript;
    EXPECT_EQ(run.status, 112) << run.errors << run.transcript;
    EXPECT_FALSE(Contains(run.transcript, "window #203 ")) << run.transcript;
    EXPECT_EQ(ReadHostFile(machine.Host("D:\\CALC\\CALC.EXE")), OLD_CALCULATOR);
    EXPECT_EQ(LevelsOf(machine, CALCULATOR_LEVEL_FILE).current, OLD_LEVEL);
    EXPECT_TRUE(HostFileExists(machine.Host(SELECTION_FILE)));
    EXPECT_FALSE(Contains(ReadHostFile(machine.Host(LOG)), "Updating"));
    EXPECT_EQ(AttributesOf(LOG) & qrx::ATTR_READONLY, qrx::ATTR_READONLY);
}

// Flips a byte of the CRC-32 of a packed file.
void DamageCrc(const std::string& hostPath) {
    std::string packed = ReadHostFile(hostPath);
    size_t pathEnd = packed.find('\0', PACKED_PATH_AT_FFFF);
    ASSERT_NE(pathEnd, std::string::npos);
    packed[pathEnd + 1 + PACKED_CRC_AFTER_PATH] ^= 0x5A;
    WriteHostFile(hostPath, packed);
}

// The editor installed at its old level and a one-diskette package whose
// packed EDIT.EXE has a damaged CRC-32, in drive A.
void LayOutDamagedEditor(ToolMachine& machine) {
    InstallLevelFile(machine, EDITOR_LEVEL_FILE, EDITOR, OLD_LEVEL, {"C:\\EDIT"});
    InstallOld(machine, "C:\\EDIT\\EDIT.EXE", "old editor");
    PackageProduct editor{"EDIT", EDITOR, NEW_LEVEL, OLD_LEVEL, {"C:\\EDIT"}};
    editor.files = {{"EDIT.EXE", "new editor", 0, true}};
    std::vector<std::string> disks = BuildAuthoredPackage(machine, {NEW_LEVEL, {editor}}, "1440K");
    ASSERT_EQ(disks.size(), 1u);
    DamageCrc(disks[0] + "/FIX/EDIT/EDIT.EXE");
    PutOnDiskettes(machine, disks);
}

// The unpack tool refuses a packed file whose CRC-32 does not match: the
// fatal report names its reply, Display Logfile shows what this run wrote
// since the tool started, and Exit ends with the tool's message number.
TEST(RunFailure, ADamagedPackedFileIsFatalAndTheLogIsShownFromTheReport) {
    ToolMachine machine;
    ASSERT_NO_FATAL_FAILURE(LayOutDamagedEditor(machine));

    ToolRun run = RunTool(
        machine,
        Steps({StartService(EDITOR.title),
               {"wait #217", "expect #217 \"UNP0023\"", "press #217 \"Display Logfile\"",
                "wait #213", "press #213 \"Cancel\"", "gone #213", "press #217 \"Exit\""}}));
    ASSERT_FALSE(run.timedOut) << run.transcript;
    EXPECT_EQ(run.status, 23) << run.errors << run.transcript;
    size_t shown = run.transcript.find("window #213 ");
    ASSERT_NE(shown, std::string::npos) << run.transcript;
    std::string view = run.transcript.substr(shown, run.transcript.find('\n', shown) - shown);
    EXPECT_TRUE(InOrder(view, {"Updating C:\\EDIT\\EDIT.EXE", "UNP0023"})) << view;
    EXPECT_FALSE(Contains(view, "Initiating service on ")) << view;

    EXPECT_EQ(ReadHostFile(machine.Host("C:\\EDIT\\EDIT.EXE")), "old editor");
    EXPECT_EQ(NamesIn(machine.Host("C:\\EDIT")),
              (std::vector<std::string>{"EDIT.EXE", "SYSLEVEL.EDT"}));
    EXPECT_EQ(LevelsOf(machine, EDITOR_LEVEL_FILE).current, OLD_LEVEL);
    EXPECT_TRUE(HostFileExists(machine.Host(SELECTION_FILE)));
    std::string log = ReadHostFile(machine.Host(LOG));
    EXPECT_TRUE(InOrder(log, {"Initiating service on ", "Updating C:\\EDIT\\EDIT.EXE", "UNP0023"}))
        << log;
    EXPECT_FALSE(Contains(log, "completed successfully")) << log;
    EXPECT_EQ(AttributesOf(LOG) & qrx::ATTR_READONLY, qrx::ATTR_READONLY);
}

// Under `auto` a fatal report is answered with Exit once its text is in
// the transcript: its default, Display Logfile, would only show it again.
TEST(RunFailure, AutoAnswersAFatalReportWithExit) {
    ToolMachine machine;
    ASSERT_NO_FATAL_FAILURE(LayOutDamagedEditor(machine));

    ToolRun run = RunTool(machine, Steps({{"auto"}, StartService(EDITOR.title)}));
    ASSERT_FALSE(run.timedOut) << run.transcript;
    EXPECT_EQ(run.status, 23) << run.errors << run.transcript;
    EXPECT_TRUE(InOrder(run.transcript, {"window #217 ", "UNP0023", "auto: press #217 \"E~xit\""}))
        << run.transcript;
    EXPECT_FALSE(Contains(run.transcript, "window #213 ")) << "no log view: " << run.transcript;
    EXPECT_EQ(ReadHostFile(machine.Host("C:\\EDIT\\EDIT.EXE")), "old editor");
}

} // namespace
