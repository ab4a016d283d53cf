// Which entries a scan of the target directories marks, what it adds to
// the drives' needs, how it stops at a file in use, and the two helpers it
// judges files by: the minute-exact stamp distance and the in-use test.

#include "engine/ScanProductFiles.h"
#include "drives/DirectoryNode.h"
#include "platform/kernel/FileInfo.h"
#include "platform/kernel/Files.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/engine/ServicePackage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

// One file to be found in a target directory before the scan. With the default minute of 31 its
// stamp lies one minute after the entry's, so a row that leaves the minute out describes a file
// that differs from the package whatever its size. A row about a current file has to say 30.
struct InstalledFile {
    std::string path;
    uint32_t size;
    int minute = 31; // of 10 o'clock on the entry's day; 30 is the entry's
    int second = 0;
};

// One row of the scan table: the package's entries, the files already installed, the target
// directories in scan order, and the outcome. An entry name stands in `marked` once for each entry
// marked, not for each installed copy, so one entry found in two directories gives one name.
struct ScanCase {
    const char* what;
    std::vector<FileEntryFields> entries;
    std::vector<InstalledFile> files;
    std::vector<std::string> targets;
    std::vector<std::string> marked;
    // Bytes of growth summed over the copies to update. The test expects 0 for the other drive
    // letters, so a row has to keep its growth on D.
    int32_t needOnD;
};

// Takes the entry by value, so shared constants such as kEditor stay as they are. Both flag bytes
// are replaced, not added to.
FileEntryFields With(FileEntryFields entry, uint8_t flagsA, uint8_t flagsB,
                     const std::string& alternateName = "") {
    entry.flagsA = flagsA;
    entry.flagsB = flagsB;
    // What this name means depends on the flags beside it: the companion file for ADD_BESIDE and
    // NEEDS_COMPANION, the directory's last component for IN_NAMED_DIRECTORY, the expected
    // attribute value for CHECK_NAME_EA.
    entry.alternateName = alternateName;
    return entry;
}

// Owns what a scan works on: the package, the target list, the in-use list and the needs. Tests
// call Prepare once, check its result for null and then scan with these members.
class ScanTest : public ::testing::Test {
  protected:
    // The releases stand here and not at the end of the tests because a failed ASSERT leaves a
    // test early, and TearDown still runs then. The target list is freed through the fixture's own
    // pointer; the package merely holds the same pointer.
    void TearDown() override {
        FreeInUseFiles(&inUse);
        FreeDirectoryNodes(&targets);
        ReleasePackage(&package);
    }

    // Lays out the files and the package, reads it and gives its one
    // product the target directories.
    PackageProduct* Prepare(const std::vector<FileEntryFields>& entries,
                            const std::vector<InstalledFile>& files,
                            const std::vector<std::string>& directories) {
        m.Drive('C').Drive('D').Drive('Z');
        // The directories are made even where no file goes into them, so a scan can meet an empty
        // target directory as well as a filled one.
        for (const std::string& d : directories)
            m.Folder(d);
        for (const InstalledFile& f : files) {
            // The content is filler; its length is what matters, as it is the installed size the
            // scan compares with the entry's.
            m.File(f.path, std::string(f.size, 'o'));
            // The stamp is set after the file is written, because writing would give it a time of
            // its own.
            m.Modified(f.path, 2021, 6, 14, 10, f.minute, f.second);
        }
        LayOutPackage(&m, "Z:\\PKG", {{"P1", PackageLevel("Editor"), entries}});
        // The files and the package are laid out before the machine is loaded, and the package is
        // read after it, through its path on drive Z.
        m.Load();
        package = ReadPackage("Z:\\PKG");
        // TearDown runs after this early return too, so nothing has to be released here.
        if (package == nullptr)
            return nullptr;
        // Appending keeps the order of `directories`. That order gives the places counted from 1
        // which the FoundCase rows expect.
        for (const std::string& d : directories)
            AppendDirectoryNode(d.c_str(), &targets);
        package->targetDirectories = targets;
        // The scan starts from a product without marks, so the names a test reads back are those
        // its own scan marked.
        ClearMarks(package);
        // The returned pointer is the fixture's `package`. A test must not release it, since
        // TearDown does.
        return package;
    }

