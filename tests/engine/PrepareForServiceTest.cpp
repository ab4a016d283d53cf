// The checks before a run: the operating system's product first and the
// restart it forces, the Retry and Reboot question for other products'
// files in use, the room reserved for the level files and the log, and
// the shortage report that waits for room.

#include "engine/PrepareForService.h"
#include "base/PersonPort.h"
#include "base/ServiceState.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Machine.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/engine/ServicePackage.h"
#include "tests/engine/ServiceRunFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr uint16_t ANSWER_EXIT = 15;

// Lays out a package on Z and an installed product for each package product, runs the preparation
// on them and checks its answer, dialogs, reports and marks. The fixture owns the three lists and
// the open handles, so a test that fails halfway still gives them back in TearDown.
class PrepareTest : public ServiceRunTest {
  protected:
    // Handles go first and the base fixture's own TearDown last. The products are released before
    // the packages they are paired with, and each next pointer is read before its record is
    // released.
    void TearDown() override {
        for (qrx::FileHandle h : held)
            (void)qrx::CloseFile(h);
        while (products) {
            ProductRecord* next = products->next;
            ReleaseProductRecord(products);
            products = next;
        }
        FreeDirectoryNodes(&targets);
        ReleasePackage(&packages);
        ServiceRunTest::TearDown();
    }

    // Reads the package on Z, gives every product the target directories
    // and an installed product on C paired with it.
    void Prepare(const std::vector<PackageSpec>& specs,
                 const std::vector<std::string>& directories) {
        LayOutPackage(&machine, "Z:\\PKG", specs);
        Load();
        packages = ReadPackage("Z:\\PKG");
        for (const std::string& d : directories)
            AppendDirectoryNode(d.c_str(), &targets);
        // Points at the link to fill next, first the head and then the last record's next, so the
        // installed products stand in the same order as the package's. The first gets
        // C:\P1\SYSLEVEL.P, the second C:\P2\SYSLEVEL.P.
        ProductRecord** last = &products;
        int n = 0;
        for (PackageProduct* p = packages; p; p = p->next) {
            // All package products share this one list; its nodes belong to the fixture, which
            // frees them once.
            p->targetDirectories = targets;
            std::string path = "C:\\P" + std::to_string(++n) + "\\SYSLEVEL.P";
            *last = NewInstalled(path.c_str(), p);
            last = &(*last)->next;
        }
    }
    // Keeps a file in use by an open handle that denies writing to others. OPEN_IF_EXISTS makes a
    // mistyped path fail here instead of creating a file. A failed ASSERT only leaves this helper,
    // not the test that called it.
    void Hold(const char* path) {
        qrx::FileHandle h = qrx::NO_HANDLE;
        uint16_t action = 0;
        ASSERT_EQ(qrx::OpenFile(path, &h, &action, 0, 0, qrx::OPEN_IF_EXISTS,
                                qrx::ACCESS_READ | qrx::SHARE_DENY_WRITE),
                  0)
            << path;
        held.push_back(h);
    }
    // The person closes the programs that held the files.
    void ReleaseAll() {
        for (qrx::FileHandle h : held)
            (void)qrx::CloseFile(h);
        // Emptied so that TearDown does not close the same handles a second time.
        held.clear();
    }
    // Runs the preparation itself, on what the other overload set up. It returns 1 when a restart
    // is needed and 0 when service can go on; 0xFFFF matches neither, so a worker that never
    // stored its answer fails the test.
    uint16_t Prepare() {
        uint16_t restart = 0xFFFF;
        RunWorker([&] { restart = PrepareForService(products, packages); });
        return restart;
    }

    PackageProduct* packages = nullptr;
    ProductRecord* products = nullptr;
    DirectoryNode* targets = nullptr;
    std::vector<qrx::FileHandle> held;
};

// Three products with one file each, of which only the first carries the operating system's id.
// The entry sizes 500, 300 and 200 differ from the few bytes LayOutInstalled writes, so every file
// is due for replacement.
std::vector<PackageSpec> SystemAndTools() {
    return {{"QRX",
             PackageLevel("Quarix Base Operating System", SYSTEM_ID_OS),
             {Entry("KERNEL.SYS", 500)}},
            {"TOOLS", PackageLevel("Tools"), {Entry("TOOL.EXE", 300)}},
            {"EDIT", PackageLevel("Editor"), {Entry("EDIT.EXE", 200)}}};
}

