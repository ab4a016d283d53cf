// The per-file update over the run's directories: which installed file is
// the target of an entry, the date comparison, the protected-file
// questions, the version checks, and the two passes of the display driver
// and colour entries. The files are put in place by the real unpack tool.

#include "engine/UpdateFile.h"
#include "drives/DirectoryNode.h"
#include "drives/DirectoryWalk.h"
#include "engine/FileAttributes.h"
#include "tests/engine/ModuleFixtures.h"
#include "tests/engine/ReplaceTestSupport.h"
#include "tests/support/RecordsFromFields.h"
#include "tools/mkpkg/ProductFileWriter.h"
#include "tools/unpack/PackedWriter.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

using NameSet = std::set<std::string>;

// The entry's stamp, 10 May 2100, 12:30:20: later than the fixtures'
// files unless a test dates them otherwise.
constexpr uint16_t ENTRY_DATE = (2100 - 1980) << 9 | 5 << 5 | 10;
// Seconds are kept in two-second units, so 20 is stored as 10 and the whole value is 24576 + 960 +
// 10 = 25546.
constexpr uint16_t ENTRY_TIME = 12 << 11 | 30 << 5 | 20 / 2;

// A package entry with its fields set by name.
PackageFile Entry(const FileEntryFields& f) {
    // Value-initialised, so a field the test leaves out ends up zero or empty rather than holding
    // stack contents.
    PackageFile file{};
    SetRecordText(file.entry.name, sizeof file.entry.name, f.name);
    SetRecordText(file.entry.alternateName, sizeof file.entry.alternateName, f.alternateName);
    SetRecordText(file.entry.mediaName, sizeof file.entry.mediaName, f.mediaName);
    SetRecordText(file.entry.stamp, sizeof file.entry.stamp, f.stamp);
    file.entry.size = f.size;
    file.entry.date = f.date;
    file.entry.time = f.time;
    file.entry.diskette = f.diskette;
    file.entry.flagsA = f.flagsA;
    // TO_UPDATE is added here for every entry, so the flagsB a test gives holds just the flags
    // that test is about.
    file.entry.flagsB = f.flagsB | TO_UPDATE;
    return file;
}

// Builds a packed file in memory whose header carries the stored name and the fixed entry stamp.
// The stamp does not follow the date in a FileEntryFields, so a test that changes that date must
// change it here too.
std::vector<uint8_t> Packed(const std::string& storedName, const std::string& content) {
    PackedFileFields fields;
    fields.storedPath = storedName;
    fields.date = ENTRY_DATE;
    fields.time = ENTRY_TIME;
    return BuildPackedFile(fields, std::vector<uint8_t>(content.begin(), content.end()));
}

// Fixture shared by all the tests below. A test places installed and media files on the machine,
// calls Load and StartTool, lists the folders with Directories, then runs Update and reads back
// files, questions and log.
class UpdateFileTest : public ReplaceTest {
  protected:
    void TearDown() override {
        // The node list belongs to this fixture, so it is released here, before the base class
        // takes down its own state.
        FreeDirectoryNodes(&directories);
        ReplaceTest::TearDown();
    }
    // The media file of `entry` on Z, packed under the entry's name.
    void Media(const FileEntryFields& entry, const std::string& content) {
        // Two names are in play: the media name locates the packed file, while the entry's name is
        // stored inside it. For kApp, Z:\FIX\P\APP.PK holds APP.DLL.
        machine.File("Z:\\FIX\\P\\" + entry.mediaName, Packed(entry.name, content));
    }
    void Directories(std::initializer_list<const char*> paths) {
        // Drops the list of an earlier call, so a test that calls this twice updates just the
        // second set of folders.
        FreeDirectoryNodes(&directories);
        for (const char* path : paths)
            AppendDirectoryNode(path, &directories);
    }
    // Runs the update with the date comparison unless the test passes other options. The result is
    // 0 on success; the failing run in the last test gives 5.
    uint16_t Update(const PackageFile& file, uint16_t options = UPD_COMPARE_DATES) {
        return UpdateFile(&product, &file, "Z:\\FIX\\P", directories, 0, options);
    }
    // The dialog ids in the order they were asked, so a single comparison checks number, kind and
    // sequence.
    std::vector<uint16_t> QuestionIds() const {
        std::vector<uint16_t> ids;
        for (const NotedQuestion& q : questions)
            ids.push_back(q.dialogId);
        return ids;
    }
    bool Logged(const std::string& line) const {
        // The added line end anchors the match at the end of a log line but not at its start. A
        // longer line that merely contains the text further left is therefore not taken for it.
        return LogText().find(line + "\r\n") != std::string::npos;
    }

