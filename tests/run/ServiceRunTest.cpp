// Whole services as a person runs them: the real tool and the real unpack
// tool on a machine with an editor installed on C, serviced from a
// directory tree and from two diskettes. Afterwards the files, their
// attributes, the level file, the selection file and the log are read.

#include "platform/kernel/Files.h"
#include "tests/run/ToolRun.h"
#include "tools/mkpkg/ByteLayouts.h"
#include "tools/mkpkg/LabelFileWriter.h"
#include "tools/mkpkg/LevelFileWriter.h"
#include "tools/mkpkg/ProductFileWriter.h"
#include "tools/unpack/PackedWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kTitle = "Quarix Editor";
constexpr const char* kComponent = "560300007";
// LevelAt cuts out the whole level field and the checks compare it unchanged, so both level
// constants must fill that field exactly.
constexpr const char* kInstalledLevel = "XR06000_";
constexpr const char* kPackageLevel = "XR06100_";
constexpr const char* kLevelFile = "C:\\EDIT\\SYSLEVEL.EDT";
constexpr const char* kLog = "C:\\QRX\\INSTALL\\TENDRAK.LOG";

// The package's files, their diskette and content; README.TXT is the
// installed one already.
constexpr const char* kNewEditor = "new editor, packed";
constexpr const char* kNewSpeller = "new speller";
constexpr const char* kReadme = "current readme";
// DOS packing: years since 1980 from bit 9, month from bit 5, day below. 2021-06-14 gives 41 * 512
// + 6 * 32 + 14 = 21198, or 0x52CE.
constexpr uint16_t kDate = (2021 - 1980) << 9 | 6 << 5 | 14;
// Hours from bit 11, minutes from bit 5, and two-second units in the low five bits, zero here:
// 10:30:00 is 0x53C0.
constexpr uint16_t kTime = 10 << 11 | 30 << 5;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Used for the installed level file and for the package's product file, so the two agree on system
// id, version, title and component and differ only in level.
LevelTableFields EditorLevel(const char* level) {
    LevelTableFields fields;
    fields.systemId = 0x2000;
    fields.version = 0x21;
    fields.currentLevel = level;
    fields.previousLevel = level;
    fields.title = kTitle;
    fields.componentId = kComponent;
    return fields;
}

// `name` is the file's name once installed and `mediaName` its name on the diskette; they differ
// for the packed EDIT.EXE, stored as EDIT.EX_. `size` is the length of the unpacked content.
FileEntryFields Entry(const char* name, const char* mediaName, size_t size, uint16_t diskette) {
    FileEntryFields entry;
    entry.name = name;
    entry.mediaName = mediaName;
    entry.size = static_cast<uint32_t>(size);
    entry.date = kDate;
    entry.time = kTime;
    entry.diskette = diskette;
    return entry;
}

// The package's files by diskette: relative path and bytes.
struct MediaFile {
    int diskette;
    std::string path;
    std::vector<uint8_t> bytes;
};

std::vector<MediaFile> Package(const std::string& unpackScript) {
    ProductFileLayout product;
    product.level = EditorLevel(kPackageLevel);
    product.directories = {"C:\\EDIT"};
    // The last argument must name the diskette that carries the file in the list below; SPELL.DLL
    // on 2 is what makes the diskette run ask for a second one.
    product.entries = {Entry("EDIT.EXE", "EDIT.EX_", std::string(kNewEditor).size(), 1),
                       Entry("README.TXT", "README.TXT", std::string(kReadme).size(), 1),
                       Entry("SPELL.DLL", "SPELL.DLL", std::string(kNewSpeller).size(), 2)};
    PackedFileFields packed;
    packed.storedPath = "\\EDIT\\EDIT.EXE";
    packed.date = kDate;
    packed.time = kTime;
    std::vector<MediaFile> files = {
        {1, "FIX\\EDIT\\KVT$PROD.001", BuildProductFile(product)},
        {1, "FIX\\EDIT\\EDIT.EX_", BuildPackedFile(packed, Bytes(kNewEditor))},
        {1, "FIX\\EDIT\\README.TXT", Bytes(kReadme)},
        {2, "FIX\\EDIT\\SPELL.DLL", Bytes(kNewSpeller)},
    };
    // Both diskettes get a label and the unpack tool. The labels differ only in the third number,
    // the diskette's own: 1, 2, 1 on the first and 1, 2, 2 on the second.
    for (int d = 1; d <= 2; ++d) {
        files.push_back({d, "KVT$DISK",
                         BuildLabelFile({1, 2, static_cast<uint16_t>(d), kPackageLevel,
                                         "Quarix Editor Service"})});
        files.push_back({d, "UNPACK.EXE", Bytes(unpackScript)});
    }
    return files;
}