void LayOutInstalled(MachineFixture* m) {
    m->Drive('C').Drive('D').Drive('Z');
    m->File("D:\\QRX\\KERNEL.SYS", "old kernel");
    m->File("D:\\QRX\\TOOL.EXE", "old tool");
    m->File("D:\\QRX\\EDIT.EXE", "old editor");
}

// The held tool would raise a question if the other products were still examined; the empty dialog
// list shows that the system's file settles the restart before that.
TEST_F(PrepareTest, ASystemFileInUseForcesTheRestartWithoutAQuestion) {
    LayOutInstalled(&machine);
    Prepare(SystemAndTools(), {"D:\\QRX"});
    Hold("D:\\QRX\\KERNEL.SYS");
    Hold("D:\\QRX\\TOOL.EXE"); // not tested for use any more

    EXPECT_EQ(Prepare(), 1);
    EXPECT_TRUE(DialogIds().empty());
    EXPECT_TRUE(reports.empty());
    // Every product is still marked, for the selection file's restart.
    for (PackageProduct* p = packages; p; p = p->next)
        EXPECT_EQ(Marked(p).size(), 1u) << p->levelData.title;
}

TEST_F(PrepareTest, AnotherProductsFileInUseIsAskedAboutUntilItIsFree) {
    LayOutInstalled(&machine);
    Prepare(SystemAndTools(), {"D:\\QRX"});
    Hold("D:\\QRX\\TOOL.EXE");
    PlanAnswers(ASK_FILE_IN_USE, {IN_USE_RETRY, IN_USE_RETRY});
    // The first Retry finds the file still held and leads to the second question. The hook frees
    // it while that one is up, so the second Retry succeeds and exactly two dialogs are seen.
    int asked = 0;
    onDialog = [&](const RunEvent& e) {
        if (e.id == ASK_FILE_IN_USE && ++asked == 2)
            ReleaseAll();
    };

    EXPECT_EQ(Prepare(), 0);
    std::vector<RunEvent> dialogs = EventsOf(RunEvent::Dialog);
    ASSERT_EQ(dialogs.size(), 2u);
    for (const RunEvent& e : dialogs) {
        EXPECT_EQ(e.id, ASK_FILE_IN_USE);
        EXPECT_EQ(e.text, "D:\\QRX\\TOOL.EXE");
        EXPECT_EQ(e.detail, "Tools");
    }
    for (PackageProduct* p = packages; p; p = p->next)
        EXPECT_EQ(Marked(p).size(), 1u) << p->levelData.title;
}

TEST_F(PrepareTest, RebootEndsTheQuestionsForEveryLaterProduct) {
    LayOutInstalled(&machine);
    Prepare(SystemAndTools(), {"D:\\QRX"});
    Hold("D:\\QRX\\TOOL.EXE");
    Hold("D:\\QRX\\EDIT.EXE");
    // One answer is enough although two files are held: after Reboot at EDIT.EXE, TOOL.EXE must
    // not be asked about.
    PlanAnswers(ASK_FILE_IN_USE, {IN_USE_REBOOT});

    // The products come in the package's folder order: EDIT before TOOLS.
    EXPECT_EQ(Prepare(), 1);
    ASSERT_EQ(DialogIds(), std::vector<uint16_t>{ASK_FILE_IN_USE});
    EXPECT_EQ(EventsOf(RunEvent::Dialog)[0].text, "D:\\QRX\\EDIT.EXE");
    for (PackageProduct* p = packages; p; p = p->next)
        EXPECT_EQ(Marked(p).size(), 1u) << p->levelData.title;
}

TEST_F(PrepareTest, MarksLeftByAnEarlierPhaseAreClearedFirst) {
    LayOutInstalled(&machine);
    // Size 10 equals the entry's, and the date is set as well, so that this file counts as current
    // and loses the mark the reader gave it.
    machine.File("D:\\QRX\\CURRENT.DLL", std::string(10, 'c'));
    machine.Modified("D:\\QRX\\CURRENT.DLL", 2021, 6, 14, 10, 30);
    Prepare({{"TOOLS", PackageLevel("Tools"), {Entry("CURRENT.DLL", 10), Entry("TOOL.EXE", 300)}}},
            {"D:\\QRX"});
    // The reader marked both; only the tool differs.
    EXPECT_EQ(Prepare(), 0);
    EXPECT_EQ(Marked(packages), std::vector<std::string>{"TOOL.EXE"});
}