    DirectoryNode* directories = nullptr;
};

// The size of 7 equals the length of "1234567" and "new app", which is what the same-size cases
// rest on. Other tests copy this entry and change its names; their media contents may be longer
// than 7 without upsetting the update.
const FileEntryFields kApp = {
    .name = "APP.DLL", .mediaName = "APP.PK", .size = 7, .date = ENTRY_DATE, .time = ENTRY_TIME};

} // namespace

TEST_F(UpdateFileTest, TheDateComparisonDecidesWhetherTheInstalledFileIsReplaced) {
    struct Case {
        const char* folder;
        const char* installed;
        int hour, minute, second;
        int year;
        bool replaced;
    } cases[] = {
        {"C:\\SAME", "1234567", 12, 30, 58, 2100, false}, // same minute, same size
        {"C:\\SIZE", "12345", 12, 30, 58, 2100, true},    // same minute, other size
        {"C:\\OLDER", "1234567", 12, 29, 59, 2100, true},
        {"C:\\NEWOK", "1234567", 12, 31, 0, 2100, true}, // newer: the question says replace
        {"C:\\NEWNO", "1234567", 9, 0, 0, 2101, false},  // newer: the question says keep
    };
    for (const Case& c : cases) {
        std::string path = std::string(c.folder) + "\\APP.DLL";
        machine.File(path, c.installed).Modified(path, c.year, 5, 10, c.hour, c.minute, c.second);
    }
    Media(kApp, "new app");
    AnswerQuestions();
    Load(true);
    StartTool();
    dialogAnswers[ASK_NEWER_FILE] = {1, 0};
    Directories({"C:\\SAME", "C:\\SIZE", "C:\\MISSING", "C:\\OLDER", "C:\\NEWOK", "C:\\NEWNO"});

    PackageFile app = Entry(kApp);
    EXPECT_EQ(Update(app), 0);
    for (const Case& c : cases) {
        std::string path = std::string(c.folder) + "\\APP.DLL";
        EXPECT_EQ(Read(path), c.replaced ? "new app" : c.installed) << path;
    }
    EXPECT_TRUE(Logged("C:\\SAME\\APP.DLL \nis already up to date.  No update is necessary."));
    ASSERT_EQ(QuestionIds(), (std::vector<uint16_t>{ASK_NEWER_FILE, ASK_NEWER_FILE}));
    EXPECT_EQ(questions[0].file, "C:\\NEWOK\\APP.DLL");
    EXPECT_EQ(questions[1].file, "C:\\NEWNO\\APP.DLL");
    EXPECT_FALSE(Logged("Skipping C:\\NEWNO\\APP.DLL"));
    EXPECT_FALSE(Exists("C:\\MISSING\\APP.DLL"));
    EXPECT_TRUE(reports.empty());
}

// After a pre-service scan the update looks only from the first to the
// last directory the scan found the entry's files in: one outside them is
// never looked at, though it holds the file now.
TEST_F(UpdateFileTest, AfterAScanOnlyTheDirectoriesItFoundAreLookedAt) {
    for (const char* folder : {"C:\\A", "C:\\B", "C:\\C", "C:\\D"})
        machine.File(std::string(folder) + "\\APP.DLL", "old");
    Media(kApp, "new app");
    Load(true);
    StartTool();
    Directories({"C:\\A", "C:\\B", "C:\\C", "C:\\D"});

    // With the first directory's place alone the update walks to it; with
    // its node too (as the scan notes it) it starts there.
    for (bool node : {false, true}) {
        for (const char* folder : {"C:\\A", "C:\\B", "C:\\C", "C:\\D"})
            machine.File(std::string(folder) + "\\APP.DLL", "old");
        PackageFile app = Entry(kApp);
        app.foundFirst = 2;
        app.foundLast = 3;
        app.foundFirstDirectory = node ? directories->next : nullptr;
        EXPECT_EQ(Update(app), 0);
        EXPECT_EQ(Read("C:\\A\\APP.DLL"), "old") << node;
        EXPECT_EQ(Read("C:\\B\\APP.DLL"), "new app") << node;
        EXPECT_EQ(Read("C:\\C\\APP.DLL"), "new app") << node;
        EXPECT_EQ(Read("C:\\D\\APP.DLL"), "old") << node;
    }
    EXPECT_TRUE(reports.empty());
}