    MachineFixture m;
    PackageProduct* package = nullptr;
    // Shared with package->targetDirectories once Prepare has run.
    DirectoryNode* targets = nullptr;
    // Filled by a scan that stops at a file in use. It stays null after a scan that ran to its
    // end.
    InUseFile* inUse = nullptr;
    // One sum per drive letter, indexed by the letter's distance from 'A', so D is at 3. It starts
    // at zero, which lets a test read the growth straight from it.
    DriveSpaceNeed need = {};
};

// ScanTest is already a test class, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class ScanRules : public ScanTest, public ::testing::WithParamInterface<ScanCase> {};

// GoogleTest finds this overload by the argument's type and shows the row's sentence in a failure
// message in place of its raw bytes.
void PrintTo(const ScanCase& c, std::ostream* out) {
    *out << c.what;
}

// Runs one row in mark mode, which must report no stop and leave the in-use list empty. The marks,
// the growth on D and the untouched needs of the other drives are checked apart, so a failure
// shows which of them went wrong.
TEST_P(ScanRules, MarksTheEntriesThatNeedUpdatingAndAddsTheirGrowth) {
    const ScanCase& c = GetParam();
    PackageProduct* product = Prepare(c.entries, c.files, c.targets);
    ASSERT_NE(product, nullptr);
    EXPECT_FALSE(ScanProductFiles(&inUse, need, product, SCAN_MARK));
    // The marked entries are compared in order, and two entries of one name count as two: the
    // named-directory row expects FONT.DAT twice.
    EXPECT_EQ(Marked(product), c.marked);
    EXPECT_EQ(need['D' - 'A'], c.needOnD);
    // Catches growth booked to the wrong letter, for instance to Z, where the package lies.
    for (int d = 0; d < DRIVE_LETTER_COUNT; ++d)
        if (d != 'D' - 'A') {
            EXPECT_EQ(need[d], 0) << static_cast<char>('A' + d);
        }
    EXPECT_EQ(inUse, nullptr);
}

// The entry most rows start from: 100 bytes, stamped 10:30. An installed copy of 40 bytes
// therefore grows by 60.
const FileEntryFields kEditor = Entry("EDITOR.EXE", 100);