// The editor installed on C: its level file, a file to replace, a
// read-only file to replace and one that is current.
void InstallEditor(ToolMachine& machine) {
    // The editor tests clear both flags; the test of the system file in use leaves them alone and
    // services PRODUCT_TITLE instead.
    machine.installedProduct = false;
    machine.packageOnDiskette = false;
    MachineFixture& m = machine.fixture;
    LevelFileLayout level;
    level.level = EditorLevel(kInstalledLevel);
    level.directories = {"C:\\EDIT"};
    m.File(kLevelFile, BuildLevelFile(level));
    m.File("C:\\EDIT\\EDIT.EXE", "old editor").Modified("C:\\EDIT\\EDIT.EXE", 2019, 3, 1);
    m.File("C:\\EDIT\\SPELL.DLL", "old speller").Modified("C:\\EDIT\\SPELL.DLL", 2019, 3, 1);
    // Read-only, which is why a service without REPLACE_PROTECTED asks in #206 before it replaces
    // this file.
    m.Attributes("C:\\EDIT\\SPELL.DLL", 0x01);
    // Same date, hour and minute as kDate and kTime but 42 seconds later, and still expected to
    // count as current: ExpectServiced wants no mention of it in the log.
    m.File("C:\\EDIT\\README.TXT", kReadme)
        .Modified("C:\\EDIT\\README.TXT", 2021, 6, 14, 10, 30, 42);
}

std::string UnpackScript() {
    // TENDRAK_UNPACK_PROGRAM must be a string literal, as it is joined to its neighbours at
    // compile time. exec puts the real tool in the shell's place, and "$@" hands on each argument
    // unsplit.
    return "#!/bin/sh\nexec '" TENDRAK_UNPACK_PROGRAM "' \"$@\"\n";
}