// Without the comparison (no option, or REPLACE_NEWER) every installed
// file is replaced unasked; a boot file on a QVFS drive is replaced even
// when newer, a boot file elsewhere is not exempt.
TEST_F(UpdateFileTest, NewerFilesReplacedWithoutTheQuestion) {
    machine.Drive('D', "fixed", "fs = \"FAT\""); // C is a QVFS drive
    for (const char* path : {"C:\\A\\APP.DLL", "C:\\B\\APP.DLL", "C:\\C\\APP.DLL"})
        machine.File(path, "1234567").Modified(path, 2100, 5, 10, 12, 30, 0);
    for (const char* path : {"C:\\A\\APP.DLL", "C:\\B\\APP.DLL"})
        machine.Modified(path, 2101, 1, 1);
    machine.File("D:\\QRX\\QRXLDR", "older").Modified("D:\\QRX\\QRXLDR", 2101, 1, 1);
    machine.File("C:\\QRX\\QRXLDR", "older").Modified("C:\\QRX\\QRXLDR", 2101, 1, 1);
    FileEntryFields loader = kApp;
    loader.name = "QRXLDR";
    loader.mediaName = "QRXLDR.PK";
    Media(kApp, "new app");
    Media(loader, "new loader");
    AnswerQuestions();
    Load(true);
    StartTool();
    dialogAnswers[ASK_NEWER_FILE] = {0};

    PackageFile app = Entry(kApp);
    Directories({"C:\\A"});
    EXPECT_EQ(Update(app, 0), 0);
    serviceState.flags |= REPLACE_NEWER;
    Directories({"C:\\B", "C:\\C"});
    EXPECT_EQ(Update(app), 0); // C: the same minute and size, still replaced
    serviceState.flags &= static_cast<uint16_t>(~REPLACE_NEWER);
    PackageFile boot = Entry(loader);
    Directories({"D:\\QRX", "C:\\QRX"});
    EXPECT_EQ(Update(boot), 0);

    EXPECT_EQ(Read("C:\\A\\APP.DLL"), "new app");
    EXPECT_EQ(Read("C:\\B\\APP.DLL"), "new app");
    EXPECT_EQ(Read("C:\\C\\APP.DLL"), "new app");
    EXPECT_EQ(Read("C:\\QRX\\QRXLDR"), "new loader");
    EXPECT_EQ(Read("D:\\QRX\\QRXLDR"), "older");
    ASSERT_EQ(QuestionIds(), (std::vector<uint16_t>{ASK_NEWER_FILE}));
    EXPECT_EQ(questions[0].file, "D:\\QRX\\QRXLDR");
}