// The need is the sum of entry size minus installed size over the copies to update, and a larger
// copy counts 0, not a negative amount. For kEditor in two directories that is (100 - 40) + (100 -
// 90) = 70. For SPELL.DLL its own file gives 80 - 20 = 60 and the companion, matched by the
// alternate name, gives 80 - 50 = 30. With the named directories, 70 - 10 and 90 - 10 make 140,
// and the copy directly in APP adds nothing.
INSTANTIATE_TEST_SUITE_P(
    Scan, ScanRules,
    ::testing::Values(
        ScanCase{"same size in the same minute, seconds apart: up to date",
                 {kEditor},
                 {{"D:\\APP\\EDITOR.EXE", 100, 30, 58}},
                 {"D:\\APP"},
                 {},
                 0},
        ScanCase{"same size a minute later: differs, grows by nothing",
                 {kEditor},
                 {{"D:\\APP\\EDITOR.EXE", 100, 31}},
                 {"D:\\APP"},
                 {"EDITOR.EXE"},
                 0},
        ScanCase{"smaller installed file: grows by the difference",
                 {kEditor},
                 {{"D:\\APP\\EDITOR.EXE", 40, 30}},
                 {"D:\\APP"},
                 {"EDITOR.EXE"},
                 60},
        ScanCase{"larger installed file: marked, grows by nothing",
                 {kEditor},
                 {{"D:\\APP\\EDITOR.EXE", 400, 30}},
                 {"D:\\APP"},
                 {"EDITOR.EXE"},
                 0},
        ScanCase{"a name in another case is the same file, in every directory",
                 {kEditor},
                 {{"D:\\APP\\editor.exe", 40}, {"D:\\TOOLS\\Editor.Exe", 90}},
                 {"D:\\APP", "D:\\TOOLS"},
                 {"EDITOR.EXE"},
                 70},
        ScanCase{"no installed file: nothing to update",
                 {kEditor},
                 {{"D:\\APP\\OTHER.EXE", 40}},
                 {"D:\\APP"},
                 {},
                 0},
        ScanCase{"added beside its companion, found through the alternate name: its whole size",
                 {With(Entry("FONTS.DLL", 300), ADD_BESIDE, 0, "VIEWER.EXE")},
                 {{"D:\\APP\\VIEWER.EXE", 50}},
                 {"D:\\APP"},
                 {"FONTS.DLL"},
                 300},
        ScanCase{"added beside: its own file there is judged, and passed over when current",
                 {With(Entry("FONTS.DLL", 300), ADD_BESIDE, 0, "VIEWER.EXE")},
                 {{"D:\\APP\\VIEWER.EXE", 50}, {"D:\\APP\\FONTS.DLL", 300, 30}},
                 {"D:\\APP"},
                 {},
                 0},
        ScanCase{"added beside: its own file without the companion is passed over",
                 {With(Entry("FONTS.DLL", 300), ADD_BESIDE, 0, "VIEWER.EXE")},
                 {{"D:\\APP\\FONTS.DLL", 10}},
                 {"D:\\APP"},
                 {},
                 0},
        ScanCase{"needs a companion that is missing: passed over",
                 {With(Entry("SPELL.DLL", 80), NEEDS_COMPANION, 0, "EDITOR.EXE")},
                 {{"D:\\APP\\SPELL.DLL", 20}},
                 {"D:\\APP"},
                 {},
                 0},
        ScanCase{"needs a companion that is there: judged by its own file, and where it is "
                 "found through the companion's name, by the companion",
                 {With(Entry("SPELL.DLL", 80), NEEDS_COMPANION, 0, "EDITOR.EXE")},
                 {{"D:\\APP\\SPELL.DLL", 20}, {"D:\\APP\\EDITOR.EXE", 50}},
                 {"D:\\APP"},
                 {"SPELL.DLL"},
                 60 + 30},
        ScanCase{"two entries of one name, each for its named directory",
                 {With(Entry("FONT.DAT", 70), 0, IN_NAMED_DIRECTORY, "SERIF"),
                  With(Entry("FONT.DAT", 90), 0, IN_NAMED_DIRECTORY, "SANS")},
                 {{"D:\\APP\\SERIF\\FONT.DAT", 10},
                  {"D:\\APP\\SANS\\FONT.DAT", 10},
                  {"D:\\APP\\FONT.DAT", 10}},
                 {"D:\\APP\\SERIF", "D:\\APP\\SANS", "D:\\APP"},
                 {"FONT.DAT", "FONT.DAT"},
                 60 + 80},
        ScanCase{"a named directory is the last component, without case",
                 {With(Entry("FONT.DAT", 70), 0, IN_NAMED_DIRECTORY, "SERIF"),
                  With(Entry("FONT.DAT", 90), 0, IN_NAMED_DIRECTORY, "SANS")},
                 {{"D:\\SERIF\\X\\FONT.DAT", 10}, {"D:\\APP\\sans\\FONT.DAT", 10}},
                 {"D:\\SERIF\\X", "D:\\APP\\sans"},
                 {"FONT.DAT"},
                 80},
        ScanCase{"the first-stage stamp check lets a file without a stamp through to the "
                 "description check, which an unreadable description fails",
                 {With(Entry("VIEW.DLL", 100), CHECK_DESCRIPTION, CHECK_STAMP, "VIEW")},
                 {{"D:\\APP\\VIEW.DLL", 10}},
                 {"D:\\APP"},
                 {},
                 0},
        ScanCase{"a file without a stamp passes the stamp check alone",
                 {With(Entry("VIEW.DLL", 100), 0, CHECK_STAMP)},
                 {{"D:\\APP\\VIEW.DLL", 10}},
                 {"D:\\APP"},
                 {"VIEW.DLL"},
                 90}),
    [](const ::testing::TestParamInfo<ScanCase>& info) {
        // GoogleTest allows just letters, digits and underscores in these names, so the sentence
        // in `what` cannot serve. The number is the row's place, so a row put in the middle
        // renames those after it.
        return "Case" + std::to_string(info.index);
    });

// The directories each entry's update will look in: from the first to the
// last where the scan found a file the update may touch, whether or not it
// needed updating (places in the target list from 1; 0 0 for none). A
// second scan starts afresh.
struct FoundCase {
    const char* what;
    FileEntryFields entry;
    std::vector<InstalledFile> files;
    // Places in the fixed list D:\A, D:\B, D:\C, both ends included. A directory between them need
    // not hold the file: the first row expects 1 to 3 with nothing in B.
    uint16_t first, last;
};

class FoundRules : public ScanTest, public ::testing::WithParamInterface<FoundCase> {};

void PrintTo(const FoundCase& c, std::ostream* out) {
    *out << c.what;
}