void MakeRunnable(const std::string& hostPath) {
    // Sets mode 0755, replacing whatever was there; the host starts a script by its path only with
    // execute permission.
    fs::permissions(hostPath, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
}

std::string LevelAt(const std::string& file, size_t field) {
    // `field` counts from the level table, which follows the file header. A file too short for the
    // field, an empty one included, yields "" so that the comparison fails instead of substr
    // throwing.
    size_t at = LEVEL_FILE_HEADER_SIZE + field;
    return file.size() < at + TABLE_LEVEL_WIDTH ? "" : file.substr(at, TABLE_LEVEL_WIDTH);
}

// True only when nobody has write permission. A missing file gives false, so an EXPECT_FALSE on
// this proves little without a check of the file's content beside it.
bool ReadOnly(const std::string& hostPath) {
    struct stat s {};
    return stat(hostPath.c_str(), &s) == 0 && (s.st_mode & 0222) == 0;
}

// What every complete service leaves on C.
void ExpectServiced(const ToolMachine& machine, const ToolRun& run) {
    EXPECT_EQ(ReadHostFile(machine.Host("C:\\EDIT\\EDIT.EXE")), kNewEditor);
    EXPECT_EQ(ReadHostFile(machine.Host("C:\\EDIT\\SPELL.DLL")), kNewSpeller);
    EXPECT_TRUE(ReadOnly(machine.Host("C:\\EDIT\\SPELL.DLL"))) << "its attribute is kept";
    EXPECT_FALSE(ReadOnly(machine.Host("C:\\EDIT\\EDIT.EXE")));
    EXPECT_EQ(ReadHostFile(machine.Host("C:\\EDIT\\README.TXT")), kReadme);
    // Nothing the replacements parked or wrote on the way is left.
    std::vector<std::string> names;
    // The directory is iterated in no particular order, hence the sort before the names are
    // compared. The list must match exactly, so a stray temporary file fails the test.
    for (const auto& e : fs::directory_iterator(machine.Host("C:\\EDIT")))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{"EDIT.EXE", "README.TXT", "SPELL.DLL", "SYSLEVEL.EDT"}));

    std::string level = ReadHostFile(machine.Host(kLevelFile));
    EXPECT_EQ(LevelAt(level, TABLE_CURRENT_LEVEL_AT), kPackageLevel);
    EXPECT_EQ(LevelAt(level, TABLE_PREVIOUS_LEVEL_AT), kInstalledLevel);
    // InstallEditor puts no attribute on the level file, so the read-only state comes from the
    // service.
    EXPECT_TRUE(ReadOnly(machine.Host(kLevelFile)));
    EXPECT_FALSE(HostFileExists(machine.Host("C:\\KVT$_SEL.000")));

    std::string log = ReadHostFile(machine.Host(kLog));
    for (const char* line :
         {"Initiating service on ", "Updating C:\\EDIT\\EDIT.EXE", "Updating C:\\EDIT\\SPELL.DLL",
          "Restavo service completed successfully."})
        EXPECT_TRUE(Contains(log, line)) << line << "\n" << log;
    // The package's README.TXT has the same bytes as the installed one, so content alone could not
    // show that it was skipped; the log does.
    EXPECT_FALSE(Contains(log, "README.TXT")) << log;
    EXPECT_TRUE(Contains(run.transcript, "window #203 ")) << run.transcript;
}

TEST(RunService, FromADirectoryTreeEveryFileLevelAndLogIsInPlace) {
    ToolMachine machine;
    machine.fixture.Drive('D');
    InstallEditor(machine);
    // Merges both diskettes into one folder: all of diskette 1, but only the FIX paths of diskette
    // 2. Its KVT$DISK would otherwise overwrite the first label and leave the tree labelled as
    // diskette 2.
    for (const MediaFile& f : Package(UnpackScript()))
        if (f.diskette == 1 || f.path.rfind("FIX", 0) == 0)
            machine.fixture.File("D:\\PKG\\" + f.path, f.bytes);
    // REPLACE_PROTECTED stands in for the answer to #206, so the steps below have none for
    // SPELL.DLL.
    machine.fixture.File("C:\\SERVICE.RSP", ":SERVICE D:\\PKG\n:FLAGS REPLACE_PROTECTED\n");
    MakeRunnable(machine.Host("D:\\PKG\\UNPACK.EXE"));

    ToolRun run = RunTool(machine,
                          {"expect #1 \"" + std::string(kTitle) + "\"", "press #1 101", "wait #207",
                           "press #207 \"Continue\"", "wait #302", "press #302 \"OK\""},
                          {"C:\\SERVICE.RSP"});
    ASSERT_FALSE(run.timedOut) << run.transcript;
    EXPECT_EQ(run.status, 0) << run.errors << run.transcript;
    ExpectServiced(machine, run);
    // No diskette is asked for, and no protected-file question.
    EXPECT_FALSE(Contains(run.transcript, "window #204 ")) << run.transcript;
    EXPECT_FALSE(Contains(run.transcript, "window #206 ")) << run.transcript;
}