TEST_F(UpdateFileTest, ProtectedFilesAreAskedForAndKeepTheirAttributes) {
    struct Case {
        const char* what;
        const char* name;
        uint16_t attributes;
        uint16_t flags;
        std::deque<uint16_t> protectedAnswers;
        std::deque<uint16_t> keepAnswers;
        std::vector<uint16_t> asked;
        bool replaced;
    } cases[] = {
        {"read-only with REPLACE_PROTECTED",
         "APP.DLL",
         qrx::ATTR_READONLY,
         REPLACE_PROTECTED,
         {},
         {},
         {},
         true},
        {"hidden, replace", "APP.DLL", qrx::ATTR_HIDDEN, 0, {1}, {}, {ASK_PROTECTED_FILE}, true},
        {"system, keep confirmed",
         "APP.DLL",
         qrx::ATTR_SYSTEM,
         0,
         {0},
         {1},
         {ASK_PROTECTED_FILE, ASK_KEEP_OLD_FILE},
         false},
        {"read-only, back to the question",
         "APP.DLL",
         qrx::ATTR_READONLY,
         0,
         {0, 1},
         {0},
         {ASK_PROTECTED_FILE, ASK_KEEP_OLD_FILE, ASK_PROTECTED_FILE},
         true},
        {"the loader's messages",
         "QRXLDR.MSG",
         qrx::ATTR_HIDDEN | qrx::ATTR_SYSTEM,
         0,
         {},
         {},
         {},
         true},
        {"a boot file", "QRXKRNL", qrx::ATTR_READONLY | qrx::ATTR_SYSTEM, 0, {}, {}, {}, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string path = "C:\\P" + std::to_string(n++) + "\\" + c.name;
        machine.File(path, "old").Attributes(path, c.attributes);
        FileEntryFields entry = kApp;
        entry.name = c.name;
        entry.mediaName = "M" + std::to_string(n) + ".PK";
        Media(entry, "new file");
    }
    AnswerQuestions();
    Load(true);
    StartTool();
    n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string folder = "C:\\P" + std::to_string(n++);
        std::string path = folder + "\\" + c.name;
        FileEntryFields fields = kApp;
        fields.name = c.name;
        fields.mediaName = "M" + std::to_string(n) + ".PK";
        PackageFile entry = Entry(fields);
        serviceState.flags = c.flags;
        questions.clear();
        dialogAnswers[ASK_PROTECTED_FILE] = c.protectedAnswers;
        dialogAnswers[ASK_KEEP_OLD_FILE] = c.keepAnswers;
        Directories({folder.c_str()});

        EXPECT_EQ(Update(entry), 0);
        EXPECT_EQ(Read(path), c.replaced ? "new file" : "old");
        EXPECT_EQ(Attributes(path) & 0x07, c.attributes);
        EXPECT_EQ(QuestionIds(), c.asked);
        for (const NotedQuestion& q : questions)
            EXPECT_EQ(q.file, path);
        EXPECT_EQ(Logged("Skipping " + path), !c.replaced);
    }
}

// The entry names the file to add; the folder is chosen by its companion,
// the file with the alternate name, which stays as it is.
TEST_F(UpdateFileTest, AnEntryAddedBesideItsCompanionIsFoundThroughTheAlternateName) {
    // With ADD_BESIDE the file looked for is BASE.SYS, while the file written is EXTRA.SYS.
    FileEntryFields extra = {.name = "EXTRA.SYS",
                             .mediaName = "EXTRA.PK",
                             .flagsA = ADD_BESIDE,
                             .flagsB = FIRMWARE_FILE,
                             .alternateName = "BASE.SYS",
                             .size = 9,
                             .date = ENTRY_DATE,
                             .time = ENTRY_TIME};
    // This folder also has a QUBEX.SYS that lists the companion; the update of a FIRMWARE_FILE
    // entry is expected to append the new name to it as a line of its own.
    machine.File("C:\\WITH\\BASE.SYS", "companion").File("C:\\WITH\\QUBEX.SYS", "BASE.SYS\r\n");
    machine.File("C:\\BOTH\\BASE.SYS", "companion").File("C:\\BOTH\\EXTRA.SYS", "old");
    machine.File("C:\\ALONE\\EXTRA.SYS", "old");
    machine.Folder("C:\\NONE");
    Media(extra, "new extra");
    Load(true);
    StartTool();
    Directories({"C:\\WITH", "C:\\BOTH", "C:\\ALONE", "C:\\NONE"});

    PackageFile entry = Entry(extra);
    EXPECT_EQ(Update(entry), 0);
    EXPECT_EQ(Read("C:\\WITH\\EXTRA.SYS"), "new extra");
    EXPECT_EQ(Read("C:\\WITH\\BASE.SYS"), "companion");
    EXPECT_EQ(Read("C:\\WITH\\QUBEX.SYS"), "BASE.SYS\r\nEXTRA.SYS\r\n");
    EXPECT_EQ(Read("C:\\BOTH\\EXTRA.SYS"), "new extra");
    EXPECT_EQ(Read("C:\\BOTH\\BASE.SYS"), "companion");
    // An installed copy of the entry's own file does not make a folder a target: without BASE.SYS
    // beside it, the old copy stays.
    EXPECT_EQ(Read("C:\\ALONE\\EXTRA.SYS"), "old");
    EXPECT_EQ(Names("C:\\NONE"), NameSet{});
    // The log must name the file written, not the companion that led to the folder.
    EXPECT_TRUE(Logged("Updating C:\\WITH\\EXTRA.SYS"));
    EXPECT_FALSE(Logged("Updating C:\\WITH\\BASE.SYS"));
}