TEST_P(FoundRules, NotesTheDirectoriesTheUpdateLooksIn) {
    const FoundCase& c = GetParam();
    // The three directories are the same for all rows, so places 1, 2 and 3 can be written into
    // the table as plain numbers.
    PackageProduct* product = Prepare({c.entry}, c.files, {"D:\\A", "D:\\B", "D:\\C"});
    ASSERT_NE(product, nullptr);
    // The second scan meets the marks and places the first one left in the product and must come
    // to the same answer. The needs are not reset between the two, and this test does not look at
    // them.
    for (int scan = 0; scan < 2; ++scan) {
        ScanProductFiles(&inUse, need, product, SCAN_MARK);
        EXPECT_EQ(product->files->foundFirst, c.first) << "scan " << scan;
        EXPECT_EQ(product->files->foundLast, c.last) << "scan " << scan;
        const DirectoryNode* first = product->files->foundFirstDirectory;
        // Indexed by the place number, with slot 0 for an entry found nowhere. This ties the noted
        // directory pointer to foundFirst: place 2 must go with D:\B, and place 0 with a null
        // pointer.
        const char* const places[] = {nullptr, "D:\\A", "D:\\B", "D:\\C"};
        // EXPECT_STREQ accepts null pointers and takes two of them as equal, which the row without
        // a find relies on.
        EXPECT_STREQ(first ? first->path : nullptr, places[c.first]) << "scan " << scan;
    }
}

// A file can be found under a name other than the entry's. VGA.DLL with CHECK_ADAPTER is met as
// DISPLAY.DLL in A and under its own name in B, giving 1 to 2; OCEAN.RC with COLOUR_FILE is met as
// INI.RC in C, giving 3 to 3. In the first row the copy in C has the entry's size and minute and
// needs no update, yet it still moves the last place to 3.
INSTANTIATE_TEST_SUITE_P(
    Scan, FoundRules,
    ::testing::Values(FoundCase{"its own name, current or not",
                                kEditor,
                                {{"D:\\A\\EDITOR.EXE", 40}, {"D:\\C\\editor.exe", 100, 30}},
                                1,
                                3},
                      FoundCase{"in one directory", kEditor, {{"D:\\B\\EDITOR.EXE", 40}}, 2, 2},
                      FoundCase{"nowhere", kEditor, {{"D:\\B\\OTHER.EXE", 40}}, 0, 0},
                      FoundCase{"a display driver: its own name and the shared driver name",
                                With(Entry("VGA.DLL", 100), CHECK_ADAPTER, 0),
                                {{"D:\\A\\DISPLAY.DLL", 40}, {"D:\\B\\VGA.DLL", 40}},
                                1,
                                2},
                      FoundCase{"colour settings: the shared settings name",
                                With(Entry("OCEAN.RC", 100), COLOUR_FILE, 0),
                                {{"D:\\C\\INI.RC", 40}},
                                3,
                                3},
                      FoundCase{"added beside: where its companion is",
                                With(Entry("FONTS.DLL", 300), ADD_BESIDE, 0, "VIEWER.EXE"),
                                {{"D:\\B\\VIEWER.EXE", 50}},
                                2,
                                2}),
    [](const ::testing::TestParamInfo<FoundCase>& info) {
        return "Case" + std::to_string(info.index);
    });

// Two directories hold a MAIN.EXE of the same size and stamp, so nothing but the attribute can
// tell them apart. The entry's alternate name is the value it must carry.
TEST_F(ScanTest, TheNameAttributeDecidesWhichInstalledFileIsTheEntrys) {
    FileEntryFields entry = With(Entry("MAIN.EXE", 100), 0, CHECK_NAME_EA, "EDITOR.EXE");
    PackageProduct* product =
        Prepare({entry}, {{"D:\\EDIT\\MAIN.EXE", 10}, {"D:\\VIEW\\MAIN.EXE", 10}},
                {"D:\\EDIT", "D:\\VIEW"});
    ASSERT_NE(product, nullptr);
    // The length 11 is given explicitly so that the closing zero byte belongs to the value: ten
    // characters and the zero. Without it the string would end before the zero.
    m.ExtendedAttribute("D:\\EDIT\\MAIN.EXE", "KVT.FILENAME", std::string("EDITOR.EXE\0", 11));
    m.ExtendedAttribute("D:\\VIEW\\MAIN.EXE", "KVT.FILENAME", std::string("VIEWER.EXE\0", 11));
    // Had both copies been taken for the entry's, the need would be 180 and not 90, while the
    // marked names would look the same.
    ScanProductFiles(&inUse, need, product, SCAN_MARK);
    EXPECT_EQ(Marked(product), std::vector<std::string>{"MAIN.EXE"});
    EXPECT_EQ(need['D' - 'A'], 90); // only the editor's copy
}