// --- Room on the drives -----------------------------------------------------

struct RoomCase {
    const char* what;
    uint32_t entrySize; // an entry whose file on D is empty
    std::string free;   // of drive D
    // Whole kilobytes as the message shows them. Empty means no report at all, which is not the
    // same as "0", a shortage of less than 1024 bytes.
    std::string reported;
};

// GoogleTest finds this by the argument's type and prints the case's name in place of its raw
// bytes.
void PrintTo(const RoomCase& c, std::ostream* out) {
    *out << c.what;
}

class Room : public PrepareTest, public ::testing::WithParamInterface<RoomCase> {};

TEST_P(Room, AShortageIsReportedInWholeKilobytesOnItsDrive) {
    const RoomCase& c = GetParam();
    machine.Drive('C').Drive('D', "fixed", "free = " + c.free).Drive('Z');
    // With an empty installed file the replacement needs the entry's full size, so the shortage is
    // simply entrySize less the free space.
    machine.File("D:\\APP\\TOOL.EXE", "");
    Prepare({{"TOOLS", PackageLevel("Tools"), {Entry("TOOL.EXE", c.entrySize)}}}, {"D:\\APP"});
    // Exit ends the wait; the space never grows here, so Retry would meet the same shortage again.
    // The preparation still returns 0, as no restart is asked for.
    reportAnswers = {ANSWER_EXIT};
    EXPECT_EQ(Prepare(), 0);
    if (c.reported.empty()) {
        EXPECT_TRUE(reports.empty());
        return;
    }
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].code, 112);
    EXPECT_EQ(reports[0].textId, MSG_MORE_SPACE_NEEDED);
    EXPECT_EQ(reports[0].secondTextId, MSG_FREE_UP_SPACE);
    EXPECT_EQ(reports[0].flags, ERR_RETRY | ERR_ALLOW_EXIT);
    EXPECT_EQ(reports[0].text,
              "An additional " + c.reported + "KB is needed on drive D: to proceed with service.");
}

// The shortage is divided by 1024 and rounded down: 8193 - 8192 = 1 gives 0, 1023 gives 0, 1024
// gives 1, and 5000 on a full drive gives 4. A need equal to the free space is no shortage.
INSTANTIATE_TEST_SUITE_P(Prepare, Room,
                         ::testing::Values(RoomCase{"exactly the free space", 8192, "8192", ""},
                                           RoomCase{"one byte more", 8193, "8192", "0"},
                                           RoomCase{"1023 bytes more", 8192 + 1023, "8192", "0"},
                                           RoomCase{"1024 bytes more", 8192 + 1024, "8192", "1"},
                                           RoomCase{"a drive with no room at all", 5000, "0",
                                                    "4"}));

TEST_F(PrepareTest, RetryQueriesTheFreeSpaceAgainUntilThereIsRoom) {
    machine.Drive('C').Drive('D', "fixed", "free = 4096").Drive('Z');
    machine.File("D:\\APP\\TOOL.EXE", "");
    Prepare({{"TOOLS", PackageLevel("Tools"), {Entry("TOOL.EXE", 6000)}}}, {"D:\\APP"});
    // 6000 bytes against 4096 are 1904 short. The space stays as it is after the first report, so
    // a second must follow; raising it to 8192 during that one lets the next query pass. Without
    // this the loop would not end.
    onReport = [](const RunReport&) {
        // The person frees space after the second report.
        if (reports.size() == 2)
            qrx::MutableMachine().drives['D'].freeCap = 8192;
    };
    EXPECT_EQ(Prepare(), 0);
    EXPECT_EQ(reports.size(), 2u);
}