// Two entries share DRV.SYS and differ in media file and alternate name. The alternate name is
// compared with the last part of the folder's path, ignoring case, so C:\X\one belongs to ONE
// while C:\ONE\SUB does not.
TEST_F(UpdateFileTest, EntriesOfOneNameGoEachToTheFoldersNamedByTheirAlternateNames) {
    FileEntryFields one = {.name = "DRV.SYS",
                           .mediaName = "DRV1.PK",
                           .flagsB = IN_NAMED_DIRECTORY,
                           .alternateName = "ONE",
                           .size = 7,
                           .date = ENTRY_DATE,
                           .time = ENTRY_TIME};
    FileEntryFields two = one;
    two.mediaName = "DRV2.PK";
    two.alternateName = "TWO";
    // The root path already ends in a backslash. Its character at index 3 is the terminator, so no
    // second separator is added; for C:\ONE that character is O and one is.
    for (const char* folder : {"C:\\ONE", "C:\\X\\one", "C:\\TWO", "C:\\ONE\\SUB", "C:\\"})
        machine.File(std::string(folder) + (folder[3] ? "\\" : "") + "DRV.SYS", "old");
    Media(one, "new one");
    Media(two, "new two");
    Load(true);
    StartTool();
    Directories({"C:\\ONE", "C:\\X\\one", "C:\\TWO", "C:\\ONE\\SUB", "C:\\"});

    PackageFile first = Entry(one), second = Entry(two);
    EXPECT_EQ(Update(first), 0);
    EXPECT_EQ(Update(second), 0);
    EXPECT_EQ(Read("C:\\ONE\\DRV.SYS"), "new one");
    EXPECT_EQ(Read("C:\\X\\one\\DRV.SYS"), "new one");
    EXPECT_EQ(Read("C:\\TWO\\DRV.SYS"), "new two");
    EXPECT_EQ(Read("C:\\ONE\\SUB\\DRV.SYS"), "old");
    // The root has no last folder name to compare, so neither entry may touch it.
    EXPECT_EQ(Read("C:\\DRV.SYS"), "old");
}