// The file is held in the strictest way, with reading and writing denied to others, and the scan
// must still mark it and count its 100 - 40 = 60 bytes.
TEST_F(ScanTest, MarkModeTestsNoFileForUse) {
    PackageProduct* product = Prepare({kEditor}, {{"D:\\APP\\EDITOR.EXE", 40}}, {"D:\\APP"});
    ASSERT_NE(product, nullptr);
    qrx::FileHandle held = qrx::NO_HANDLE;
    uint16_t action = 0;
    // The handle stays open until the scan is over; closed earlier, it would leave nothing for the
    // scan to overlook.
    ASSERT_EQ(qrx::OpenFile("D:\\APP\\EDITOR.EXE", &held, &action, 0, 0, qrx::OPEN_IF_EXISTS,
                            qrx::ACCESS_READ | qrx::SHARE_DENY_READWRITE),
              0);
    EXPECT_FALSE(ScanProductFiles(&inUse, need, product, SCAN_MARK));
    EXPECT_EQ(inUse, nullptr);
    EXPECT_EQ(need['D' - 'A'], 60);
    (void)qrx::CloseFile(held);
}

// Two files in use on D, after a file to update on C: the scan stops at
// the first in use, keeps what it marked, and gives back the needs.
TEST_F(ScanTest, CheckModeStopsAtTheFirstFileInUseAndPutsTheNeedsBack) {
    // Each of the three files grows by 500 - 100 = 400 bytes, one on C and two on D, so a full
    // scan adds 400 and 800.
    PackageProduct* product = Prepare(
        {Entry("ALPHA.DLL", 500), Entry("BETA.DLL", 500), Entry("GAMMA.DLL", 500)},
        {{"C:\\APP\\ALPHA.DLL", 100}, {"D:\\APP\\BETA.DLL", 100}, {"D:\\APP\\GAMMA.DLL", 100}},
        {"C:\\APP", "D:\\APP"});
    ASSERT_NE(product, nullptr);
    std::vector<qrx::FileHandle> held;
    for (const char* path : {"D:\\APP\\BETA.DLL", "D:\\APP\\GAMMA.DLL"}) {
        qrx::FileHandle h = qrx::NO_HANDLE;
        uint16_t action = 0;
        ASSERT_EQ(qrx::OpenFile(path, &h, &action, 0, 0, qrx::OPEN_IF_EXISTS,
                                qrx::ACCESS_READ | qrx::SHARE_DENY_WRITE),
                  0);
        // Both handles are kept so that they can be released together before the second scan.
        held.push_back(h);
    }
    // Starting values other than zero show the difference between giving the needs back and
    // clearing them: after the stopped scan they must read 7 and 11 again, although ALPHA.DLL was
    // already marked for growth on C.
    need['C' - 'A'] = 7;
    need['D' - 'A'] = 11;

    // True means the scan stopped at a file in use.
    EXPECT_TRUE(ScanProductFiles(&inUse, need, product, SCAN_CHECK));
    ASSERT_NE(inUse, nullptr);
    EXPECT_STREQ(inUse->path, "D:\\APP\\BETA.DLL");
    // GAMMA.DLL is held as well, but the scan ended before noting it, so the list has a single
    // node.
    EXPECT_EQ(inUse->next, nullptr);
    // The file that stopped the scan keeps its mark too; GAMMA.DLL, not reached, has none.
    EXPECT_EQ(Marked(product), (std::vector<std::string>{"ALPHA.DLL", "BETA.DLL"}));
    EXPECT_EQ(need['C' - 'A'], 7);
    EXPECT_EQ(need['D' - 'A'], 11);

    // Free again: the whole product counts once.
    for (qrx::FileHandle h : held)
        (void)qrx::CloseFile(h);
    // The list of the stopped scan is handed in again as it is. Its pointer must be null
    // afterwards, so a scan does not carry over files noted by an earlier one.
    EXPECT_FALSE(ScanProductFiles(&inUse, need, product, SCAN_CHECK));
    EXPECT_EQ(inUse, nullptr);
    EXPECT_EQ(Marked(product), (std::vector<std::string>{"ALPHA.DLL", "BETA.DLL", "GAMMA.DLL"}));
    // ALPHA.DLL still had its mark from the stopped scan, and its 400 bytes are counted all the
    // same, once.
    EXPECT_EQ(need['C' - 'A'], 7 + 400);
    EXPECT_EQ(need['D' - 'A'], 11 + 800);
}

