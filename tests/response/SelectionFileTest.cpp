/*
 * Checks the text that WriteSelectionFile makes from a list of products and a list of directories,
 * byte for byte on the fixture's drive, and that ReadResponseFile takes it back. Selection builds
 * the two linked lists, while the log path, package name, level, medium and boot drive reach the
 * writer through the global serviceState. A round trip therefore fills the state, writes, compares
 * the file and only then calls ReadBack, which wipes the state so that the values checked last
 * come from the file. The later tests cover an older file in the way, a text larger than the
 * buffer, a full disk and a drive that cannot be written.
 */
#include "response/SelectionFile.h"

#include "ResponseTestSupport.h"
#include "drives/DirectoryNode.h"
#include "log/Log.h"
#include "products/PackageProduct.h"
#include "products/ProductRecord.h"
#include "response/ResponseFile.h"
#include "tests/support/FileSizeLimit.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <filesystem>
#include <sstream>

namespace {

// Products and directories as the search phase leaves them, linked in the
// order added.
class Selection {
  public:
    // Adds one product with its own package product. The level strings must supply at least
    // LEVEL_WIDTH bytes, because the copies below take that many without looking for an end.
    Selection& Product(const std::string& path, bool selected, const char* title = "Product",
                       const char* current = "XR00000_", const char* next = "XR01234_") {
        paths_.push_back(path);
        ProductRecord& p = products_.emplace_back();
        // Zeroing leaves next null, which ends the list here until another product is added.
        std::memset(&p, 0, sizeof p);
        p.path = paths_.back().data();
        p.selected = selected;
        // A title shorter than the field is ended by the zeros already there; a longer one is cut
        // to the field and then has no terminator.
        std::memcpy(p.levelData.title, title,
                    std::min(std::strlen(title), sizeof p.levelData.title));
        std::memcpy(p.levelData.currentLevel, current, LEVEL_WIDTH);
        PackageProduct& package = packages_.emplace_back();
        std::memset(&package, 0, sizeof package);
        // The level a product is updated to is the current level of its package product, not a
        // field of the product itself. The log line "from level XR00000_ to level XR01234_" takes
        // one from each.
        std::memcpy(package.levelData.currentLevel, next, LEVEL_WIDTH);
        p.packageProduct = &package;
        // The new record is already in the deque, so its predecessor is at size minus 2; the first
        // record has none.
        if (products_.size() > 1)
            products_[products_.size() - 2].next = &p;
        return *this;
    }
    Selection& Directory(const std::string& path, bool selected) {
        paths_.push_back(path);
        DirectoryNode& d = directories_.emplace_back();
        std::memset(&d, 0, sizeof d);
        d.path = paths_.back().data();
        d.selected = selected;
        if (directories_.size() > 1)
            directories_[directories_.size() - 2].next = &d;
        return *this;
    }
    // An empty list is passed as null, so a selection may have products only or directories only.
    ProductRecord* Products() { return products_.empty() ? nullptr : &products_.front(); }
    DirectoryNode* Directories() { return directories_.empty() ? nullptr : &directories_.front(); }
    uint16_t Write() { return WriteSelectionFile(Directories(), Products()); }

  private:
    // Records point at each other and into these strings by raw pointer. A deque keeps its
    // elements in place when it grows at the end; a vector would move them and leave the path,
    // next and packageProduct pointers dangling. The pointers also mean that a Selection has to
    // live until Write returns, which a temporary in a single expression does.
    std::deque<std::string> paths_;
    std::deque<ProductRecord> products_;
    std::deque<PackageProduct> packages_;
    std::deque<DirectoryNode> directories_;
};

class SelectionFileTest : public ResponseTest {
  protected:
    // The base class resets serviceState, so it has to run before the identity is filled in. The
    // level is copied as 8 bytes with no terminator, and media type 1 is the one written as "525".
    void SetUp() override {
        ResponseTest::SetUp();
        ResetLogState();
        std::strcpy(serviceState.bootDrive, "C:");
        std::strcpy(serviceState.logPath, "C:\\TENDRAK.LOG");
        std::strcpy(serviceState.packageLabel.name, "Restavo Service");
        std::memcpy(serviceState.packageLabel.level, "XR01234_", 8);
        serviceState.mediaType = 1;
    }
    void TearDown() override {
        ResetLogState();
        ResponseTest::TearDown();
    }