// A display driver entry serves "DISPLAY.DLL" where the installed driver
// is for its adapter, then its own name with the date comparison only;
// the colour entries do the same with "INI.RC". No temporary file stays.
TEST_F(UpdateFileTest, DisplayDriversAndColourSourcesReplaceTheSharedNameAndTheirOwn) {
    FileEntryFields driver = {.name = "DSPGARNT.DLL",
                              .mediaName = "GARNET.PK",
                              .flagsA = CHECK_ADAPTER,
                              .size = 10,
                              .date = ENTRY_DATE,
                              .time = ENTRY_TIME};
    FileEntryFields colours = {.name = "OCEAN.RC",
                               .mediaName = "OCEAN.PK",
                               .flagsA = COLOUR_FILE,
                               .size = 10,
                               .date = ENTRY_DATE,
                               .time = ENTRY_TIME};
    // The two modules differ in their description text; the one naming GARNET counts as a match
    // for this driver entry and the one naming SHALE does not.
    std::vector<uint8_t> garnet = ModuleDescribed("GARNET display driver");
    std::vector<uint8_t> shale = ModuleDescribed("SHALE display driver");
    machine.File("C:\\MATCH\\DISPLAY.DLL", garnet).File("C:\\MATCH\\DSPGARNT.DLL", "old own");
    machine.File("C:\\OTHER\\DISPLAY.DLL", shale).File("C:\\OTHER\\DSPGARNT.DLL", "old own");
    // Holds the shared name alone, to show that the pass for the entry's own name replaces an
    // existing file and does not add one.
    machine.File("C:\\ONLY\\DISPLAY.DLL", garnet);
    // Here the match lies in the text of INI.RC: the line naming Ocean fits OCEAN.RC, the one
    // naming Desert in the next folder does not.
    machine.File("C:\\INI\\INI.RC", "WX_Colors Display Ocean\r\n").File("C:\\INI\\OCEAN.RC", "x");
    machine.File("C:\\INI2\\INI.RC", "WX_Colors Display Desert\r\n");
    Media(driver, "new driver");
    Media(colours, "new colour");
    Load(true);
    StartTool();

    Directories({"C:\\MATCH", "C:\\OTHER", "C:\\ONLY"});
    PackageFile entry = Entry(driver);
    EXPECT_EQ(Update(entry), 0);
    EXPECT_EQ(Read("C:\\MATCH\\DISPLAY.DLL"), "new driver");
    EXPECT_EQ(Read("C:\\MATCH\\DSPGARNT.DLL"), "new driver");
    EXPECT_EQ(Names("C:\\MATCH"), (NameSet{"DISPLAY.DLL", "DSPGARNT.DLL"}));
    // The two passes are independent: the driver for another adapter stays under the shared name,
    // yet the entry's own file in the same folder is still replaced.
    EXPECT_EQ(Read("C:\\OTHER\\DISPLAY.DLL"), std::string(shale.begin(), shale.end()));
    EXPECT_EQ(Read("C:\\OTHER\\DSPGARNT.DLL"), "new driver");
    EXPECT_EQ(Read("C:\\ONLY\\DISPLAY.DLL"), "new driver");
    EXPECT_EQ(Names("C:\\ONLY"), NameSet{"DISPLAY.DLL"});

    Directories({"C:\\INI", "C:\\INI2"});
    PackageFile colour = Entry(colours);
    EXPECT_EQ(Update(colour), 0);
    EXPECT_EQ(Read("C:\\INI\\INI.RC"), "new colour");
    EXPECT_EQ(Read("C:\\INI\\OCEAN.RC"), "new colour");
    EXPECT_EQ(Names("C:\\INI"), (NameSet{"INI.RC", "OCEAN.RC"}));
    EXPECT_EQ(Read("C:\\INI2\\INI.RC"), "WX_Colors Display Desert\r\n");
    EXPECT_EQ(Names("C:\\INI2"), NameSet{"INI.RC"});
}

// The stamp check logs what it skips; the identity name read by its check
// is written back after the replacement, with the entry's date.
TEST_F(UpdateFileTest, VersionChecksChooseTheTargetsAndTheIdentityNameIsKept) {
    FileEntryFields stamped = {.name = "LIB.DLL",
                               .mediaName = "LIB.PK",
                               .flagsB = CHECK_STAMP,
                               .size = 7,
                               .date = ENTRY_DATE,
                               .time = ENTRY_TIME,
                               .stamp = "VEND:6.415"};
    // The attribute IDENTZ is accepted for the alternate name IDENTX although the last letters
    // differ, while OTHER is refused.
    FileEntryFields named = {.name = "ID.DLL",
                             .mediaName = "ID.PK",
                             .flagsB = CHECK_NAME_EA,
                             .alternateName = "IDENTX",
                             .size = 6,
                             .date = ENTRY_DATE,
                             .time = ENTRY_TIME};
    // The entry's stamp is 6.415, so the installed 6.414 is replaced and the 6.416 in the next
    // folder is skipped.
    machine.File("C:\\OLD\\LIB.DLL", ModuleDescribed("@#VEND:6.414#@ library"));
    machine.File("C:\\NEW\\LIB.DLL", ModuleDescribed("@#VEND:6.416#@ library"));
    // The explicit length of 7 keeps the terminating zero in the attribute value; built from the
    // bare literal, the string would stop at 6.
    machine.File("C:\\MINE\\ID.DLL", "old")
        .ExtendedAttribute("C:\\MINE\\ID.DLL", NAME_ATTRIBUTE, std::string("IDENTZ\0", 7));
    machine.File("C:\\THEIRS\\ID.DLL", "old")
        .ExtendedAttribute("C:\\THEIRS\\ID.DLL", NAME_ATTRIBUTE, std::string("OTHER\0", 6));
    Media(stamped, "new lib");
    Media(named, "new id");
    Load(true);
    StartTool();

    Directories({"C:\\OLD", "C:\\NEW"});
    PackageFile lib = Entry(stamped);
    EXPECT_EQ(Update(lib), 0);
    EXPECT_EQ(Read("C:\\OLD\\LIB.DLL"), "new lib");
    EXPECT_NE(Read("C:\\NEW\\LIB.DLL"), "new lib");
    EXPECT_TRUE(Logged("Skipping C:\\NEW\\LIB.DLL"));

    Directories({"C:\\MINE", "C:\\THEIRS"});
    PackageFile id = Entry(named);
    EXPECT_EQ(Update(id), 0);
    EXPECT_EQ(Read("C:\\MINE\\ID.DLL"), "new id");
    char* value = nullptr;
    // The length counts the terminator: six letters and the zero make 7. The value comes back in a
    // pool block that the caller has to release, hence the PoolFree below.
    EXPECT_EQ(ReadExtendedAttribute(&value, "C:\\MINE\\ID.DLL", NAME_ATTRIBUTE), 7);
    EXPECT_STREQ(value, "IDENTZ");
    PoolFree(value);
    qrx::FileStatus status{};
    ASSERT_EQ(qrx::QueryPathInfo("C:\\MINE\\ID.DLL", &status), 0);
    // Checked after the attribute is back in place, so restoring the name must not leave the file
    // with the time of that write.
    EXPECT_EQ(status.lastWriteDate, ENTRY_DATE);
    EXPECT_EQ(status.lastWriteTime, ENTRY_TIME);
    EXPECT_EQ(Read("C:\\THEIRS\\ID.DLL"), "old");
}