TEST_F(ScanTest, ADirectoryThatCannotBeListedIsPassedOver) {
    PackageProduct* product =
        Prepare({kEditor}, {{"D:\\APP\\EDITOR.EXE", 40}}, {"D:\\GONE", "D:\\APP"});
    ASSERT_NE(product, nullptr);
    // Prepare made this directory and put it first in the target list. Removing it on the host now
    // leaves a target that no longer exists, and the scan has to get past it to reach D:\APP.
    std::filesystem::remove_all(m.HostPath("D:\\GONE"));
    EXPECT_FALSE(ScanProductFiles(&inUse, need, product, SCAN_CHECK));
    EXPECT_EQ(Marked(product), std::vector<std::string>{"EDITOR.EXE"});
}

// --- The in-use test ------------------------------------------------------

struct InUseCase {
    const char* what;
    bool readOnly;
    // An int, so that -1 can stand beside the 16-bit open modes. It is cast back when the file is
    // opened.
    int heldAs; // -1 not held, else the open mode of another open
    bool inUse;
};

void PrintTo(const InUseCase& c, std::ostream* out) {
    *out << c.what;
}

class InUse : public ::testing::TestWithParam<InUseCase> {};

TEST_P(InUse, TellsWhetherAnotherOpenStandsInTheWay) {
    const InUseCase& c = GetParam();
    MachineFixture m;
    m.Drive('C').File("C:\\APP\\FILE.DAT", "content");
    // The archive bit is set as well, so that a test which restored the read-only bit alone would
    // be noticed.
    if (c.readOnly)
        m.Attributes("C:\\APP\\FILE.DAT", qrx::ATTR_READONLY | qrx::ATTR_ARCHIVE);
    m.Load();
    qrx::FileHandle held = qrx::NO_HANDLE;
    uint16_t action = 0;
    if (c.heldAs >= 0) {
        // The competing open is made by this same process; its share mode is what IsFileInUse has
        // to run into.
        ASSERT_EQ(qrx::OpenFile("C:\\APP\\FILE.DAT", &held, &action, 0, 0, qrx::OPEN_IF_EXISTS,
                                static_cast<uint16_t>(c.heldAs)),
                  0);
    }
    // Asked while the other handle is still open.
    EXPECT_EQ(IsFileInUse("C:\\APP\\FILE.DAT"), c.inUse);
    // The attributes are as they were, whatever the test did with them.
    uint16_t attributes = 0;
    ASSERT_EQ(qrx::QueryFileAttributes("C:\\APP\\FILE.DAT", &attributes), 0);
    EXPECT_EQ(attributes & qrx::ATTR_READONLY, c.readOnly ? qrx::ATTR_READONLY : 0);
    // The archive bit is compared just for the rows that set it above; for the others the test has
    // not fixed its starting state.
    if (c.readOnly) {
        EXPECT_EQ(attributes & qrx::ATTR_ARCHIVE, qrx::ATTR_ARCHIVE);
    }
    if (held != qrx::NO_HANDLE)
        (void)qrx::CloseFile(held);
}

// The answer turns on what the other open denies, not on what it does: one that writes but allows
// everything leaves the file free, while one that merely reads but denies writing makes it in use.
// The read-only rows expect the same answers as their writable counterparts.
INSTANTIATE_TEST_SUITE_P(
    Scan, InUse,
    ::testing::Values(InUseCase{"free", false, -1, false},
                      InUseCase{"read by another open that allows everything", false,
                                qrx::ACCESS_READ | qrx::SHARE_DENY_NONE, false},
                      InUseCase{"read by another open that denies writing", false,
                                qrx::ACCESS_READ | qrx::SHARE_DENY_WRITE, true},
                      InUseCase{"written by another open that allows everything", false,
                                qrx::ACCESS_READWRITE | qrx::SHARE_DENY_NONE, false},
                      InUseCase{"read by another open that denies everything", false,
                                qrx::ACCESS_READ | qrx::SHARE_DENY_READWRITE, true},
                      InUseCase{"read-only and free", true, -1, false},
                      InUseCase{"read-only, read by an open that allows everything", true,
                                qrx::ACCESS_READ | qrx::SHARE_DENY_NONE, false},
                      InUseCase{"read-only, read by an open that denies writing", true,
                                qrx::ACCESS_READ | qrx::SHARE_DENY_WRITE, true}));