TEST_F(PrepareTest, DrivesAAndBAreNeverReported) {
    machine.Drive('B').Drive('C').Drive('Z');
    machine.File("B:\\APP\\TOOL.EXE", "");
    // The size is 256 bytes below 2 GB, a need that would surely be reported on another drive. The
    // mark checked below shows that the file was still due, so the silence comes from the drive
    // letter.
    Prepare({{"TOOLS", PackageLevel("Tools"), {Entry("TOOL.EXE", 0x7FFFFF00)}}}, {"B:\\APP"});
    reportAnswers = {ANSWER_EXIT};
    EXPECT_EQ(Prepare(), 0);
    EXPECT_EQ(Marked(packages), std::vector<std::string>{"TOOL.EXE"});
    EXPECT_TRUE(reports.empty());
}

// The level files and the log reserve room on their drives: E has room
// for the log's 16484 bytes and 3996 more, so a level file's 4096 there
// is 100 bytes too many.
struct ReserveCase {
    const char* what;
    std::string levelFile;
    // Must supply LEVEL_WIDTH characters, since the test copies that many into a field without a
    // terminator.
    const char* level;
    uint16_t selected;
    // Whether the 100 missing bytes are reported, that is, whether the level file's 4096 were
    // reserved.
    bool reported;
};

void PrintTo(const ReserveCase& c, std::ostream* out) {
    *out << c.what;
}

class Reserve : public PrepareTest, public ::testing::WithParamInterface<ReserveCase> {};

TEST_P(Reserve, TheLevelFilesAndTheLogReserveRoomOnTheirDrives) {
    const ReserveCase& c = GetParam();
    machine.Drive('C').Drive('E', "fixed", "free = 20480").Drive('Z');
    machine.Folder("E:\\APP");
    // The entry's file is not installed, and its 100 bytes could not change the outcome: 16484 +
    // 100 still fits in 20480, and a shortage of 200 bytes would read 0KB just as 100 does.
    Prepare({{"TOOLS", PackageLevel("Tools"), {Entry("ABSENT.EXE", 100)}}}, {"E:\\APP"});
    ASSERT_NE(products, nullptr);
    // The log and the level file are moved to E only now, after the products exist and before the
    // run that reserves their room.
    std::snprintf(serviceState.logPath, sizeof serviceState.logPath, "E:\\TENDRAK.LOG");
    // The record's path is pool memory, so the old text goes back to the pool and the new one is
    // taken from it.
    PoolFree(products->path);
    products->path = PoolCopyText(c.levelFile.c_str());
    std::memcpy(products->levelData.currentLevel, c.level, LEVEL_WIDTH);
    products->selected = c.selected;
    reportAnswers = {ANSWER_EXIT};
    EXPECT_EQ(Prepare(), 0);
    ASSERT_EQ(reports.size(), c.reported ? 1u : 0u);
    if (c.reported) {
        EXPECT_EQ(reports[0].text,
                  "An additional 0KB is needed on drive E: to proceed with service.");
    }
}

// Only the system's own level file below 6050 goes without a reservation; its path and level are
// matched in either case of letters. The level is ordered from the left: 0604z is before 6050
// because 4 is less than 5, whatever the z, while 0605a is past it because a letter sorts after 0.
// An unselected product reserves nothing at any level.
INSTANTIATE_TEST_SUITE_P(
    Prepare, Reserve,
    ::testing::Values(ReserveCase{"the system's level file before 6050",
                                  "E:\\QRX\\INSTALL\\SYSLEVEL.QRX", "XR06049_", 1, false},
                      ReserveCase{"the system's level file at 6050",
                                  "E:\\QRX\\INSTALL\\SYSLEVEL.QRX", "XR06050_", 1, true},
                      ReserveCase{"the system's level file, in lower case, before 6050",
                                  "e:\\qrx\\install\\syslevel.qrx", "xr0604z_", 1, false},
                      ReserveCase{"the system's level file at a level with letters past 6050",
                                  "E:\\QRX\\INSTALL\\SYSLEVEL.QRX", "XR0605a_", 1, true},
                      ReserveCase{"another level file before 6050", "E:\\APP\\SYSLEVEL.APP",
                                  "XR06049_", 1, true},
                      ReserveCase{"a product that is not selected", "E:\\APP\\SYSLEVEL.APP",
                                  "XR06100_", 0, false}));

} // namespace