// Of the checks an entry names only the first in their order decides: the
// description before the identity name.
TEST_F(UpdateFileTest, OnlyTheFirstCheckTheEntryNamesDecides) {
    FileEntryFields both = {.name = "ID.DLL",
                            .mediaName = "ID.PK",
                            .flagsA = CHECK_DESCRIPTION,
                            .flagsB = CHECK_NAME_EA,
                            .alternateName = "IDENTX",
                            .size = 6,
                            .date = ENTRY_DATE,
                            .time = ENTRY_TIME};
    machine.File("C:\\DESC\\ID.DLL", ModuleDescribed("IDENT library"))
        .ExtendedAttribute("C:\\DESC\\ID.DLL", NAME_ATTRIBUTE, std::string("OTHER\0", 6));
    machine.File("C:\\NAMED\\ID.DLL", ModuleDescribed("OTHER library"))
        .ExtendedAttribute("C:\\NAMED\\ID.DLL", NAME_ATTRIBUTE, std::string("IDENTZ\0", 7));
    Media(both, "new id");
    Load(true);
    StartTool();

    Directories({"C:\\DESC", "C:\\NAMED"});
    PackageFile id = Entry(both);
    EXPECT_EQ(Update(id), 0);
    EXPECT_EQ(Read("C:\\DESC\\ID.DLL"), "new id");
    EXPECT_NE(Read("C:\\NAMED\\ID.DLL"), "new id");
}

// A failed replacement ends the update at once: no further directory.
TEST_F(UpdateFileTest, AFailureEndsTheUpdateAtOnce) {
    machine.File("C:\\A\\APP.DLL", "old a").File("C:\\B\\APP.DLL", "old b");
    // The tool's reply is scripted here instead of unpacking anything; the number in its message
    // UNP0005 is the 5 that Update returns.
    PlanTool({{"", "", "UNP0005: Access is denied."}});
    Load(false);
    StartTool();
    Directories({"C:\\A", "C:\\B"});
    PackageFile app = Entry(kApp);
    EXPECT_EQ(Update(app, UPD_COMPARE_DATES | UPD_STEP_PROGRESS), 5);
    // One request, for the first folder, proves that the tool was not called again for C:\B. It
    // consists of the media file and the target folder, without the installed file's name.
    EXPECT_EQ(ToolRequests(), std::vector<std::string>{"Z:\\FIX\\P\\APP.PK C:\\A"});
    EXPECT_EQ(Read("C:\\B\\APP.DLL"), "old b");
}