// Covers a missing file in a folder that exists and a path whose folder is missing too. Both give
// a plain false.
TEST(InUseAbsent, AFileThatIsNotThereIsNotInUse) {
    MachineFixture m;
    m.Drive('C').Folder("C:\\APP");
    m.Load();
    EXPECT_FALSE(IsFileInUse("C:\\APP\\NONE.DAT"));
    EXPECT_FALSE(IsFileInUse("C:\\NOWHERE\\NONE.DAT"));
}

// --- Stamp distance ---------------------------------------------------------

struct DistanceCase {
    // Dates and times in the packed 16-bit FAT form. The distance is the first stamp minus the
    // other, so it is positive when the first is later.
    uint16_t date, time, otherDate, otherTime;
    int32_t distance;
};

void PrintTo(const DistanceCase& c, std::ostream* out) {
    *out << std::hex << c.date << ' ' << c.time << " - " << c.otherDate << ' ' << c.otherTime;
}

class Distance : public ::testing::TestWithParam<DistanceCase> {};

// The seconds are dropped before subtracting, not rounded: 10:31:00 against 10:30:58 counts as a
// whole minute, and 10:30:58 against 10:30:00 as nothing.
TEST_P(Distance, CountsHalfMinutesWithoutTheSeconds) {
    const DistanceCase& c = GetParam();
    EXPECT_EQ(FileTimeDistance(c.date, c.time, c.otherDate, c.otherTime), c.distance);
}

// A minute counts 30, so one unit is two seconds, the step in which a FAT time holds its seconds.
constexpr int32_t kMinute = 30;
constexpr int32_t kHour = 60 * kMinute;
constexpr int32_t kDay = 24 * kHour;
// A month counts 32 days and a year 13 months, more than the day and month numbers can reach. This
// keeps the order of stamps right without a calendar, but the distance is not elapsed time across
// a month or year end.
constexpr int32_t kMonth = 32 * kDay;
constexpr int32_t kYear = 13 * kMonth;

// Across midnight the parts add up to real time: -43200 + 41400 + 1770 = -30, one minute. Across
// New Year they do not: the same single minute comes out as 1425630, still positive. From 1980 to
// 2107 the 127 years alone make 2282342400, more than an int32_t holds, so the result is held at
// the limit on its side.
INSTANTIATE_TEST_SUITE_P(
    Scan, Distance,
    ::testing::Values(DistanceCase{FatDate(2021, 6, 14), FatTime(10, 30, 58), FatDate(2021, 6, 14),
                                   FatTime(10, 30, 0), 0},
                      DistanceCase{FatDate(2021, 6, 14), FatTime(10, 31, 0), FatDate(2021, 6, 14),
                                   FatTime(10, 30, 58), kMinute},
                      DistanceCase{FatDate(2021, 6, 14), FatTime(9, 30), FatDate(2021, 6, 14),
                                   FatTime(10, 30), -kHour},
                      DistanceCase{FatDate(2021, 6, 13), FatTime(23, 59), FatDate(2021, 6, 14),
                                   FatTime(0, 0), -kDay + 23 * kHour + 59 * kMinute},
                      DistanceCase{FatDate(2022, 1, 1), FatTime(0, 0), FatDate(2021, 12, 31),
                                   FatTime(23, 59),
                                   kYear - 11 * kMonth - 30 * kDay - 23 * kHour - 59 * kMinute},
                      // Beyond the 32-bit range the sign still tells which is later.
                      DistanceCase{FatDate(2107, 12, 31), FatTime(23, 59), FatDate(1980, 1, 1),
                                   FatTime(0, 0), std::numeric_limits<int32_t>::max()},
                      DistanceCase{FatDate(1980, 1, 1), FatTime(0, 0), FatDate(2107, 12, 31),
                                   FatTime(23, 59), std::numeric_limits<int32_t>::min()}));

} // namespace