    // Opened as binary so that line ends compare as stored. A file that does not exist comes out
    // as an empty string, so tests for absence ask the file system instead.
    std::string HostFile(const char* path) const {
        std::ifstream in(machine.HostPath(path), std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

    // A run with nothing captured yet, booted from C, with this identity.
    void FreshRun(const char* logPath, const std::string& name, const char* level,
                  uint16_t mediaType) {
        ResetServiceState();
        CapturedReports().clear();
        std::strcpy(serviceState.bootDrive, "C:");
        std::strcpy(serviceState.logPath, logPath);
        std::strcpy(serviceState.packageLabel.name, name.c_str());
        // Copies exactly 8 bytes, so the caller passes a full field, padded with zeros where the
        // level is short or missing.
        std::memcpy(serviceState.packageLabel.level, level, 8);
        serviceState.mediaType = mediaType;
    }

    // Reads the file back into a state that holds nothing of the run.
    void ReadBack() {
        ResetServiceState();
        // Set after the reset, and fixed to drive C: a test that boots from another drive cannot
        // use this helper as it is.
        std::strcpy(serviceState.responsePath, "C:\\KVT$_SEL.000");
        EXPECT_EQ(ReadResponseFile(), 0);
        // CaptureReport stores a fatal report and returns where the process would otherwise end,
        // so each stored one is turned into a test failure with its text.
        for (const CapturedReport& report : CapturedReports())
            ADD_FAILURE() << report.text;
    }
};

// Selected products follow :DIRLIST on the same line, two blanks before each, and selected
// directories get a line each. The two unselected entries, D:\APP and C:\QRX\DLL, must show up
// neither in the file nor in the log, though they stay linked in the middle of their lists.
TEST_F(SelectionFileTest, WritesTheSelectionByteForByteAndLogsIt) {
    Load();
    ASSERT_EQ(OpenLog(), 0);
    Selection s;
    s.Product("C:\\QRX\\INSTALL\\SYSLEVEL.QRX", true, "Base System", "XR00000_", "XR01234_")
        .Product("D:\\APP\\SYSLEVEL.APP", false, "Unselected")
        .Product("D:\\NET\\SYSLEVEL.NET", true, "Network", "NT02000_", "NT02010_")
        .Directory("C:\\QRX", true)
        .Directory("C:\\QRX\\DLL", false)
        .Directory("D:\\NET", true);
    EXPECT_EQ(s.Write(), 0);
    // The log is closed before its text is compared, so nothing can still be waiting to be
    // written.
    CloseLog();

    EXPECT_STREQ(serviceState.responsePath, "C:\\KVT$_SEL.000");
    EXPECT_EQ(HostFile("C:\\KVT$_SEL.000"), ":SERVICE\r\n"
                                            ":LOGFILE C:\\TENDRAK.LOG\r\n"
                                            ":NAME \"Restavo Service\"\r\n"
                                            ":LEVEL \"XR01234_\"\r\n"
                                            ":MEDIATYPE \"525\"\r\n"
                                            ":DIRLIST  C:\\QRX\\INSTALL\\SYSLEVEL.QRX  "
                                            "D:\\NET\\SYSLEVEL.NET\r\n"
                                            "C:\\QRX\r\n"
                                            "D:\\NET\r\n"
                                            ":ENDDIRLIST\r\n");
    EXPECT_EQ(HostFile("C:\\TENDRAK.LOG"),
              "Product Base System (C:\\QRX\\INSTALL\\SYSLEVEL.QRX) will be updated from level "
              "XR00000_ to level XR01234_.\r\n"
              "Product Network (D:\\NET\\SYSLEVEL.NET) will be updated from level NT02000_ to "
              "level NT02010_.\r\n"
              "The following directories will be updated:\r\n"
              "C:\\QRX\r\n"
              "D:\\NET\r\n"
              "Writing selections to response file C:\\KVT$_SEL.000.\r\n");

    ReadBack();
    EXPECT_STREQ(serviceState.logPath, "C:\\TENDRAK.LOG");
    EXPECT_STREQ(serviceState.packageLabel.name, "Restavo Service");
    EXPECT_EQ(std::string(serviceState.packageLabel.level, 8), "XR01234_");
    EXPECT_EQ(serviceState.mediaType, 1);
    EXPECT_EQ(serviceState.flags, 0);
}

// How the identity lines come out for values that need care, and that each
// reads back to what was written.
TEST_F(SelectionFileTest, IdentityLinesReadBack) {
    struct Case {
        const char* logPath;
        const char* level; // 8 bytes
        // Media type 1 is written as "525", while 0 and 2 both become "35", which reads back as 2.
        // A 0 therefore does not survive the round trip, and mediaRead holds what is expected
        // instead.
        uint16_t mediaType;
        std::string lines; // lines 2 to 5
        std::string levelRead;
        uint16_t mediaRead;
    } cases[] = {
        {"C:\\TENDRAK.LOG", "XR01234_", 0,
         ":LOGFILE C:\\TENDRAK.LOG\r\n:NAME \"Restavo Service\"\r\n:LEVEL \"XR01234_\"\r\n"
         ":MEDIATYPE \"35\"\r\n",
         "XR01234_", 2},
        {"C:\\TENDRAK.LOG", "XR01234_", 2,
         ":LOGFILE C:\\TENDRAK.LOG\r\n:NAME \"Restavo Service\"\r\n:LEVEL \"XR01234_\"\r\n"
         ":MEDIATYPE \"35\"\r\n",
         "XR01234_", 2},
        // No level, or a short one: the line is left out and the level
        // reads back empty rather than failing the restart.
        {"C:\\TENDRAK.LOG", "\0\0\0\0\0\0\0\0", 1,
         ":LOGFILE C:\\TENDRAK.LOG\r\n:NAME \"Restavo Service\"\r\n:MEDIATYPE \"525\"\r\n", "", 1},
        {"C:\\TENDRAK.LOG", "XR01\0\0\0\0", 1,
         ":LOGFILE C:\\TENDRAK.LOG\r\n:NAME \"Restavo Service\"\r\n:MEDIATYPE \"525\"\r\n", "", 1},
        // A log path with a blank is quoted so that it stays one token.
        {"C:\\MY LOGS\\TENDRAK.LOG", "XR01234_", 1,
         ":LOGFILE \"C:\\MY LOGS\\TENDRAK.LOG\"\r\n:NAME \"Restavo Service\"\r\n"
         ":LEVEL \"XR01234_\"\r\n:MEDIATYPE \"525\"\r\n",
         "XR01234_", 1},
        // An empty one (a response file's :LOGFILE "") too: bare, the line
        // would have no path and the restart would stop on it.
        {"", "XR01234_", 1,
         ":LOGFILE \"\"\r\n:NAME \"Restavo Service\"\r\n:LEVEL \"XR01234_\"\r\n"
         ":MEDIATYPE \"525\"\r\n",
         "XR01234_", 1},
    };
    Load();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        FreshRun(c.logPath, "Restavo Service", c.level, c.mediaType);
        ASSERT_EQ(Selection().Product("C:\\A\\SYSLEVEL.A", true).Write(), 0);
        EXPECT_EQ(HostFile("C:\\KVT$_SEL.000"),
                  ":SERVICE\r\n" + c.lines + ":DIRLIST  C:\\A\\SYSLEVEL.A\r\n:ENDDIRLIST\r\n");
        ReadBack();
        EXPECT_STREQ(serviceState.logPath, c.logPath);
        // A full level takes all 8 bytes and has no terminator, so the length is bounded by
        // strnlen; an empty one gives length 0.
        EXPECT_EQ(std::string(serviceState.packageLabel.level,
                              strnlen(serviceState.packageLabel.level, 8)),
                  c.levelRead);
        EXPECT_EQ(serviceState.mediaType, c.mediaRead);
    }
}

// A package name or level from a label file may hold bytes that a quoted
// text cannot carry; written as they stand they would end the text, the
// line or the file, and the restart would stop on the selection file.
TEST_F(SelectionFileTest, NamesAndLevelsReadBackWhateverTheyHold) {
    // A name loses just the bytes that cannot stand in quotes, here the quote, CR, LF and 0x1A,
    // and keeps the rest. A level that holds such a byte is left out as a whole, like a short one,
    // and reads back empty.
    struct Case {
        std::string name;
        std::string level; // 8 bytes
        std::string lines; // the :NAME and :LEVEL lines
        std::string nameRead;
        std::string levelRead;
    } cases[] = {
        {"Fix \"A\" Pack", "XR01234_", ":NAME \"Fix A Pack\"\r\n:LEVEL \"XR01234_\"\r\n",
         "Fix A Pack", "XR01234_"},
        {"Two\r\nLines\x1A", "XR01234_", ":NAME \"TwoLines\"\r\n:LEVEL \"XR01234_\"\r\n",
         "TwoLines", "XR01234_"},
        {"Pack", "XR\"1234_", ":NAME \"Pack\"\r\n", "Pack", ""},
        {"Pack", "XR\n1234_", ":NAME \"Pack\"\r\n", "Pack", ""},
        {"", "XR01234_", ":NAME \"\"\r\n:LEVEL \"XR01234_\"\r\n", "", "XR01234_"},
    };
    Load();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        FreshRun("C:\\TENDRAK.LOG", c.name, c.level.data(), 0);
        ASSERT_EQ(Selection().Directory("C:\\X", true).Write(), 0);
        EXPECT_EQ(HostFile("C:\\KVT$_SEL.000"), ":SERVICE\r\n:LOGFILE C:\\TENDRAK.LOG\r\n" +
                                                    c.lines +
                                                    ":MEDIATYPE \"35\"\r\n:DIRLIST\r\nC:\\X\r\n"
                                                    ":ENDDIRLIST\r\n");
        ReadBack();
        EXPECT_EQ(serviceState.packageLabel.name, c.nameRead);
        EXPECT_EQ(std::string(serviceState.packageLabel.level,
                              strnlen(serviceState.packageLabel.level, 8)),
                  c.levelRead);
    }
}

TEST_F(SelectionFileTest, OldFileIsReplacedCompletely) {
    machine.Boot('D');
    // The old file is far longer than the new text, so one that was overwritten without being cut
    // would still end in # characters.
    machine.File("D:\\KVT$_SEL.000", std::string(20000, '#'));
    Load();
    // The selection file follows serviceState.bootDrive, while the log path set by the fixture
    // stays on C.
    std::strcpy(serviceState.bootDrive, "D:");
    ASSERT_EQ(Selection().Directory("D:\\X", true).Write(), 0);
    EXPECT_STREQ(serviceState.responsePath, "D:\\KVT$_SEL.000");
    EXPECT_EQ(HostFile("D:\\KVT$_SEL.000"), ":SERVICE\r\n"
                                            ":LOGFILE C:\\TENDRAK.LOG\r\n"
                                            ":NAME \"Restavo Service\"\r\n"
                                            ":LEVEL \"XR01234_\"\r\n"
                                            ":MEDIATYPE \"525\"\r\n"
                                            ":DIRLIST\r\n"
                                            "D:\\X\r\n"
                                            ":ENDDIRLIST\r\n");
}

// More than one buffer's worth: written whole, nothing lost or repeated.
TEST_F(SelectionFileTest, LargeSelectionIsWrittenWhole) {
    Load();
    Selection s;
    std::string expectedDirectories;
    // Each directory line has 206 bytes plus the digits of its number, about 25000 for all 120.
    // The 30 products add 4760 bytes to the single :DIRLIST line.
    for (int i = 0; i < 120; ++i) {
        std::string path = "C:\\" + std::string(200, 'd') + "\\" + std::to_string(i);
        s.Directory(path, true);
        expectedDirectories += path + "\r\n";
    }
    std::string products;
    for (int i = 0; i < 30; ++i) {
        std::string path = "C:\\P" + std::to_string(i) + "\\" + std::string(150, 'p');
        s.Product(path, true);
        products += "  " + path;
    }
    ASSERT_EQ(s.Write(), 0);
    std::string bytes = HostFile("C:\\KVT$_SEL.000");
    // Guards the test itself: if the buffer grew past half of this text of nearly 30000 bytes, the
    // case would no longer cross several buffers and the numbers above would have to rise.
    EXPECT_GT(bytes.size(), 2u * SELECTION_BUFFER_SIZE);
    // Compared inside EXPECT_TRUE so that a mismatch does not print both long texts.
    EXPECT_TRUE(bytes == ":SERVICE\r\n:LOGFILE C:\\TENDRAK.LOG\r\n:NAME \"Restavo Service\"\r\n"
                         ":LEVEL \"XR01234_\"\r\n:MEDIATYPE \"525\"\r\n:DIRLIST" +
                             products + "\r\n" + expectedDirectories + ":ENDDIRLIST\r\n");
    // The product line is longer than a response line may be; the file
    // still reads back.
    ReadBack();
    EXPECT_STREQ(serviceState.packageLabel.name, "Restavo Service");
}

// A write that a full disk cuts short answers 112 and leaves no selection
// file, new or old, that a restart would read half.
TEST_F(SelectionFileTest, AFailedWriteLeavesNoSelectionFile) {
    // The whole text has 126 bytes, so either limit cuts it. At 40 bytes it would stop right after
    // ":NAME" on the third line. An older file is gone afterwards as well, so a restart cannot
    // take up an outdated selection.
    struct Case {
        const char* what;
        const char* old; // null: none
        size_t limit;
    } cases[] = {
        {"new file, part of the text stored", nullptr, 40},
        {"old file, part of the text stored", "an older selection", 40},
        {"old file, nothing stored", "an older selection", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a machine of its own, as the file left or removed by one case must not
        // decide the next.
        MachineFixture m;
        m.Drive('C');
        if (c.old)
            m.File("C:\\KVT$_SEL.000", c.old);
        m.Load();
        uint16_t rc = 0;
        {
            // The limit holds only inside this block, so that it is lifted again before the checks
            // run.
            FileSizeLimit limit(c.limit);
            rc = Selection().Directory("C:\\X", true).Write();
        }
        EXPECT_EQ(rc, qrx::RC_DISK_FULL);
        EXPECT_STREQ(serviceState.responsePath, "C:\\KVT$_SEL.000");
        EXPECT_FALSE(std::filesystem::exists(m.HostPath("C:\\KVT$_SEL.000")));
    }
}

// The path is stored before the file is created, so after a failure responsePath already names the
// file that could not be made. Any nonzero result is accepted.
TEST_F(SelectionFileTest, CreateFailureIsAnsweredAfterThePathIsSet) {
    Load();
    std::strcpy(serviceState.bootDrive, "Q:");
    EXPECT_NE(Selection().Directory("C:\\X", true).Write(), 0);
    EXPECT_STREQ(serviceState.responsePath, "Q:\\KVT$_SEL.000");
}

} // namespace