TEST(RunService, FromTwoDiskettesTheSecondIsAskedForAndTheReadOnlyFileAfterAsking) {
    ToolMachine machine("", {"DISK 0", "DISK 1"});
    InstallEditor(machine);
    for (const MediaFile& f : Package(UnpackScript()))
        machine.fixture.MediumFile('A', f.diskette, f.path, f.bytes);
    for (int d = 1; d <= 2; ++d)
        MakeRunnable(machine.fixture.MediumHostPath('A', d) + "/UNPACK.EXE");

    // The order follows the package: SPELL.DLL is on diskette 2, so #204 comes before the question
    // about the file. The diskette has to be inserted before OK is pressed.
    ToolRun run = RunTool(machine, {"expect #1 \"" + std::string(kTitle) + "\"", "press #1 101",
                                    "wait #207", "press #207 \"Continue\"", "wait #204",
                                    "expect #204 \"Diskette 2\"", "insert A 2", "press #204 \"OK\"",
                                    "wait #206", "expect #206 \"C:\\EDIT\\SPELL.DLL\"",
                                    "press #206 \"OK\"", "wait #302", "press #302 \"OK\""});
    ASSERT_FALSE(run.timedOut) << run.transcript;
    EXPECT_EQ(run.status, 0) << run.errors << run.transcript;
    ExpectServiced(machine, run);
}

// The operating system's own file held by another program: nobody is
// asked, the run does not begin, and the restart dialog stays until the
// machine is restarted (here: the tool is ended).
TEST(RunService, ASystemFileInUseEndsInTheRestartDialog) {
    ToolMachine machine;
    // Held before the tool starts: the script runs in the tool and does not
    // wait for this process, so a file taken later may be taken too late.
    LayOut(machine);
    qrx::FileHandle held = qrx::NO_HANDLE;
    uint16_t action = 0;
    // The file must exist by now, hence LayOut first. Denying write sharing is what makes it count
    // as in use, so the handle stays open until RunTool has returned.
    ASSERT_EQ(qrx::OpenFile("C:\\QRX\\SYSTEM\\KERNEL.SYS", &held, &action, 0, 0,
                            qrx::OPEN_IF_EXISTS, qrx::ACCESS_READ | qrx::SHARE_DENY_WRITE),
              0);
    ToolRun run = RunTool(machine,
                          {"expect #1 \"" + std::string(PRODUCT_TITLE) + "\"", "press #1 101",
                           "wait #207", "press #207 \"Continue\"", "wait #205"},
                          {}, [&](const std::string& transcript, pid_t tool) {
                              // Returning false lets the run go on; the tool is ended only once
                              // the transcript shows the restart dialog, as no step in the script
                              // closes it.
                              if (!Contains(transcript, "window #205 "))
                                  return false;
                              kill(tool, SIGTERM);
                              return true;
                          });
    (void)qrx::CloseFile(held);
    ASSERT_FALSE(run.timedOut) << run.transcript;
    // The shell's convention for a process ended by a signal: 128 + 15 = 143.
    EXPECT_EQ(run.status, 128 + SIGTERM) << run.errors << run.transcript;
    EXPECT_FALSE(Contains(run.transcript, "window #202 ")) << run.transcript;
    // ExpectServiced finds window #203 in every complete service, so its absence shows that the
    // service did not get under way.
    EXPECT_FALSE(Contains(run.transcript, "window #203 ")) << run.transcript;
    EXPECT_EQ(ReadHostFile(machine.Host("C:\\QRX\\SYSTEM\\KERNEL.SYS")), "installed kernel");
    // What the next start reads.
    EXPECT_TRUE(HostFileExists(machine.Host("C:\\KVT$_SEL.000")));
    std::string log = ReadHostFile(machine.Host(kLog));
    EXPECT_TRUE(Contains(log, "Writing selections to response file")) << log;
    // A complete service logs "Updating" with the path of each file it replaces, so the bare word
    // is enough to rule out any replacement.
    EXPECT_FALSE(Contains(log, "Updating")) << log;
}

} // namespace
