// The service phase and run: the lists cut down to the selection, the
// diskettes asked for in order, the progress, the level files, the
// selection file and the user exits after success, and what a failure or
// a restart leaves untouched. Files are replaced by the real unpack tool.

#include "engine/ServiceRun.h"
#include "base/PersonPort.h"
#include "base/ServiceState.h"
#include "base/WindowMessages.h"
#include "engine/ServicePhase.h"
#include "platform/kernel/FileInfo.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Sandbox.h"
#include "products/FieldText.h"
#include "products/LevelFile.h"
#include "response/SelectionFile.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/engine/ServicePackage.h"
#include "tests/engine/ServiceRunFixture.h"
#include "tools/mkpkg/LevelFileWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// --- The lists the phase keeps ------------------------------------------------

PackageFile* NewFile(uint16_t diskette, bool marked) {
    // The zeroing leaves next null, so the file ends its list until Products links another one
    // after it.
    PackageFile* file = static_cast<PackageFile*>(PoolAlloc(sizeof(PackageFile)));
    std::memset(file, 0, sizeof *file);
    std::strcpy(file->entry.name, "FILE.DAT");
    file->entry.diskette = diskette;
    file->entry.flagsB = marked ? TO_UPDATE : 0;
    return file;
}

// Package products whose entries are on the given diskettes, marked or not.
struct Carried {
    uint16_t diskette;
    bool marked;
};

// Both loops keep a pointer to the link to fill next, so products and files stay in the order
// given. An empty inner list gives a product without files.
PackageProduct* Products(const std::vector<std::vector<Carried>>& products) {
    PackageProduct* list = nullptr;
    PackageProduct** last = &list;
    for (const auto& files : products) {
        *last = NewPackage(LevelData{});
        PackageFile** file = &(*last)->files;
        for (const Carried& c : files) {
            *file = NewFile(c.diskette, c.marked);
            file = &(*file)->next;
        }
        last = &(*last)->next;
    }
    return list;
}

TEST(DisketteOrder, TheNextDisketteIsTheLowestWithAMarkedEntry) {
    PackageProduct* list = Products({{{5, true}, {3, false}, {4, true}}, {{3, true}, {7, true}}});
    // Diskette 2 has no entry at all. Diskette 3 has an unmarked one in the first product and a
    // marked one in the second, and one marked entry in any product is enough.
    EXPECT_EQ(NextDisketteWithFiles(2, 6, list), 3u);
    EXPECT_EQ(NextDisketteWithFiles(4, 6, list), 4u);
    EXPECT_EQ(NextDisketteWithFiles(5, 6, list), 5u);
    // The 7 here is 6 + 1 and not the marked entry on diskette 7, which lies beyond the last
    // diskette searched.
    EXPECT_EQ(NextDisketteWithFiles(6, 6, list), 7u); // none up to the last: last + 1
    // With 0xFFFF as the last diskette, last + 1 is 65536, which a uint16_t would wrap to 0, so
    // the result has to be wider than the diskette number. The null list also shows that a package
    // without products counts as having nothing marked.
    EXPECT_EQ(NextDisketteWithFiles(1, 0xFFFF, nullptr), 0x10000u);
    // Two entries are on diskette 3, but the first product's is unmarked, so the count is 1.
    EXPECT_EQ(CountFilesOnDiskette(list, 3), 1u);
    EXPECT_EQ(CountFilesOnDiskette(list, 4), 1u);
    EXPECT_EQ(CountFilesOnDiskette(list, 6), 0u);
    ReleasePackage(&list);
}

TEST(ServiceLists, OnlyTheSelectedDirectoriesStayInTheirOrder) {
    DirectoryNode* list = DirectoryList({"C:\\A", "C:\\B", "D:\\C", "D:\\D", "E:\\E"});
    int n = 0;
    // Positions 1 and 3 are selected by the remainder, and position 4 because it is the last. The
    // head is therefore dropped, which changes the caller's list pointer, and so are a node from
    // the middle and one just before the kept tail.
    for (DirectoryNode* d = list; d; d = d->next)
        d->selected = (n++ % 2 == 1) || d->next == nullptr;
    KeepSelectedDirectories(&list);
    std::vector<std::string> kept;
    for (DirectoryNode* d = list; d; d = d->next)
        kept.push_back(d->path);
    EXPECT_EQ(kept, (std::vector<std::string>{"C:\\B", "D:\\D", "E:\\E"}));
    FreeDirectoryNodes(&list);
}

TEST(ServiceLists, OnlySelectedPairedProductsAndThePackageProductsTheyUseStay) {
    PackageProduct* packages = Products({{}, {}, {}});
    PackageProduct* first = packages;
    PackageProduct* third = packages->next->next;
    // Selected and paired with the first; unselected with the second;
    // selected without a package product; selected with the third.
    ProductRecord* products = NewInstalled("C:\\A\\SYSLEVEL.A", first);
    products->next = NewInstalled("C:\\B\\SYSLEVEL.B", packages->next);
    products->next->selected = 0;
    products->next->next = NewInstalled("C:\\C\\SYSLEVEL.C", nullptr);
    products->next->next->next = NewInstalled("C:\\D\\SYSLEVEL.D", third);

    // The order matters: the package products are judged by the installed products still in the
    // list. If the unselected B were still there, the second package product would count as used.
    KeepSelectedProducts(&products);
    DropUnusedPackageProducts(&packages, products);
    ASSERT_NE(products, nullptr);
    EXPECT_STREQ(products->path, "C:\\A\\SYSLEVEL.A");
    ASSERT_NE(products->next, nullptr);
    EXPECT_STREQ(products->next->path, "C:\\D\\SYSLEVEL.D");
    EXPECT_EQ(products->next->next, nullptr);
    // Comparing addresses shows that the surviving nodes are the original ones, relinked and not
    // copied, so the pairings held by the installed products stay valid.
    EXPECT_EQ(packages, first);
    EXPECT_EQ(packages->next, third);
    EXPECT_EQ(third->next, nullptr);

    while (products) {
        ProductRecord* next = products->next;
        ReleaseProductRecord(products);
        products = next;
    }
    ReleasePackage(&packages);
}

// --- Runs -----------------------------------------------------------------------

constexpr const char* kSelectionFile = "C:\\KVT$_SEL.000";

// A test first describes its products with Product and ExitOf, then calls Ready, which builds the
// package from all the descriptions collected so far and reads it back. Label numbers, flags and
// deselections are set after Ready, since it selects everything. Service then runs the whole phase
// on the worker.
class RunTest : public ServiceRunTest {
  protected:
    void SetUp() override {
        ServiceRunTest::SetUp();
        machine.Drive('C').Drive('D').Drive('Z');
        std::strcpy(serviceState.bootDrive, "C:");
        std::strcpy(serviceState.sourcePath, "Z:\\PKG");
        // Tests whose entries go beyond diskette 1 raise lastDiskette themselves after Ready.
        serviceState.packageLabel =
            DiskLabel{1, 1, 1, {'X', 'R', '0', '6', '1', '0', '0', '_'}, ""};
    }
    // The held files are closed and the lists released before the base TearDown, because that one
    // resets the service state through which the lists are reached.
    void TearDown() override {
        for (qrx::FileHandle h : held)
            (void)qrx::CloseFile(h);
        // The reference makes the loop move the list head in the service state itself, so it ends
        // as null and not as a pointer to a released record.
        ProductRecord*& products = serviceState.products;
        while (products) {
            ProductRecord* next = products->next;
            ReleaseProductRecord(products);
            products = next;
        }
        FreeDirectoryNodes(&serviceState.directories);
        ReleasePackage(&serviceState.packageProducts);
        ServiceRunTest::TearDown();
    }

    // A product installed with its level file at `levelFile`, of `files`
    // in `directory`, and the package's product for it with `entries`
    // (their media files carry "new " and the name).
    void Product(const std::string& folder, const std::string& levelFile, uint16_t systemId,
                 const std::vector<FileEntryFields>& entries) {
        LevelFileLayout layout;
        // The counter gives each product its own component id, 56000001 for the first one. The
        // package's product below gets the same id, which is what Ready pairs them by.
        layout.level = PackageLevel(folder, systemId, "5600000" + std::to_string(++products_));
        // The installed product starts one level behind the package's XR06100_, so a test can tell
        // from the level file whether the service rewrote it.
        layout.level.currentLevel = "XR06000_";
        machine.File(levelFile, BuildLevelFile(layout));
        levelFiles_.push_back(levelFile);
        PackageSpec spec{folder, PackageLevel(folder, systemId, layout.level.componentId), entries};
        specs_.push_back(spec);
        // An entry whose media name is kMissingMedia gets no media file, which is how a test makes
        // its unpacking fail. The others hold text such as "new A.EXE", so a replaced file shows
        // which entry it came from.
        for (const FileEntryFields& e : entries)
            if (!e.mediaName.empty() && e.mediaName != kMissingMedia)
                machine.File("Z:\\PKG\\FIX\\" + folder + "\\" + e.mediaName, "new " + e.name);
    }
    // Reads the package and the level files as inspection and search do,
    // pairs them, and selects every product and the directories.
    void Ready(const std::vector<std::string>& directories) {
        LayOutPackage(&machine, "Z:\\PKG", specs_);
        Load();
        serviceState.packageProducts = ReadPackage("Z:\\PKG");
        for (const std::string& path : levelFiles_)
            ASSERT_EQ(ReadLevelFile(path.c_str(), &serviceState.products), 0);
        for (ProductRecord* p = serviceState.products; p; p = p->next) {
            // The ids are compared over their full fixed width as fields, not as terminated
            // strings. Since Product never repeats an id, at most one package product matches.
            for (PackageProduct* q = serviceState.packageProducts; q; q = q->next)
                if (std::memcmp(p->levelData.componentId, q->levelData.componentId,
                                COMPONENT_ID_WIDTH) == 0)
                    p->packageProduct = q;
            p->selected = 1;
        }
        for (const std::string& d : directories)
            AppendDirectoryNode(d.c_str(), &serviceState.directories);
        for (DirectoryNode* d = serviceState.directories; d; d = d->next)
            d->selected = 1;
    }
    uint16_t Service() {
        // The start value is not 0, so a worker that never delivers a result cannot pass for a
        // successful service.
        uint16_t result = 0xFFFF;
        RunWorker([&] {
            // The addresses of the lists are passed because the service cuts the lists down in
            // place. Afterwards serviceState shows what was left of them.
            result = ServiceSystem(&serviceState.packageProducts, &serviceState.directories,
                                   &serviceState.products);
        });
        return result;
    }
    // Keeps the file open with writing denied to others, so the service finds it in use. The
    // handle stays open until TearDown closes it.
    void Hold(const char* path) {
        qrx::FileHandle h = qrx::NO_HANDLE;
        uint16_t action = 0;
        ASSERT_EQ(qrx::OpenFile(path, &h, &action, 0, 0, qrx::OPEN_IF_EXISTS,
                                qrx::ACCESS_READ | qrx::SHARE_DENY_WRITE),
                  0);
        held.push_back(h);
    }
    // Reads the level back from the file on disk and not from the records in memory. The field has
    // a fixed width, hence the copy into a buffer with one more byte for the terminator. A file
    // that cannot be read gives an empty string.
    std::string CurrentLevel(const std::string& levelFile) {
        ProductRecord* read = nullptr;
        EXPECT_EQ(ReadLevelFile(levelFile.c_str(), &read), 0);
        if (read == nullptr)
            return "";
        char level[LEVEL_WIDTH + 1];
        CopyFieldText(level, sizeof level, read->levelData.currentLevel, LEVEL_WIDTH);
        ReleaseProductRecord(read);
        return level;
    }
    // A user exit that leaves a mark on C when it runs.
    void ExitOf(const std::string& folder) {
        std::string path = "Z:\\PKG\\FIX\\" + folder + "\\PRODUCT.EXE";
        // The script runs as a host process, so the mark's path is written into it as a host path.
        // For the folder VIEW the mark is C:\VIEW.RAN, which ExitRan looks for.
        machine.File(path, "#!/bin/sh\necho ran > '" + machine.HostPath("C:\\" + folder + ".RAN") +
                               "'\n");
        exits_.push_back(path);
    }
    // A script is started through its first line only if the file has execute permission, which
    // the written files are given here.
    void MakeExitsRunnable() {
        for (const std::string& path : exits_)
            std::filesystem::permissions(machine.HostPath(path), std::filesystem::perms::owner_all);
    }
    bool ExitRan(const std::string& folder) {
        return std::filesystem::exists(machine.HostPath("C:\\" + folder + ".RAN"));
    }

    static constexpr const char* kMissingMedia = "GONE.DAT";
    std::vector<qrx::FileHandle> held;

  private:
    int products_ = 0;
    std::vector<std::string> levelFiles_;
    std::vector<PackageSpec> specs_;
    std::vector<std::string> exits_;
};

TEST_F(RunTest, DiskettesWithoutMarkedEntriesAreNeverAskedFor) {
    // A package on diskettes 2 to 6 whose marked entries are on 3 and 5.
    Product("EDIT", "C:\\EDIT\\SYSLEVEL.EDT", 0x2000,
            {Entry("A.EXE", 10, 3), Entry("B.EXE", 10, 5), Entry("C.EXE", 10, 3)});
    Product("VIEW", "C:\\VIEW\\SYSLEVEL.VW", 0x2000, {Entry("D.EXE", 10, 5)});
    machine.Folder("D:\\APP");
    Ready({"D:\\APP"});
    // The range is wider than the diskettes in use, so 2, 4 and 6 are there to be skipped: one
    // before, one between and one after the marked entries.
    serviceState.packageLabel.firstDiskette = 2;
    serviceState.packageLabel.lastDiskette = 6;
    serviceState.packageLabel.disketteNumber = 2;
    for (PackageProduct* p = serviceState.packageProducts; p; p = p->next)
        p->targetDirectories = serviceState.directories; // no installed file: nothing replaced

    uint16_t result = 0xFFFF;
    // ProcessDiskettes is called directly, without the rest of the phase, so the test opens and
    // closes the progress dialog that it needs.
    RunWorker([&] {
        qrx::WindowHandle progress = ShowProgressDialog(6);
        result = ProcessDiskettes(serviceState.packageProducts, progress);
        SendCloseRequest(progress);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(DiskettesAskedFor(), (std::vector<uint16_t>{3, 5}));
    std::vector<RunEvent> resets = EventsOf(RunEvent::Progress);
    ASSERT_EQ(resets.size(), 2u);
    EXPECT_EQ(resets[0].number, 3);
    // The steps are counted per diskette over all products: A.EXE and C.EXE on 3, then B.EXE from
    // one product and D.EXE from the other on 5.
    EXPECT_EQ(resets[0].steps, 2);
    EXPECT_EQ(resets[1].number, 5);
    EXPECT_EQ(resets[1].steps, 2);
}

TEST_F(RunTest, AServiceFromADirectoryRunsTheProgressOnceAndCompletes) {
    Product("EDIT", "C:\\EDIT\\SYSLEVEL.EDT", 0x2000,
            {Entry("A.EXE", 10, 1), Entry("B.EXE", 10, 3), Entry("SAME.DAT", 7, 2)});
    Product("VIEW", "C:\\VIEW\\SYSLEVEL.VW", 0x2000, {Entry("D.EXE", 10, 2)});
    machine.File("D:\\APP\\A.EXE", "old").File("D:\\APP\\B.EXE", "old");
    machine.File("D:\\APP\\D.EXE", "old").File("D:\\APP\\SAME.DAT", "current");
    // The size of 7 matches the text "current", and the time is 40 seconds past the entry's
    // 10:30:00. The file must still count as up to date, so the seconds must not make a
    // difference.
    machine.Modified("D:\\APP\\SAME.DAT", 2021, 6, 14, 10, 30, 40);
    // The exit runs only in a sandbox. Where none can be made its refusal
    // would wait for the person to close message 158 (the refusal is
    // tested with the exits), so the run goes without an exit, and says so.
    std::string why;
    const bool confined = qrx::SandboxUsable(&why);
    std::printf("[ sandbox  ] %s\n", confined ? "the exit runs confined"
                                              : ("no sandbox can be made here (" + why +
                                                 "): the run is checked without its exit")
                                                    .c_str());
    if (confined)
        ExitOf("VIEW");
    Ready({"D:\\APP"});
    MakeExitsRunnable();
    serviceState.flags = SERVICE_FROM_DIRECTORY;
    serviceState.packageLabel.lastDiskette = 3;
    EXPECT_EQ(Service(), 0);
    // The streamed text is evaluated only when the expectation fails, so reports[0] is not touched
    // while the list is empty.
    EXPECT_TRUE(reports.empty()) << reports[0].text;
    EXPECT_TRUE(DiskettesAskedFor().empty());
    // One reset for the run: the three files to update and the tool's start.
    std::vector<RunEvent> resets = EventsOf(RunEvent::Progress);
    ASSERT_EQ(resets.size(), 1u);
    // Four entries are in the package, but SAME.DAT is already current and adds no step. That
    // leaves A.EXE, B.EXE and D.EXE, and one more for the tool.
    EXPECT_EQ(resets[0].steps, 3 + 1);
    EXPECT_EQ(EventsOf(RunEvent::Step).size(), 3u + 1u);

    for (const char* name : {"A.EXE", "B.EXE", "D.EXE"})
        EXPECT_EQ(Read(std::string("D:\\APP\\") + name), std::string("new ") + name);
    EXPECT_EQ(Read("D:\\APP\\SAME.DAT"), "current");
    EXPECT_EQ(CurrentLevel("C:\\EDIT\\SYSLEVEL.EDT"), "XR06100_");
    EXPECT_EQ(CurrentLevel("C:\\VIEW\\SYSLEVEL.VW"), "XR06100_");
    EXPECT_FALSE(qrx::PathExists(kSelectionFile));
    // Without a sandbox no exit was laid out, so no mark may appear. With one, the mark must be
    // there.
    EXPECT_EQ(ExitRan("VIEW"), confined) << why;
    EXPECT_EQ(serviceState.exitAllowed.load(), 1);
    std::vector<RunEvent> requests = EventsOf(RunEvent::Request);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].id, ANNOUNCE_SERVICE_DONE);

    std::string log = Read("C:\\TENDRAK.LOG");
    for (const char* line :
         {"Starting UNPACK.EXE", "Updating D:\\APP\\A.EXE", "Updating D:\\APP\\D.EXE",
          "Updating D:\\APP\\B.EXE", "Restavo service completed successfully."})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    // D.EXE is on diskette 2 and B.EXE on 3. The work goes by diskette across the products; going
    // product by product would put B.EXE first.
    EXPECT_LT(log.find("Updating D:\\APP\\D.EXE"), log.find("Updating D:\\APP\\B.EXE")) << log;
}

// The run started from the selection file a restart left on D: (the first
// fixed drive that had one), and wrote its own on the boot drive C: both go
// once the service is complete, or every later start would begin it again.
// A response file named on the command line is the person's and stays.
TEST_F(RunTest, ACompleteServiceDeletesTheSelectionFileItStartedFrom) {
    Product("EDIT", "C:\\EDIT\\SYSLEVEL.EDT", 0x2000, {Entry("A.EXE", 10)});
    machine.File("D:\\APP\\A.EXE", "old");
    machine.File("D:\\KVT$_SEL.000", ":LOGFILE C:\\TENDRAK.LOG\r\n");
    machine.File("C:\\FIX.RSP", ":SERVICE Z:\\PKG\r\n");
    Ready({"D:\\APP"});
    serviceState.flags = SERVICE_FROM_DIRECTORY;
    // The read-only attribute must not keep the service from deleting the file.
    ASSERT_EQ(qrx::SetFileAttributes("D:\\KVT$_SEL.000", qrx::ATTR_READONLY), 0);
    // This path names the file the run began from. FIX.RSP is not named here, and it has to
    // survive.
    std::strcpy(serviceState.startSelectionPath, "D:\\KVT$_SEL.000");

    EXPECT_EQ(Service(), 0);
    EXPECT_EQ(Read("D:\\APP\\A.EXE"), "new A.EXE");
    EXPECT_FALSE(qrx::PathExists(kSelectionFile));
    EXPECT_FALSE(qrx::PathExists("D:\\KVT$_SEL.000"));
    EXPECT_TRUE(qrx::PathExists("C:\\FIX.RSP"));
}

TEST_F(RunTest, AProductThePersonLeftOutIsNoPartOfTheRun) {
    Product("EDIT", "C:\\EDIT\\SYSLEVEL.EDT", 0x2000, {Entry("A.EXE", 10)});
    Product("VIEW", "C:\\VIEW\\SYSLEVEL.VW", 0x2000, {Entry("D.EXE", 10)});
    machine.File("D:\\APP\\A.EXE", "old").File("D:\\APP\\D.EXE", "old");
    ExitOf("VIEW");
    Ready({"D:\\APP", "D:\\OTHER"});
    MakeExitsRunnable();
    machine.File("D:\\OTHER\\A.EXE", "other");
    serviceState.products->next->selected = 0; // the viewer
    serviceState.directories->next->selected = 0;
    serviceState.flags = SERVICE_FROM_DIRECTORY;

    EXPECT_EQ(Service(), 0);
    // Each untouched file has a single reason to stay. D:\OTHER\A.EXE belongs to the selected
    // product but lies in a directory left out, while D:\APP\D.EXE lies in the selected directory
    // but belongs to the product left out.
    EXPECT_EQ(Read("D:\\APP\\A.EXE"), "new A.EXE");
    EXPECT_EQ(Read("D:\\OTHER\\A.EXE"), "other");
    EXPECT_EQ(Read("D:\\APP\\D.EXE"), "old");
    EXPECT_EQ(CurrentLevel("C:\\VIEW\\SYSLEVEL.VW"), "XR06000_");
    EXPECT_FALSE(ExitRan("VIEW"));
    ASSERT_NE(serviceState.packageProducts, nullptr);
    // Only the package product of EDIT is left, since no selected product uses the one of VIEW any
    // more.
    EXPECT_EQ(serviceState.packageProducts->next, nullptr);
}

TEST_F(RunTest, AFailureOnTheFirstFileOfADisketteLeavesTheRestUntouched) {
    // The entry keeps the name B.EXE, so it still matches the installed file and is due for
    // replacement. Only its media file is absent, so the failure comes during unpacking, after
    // diskette 1 is finished.
    FileEntryFields broken = Entry("B.EXE", 10, 2);
    broken.mediaName = kMissingMedia;
    Product("EDIT", "C:\\EDIT\\SYSLEVEL.EDT", 0x2000,
            {Entry("A.EXE", 10, 1), broken, Entry("C.EXE", 10, 2)});
    machine.File("D:\\APP\\A.EXE", "old").File("D:\\APP\\B.EXE", "old");
    machine.File("D:\\APP\\C.EXE", "old");
    ExitOf("EDIT");
    machine.File("D:\\KVT$_SEL.000", ":LOGFILE C:\\TENDRAK.LOG\r\n");
    Ready({"D:\\APP"});
    MakeExitsRunnable();
    serviceState.packageLabel.lastDiskette = 2;
    std::strcpy(serviceState.startSelectionPath, "D:\\KVT$_SEL.000");
    std::string levelBefore = Read("C:\\EDIT\\SYSLEVEL.EDT");

    uint16_t result = Service();
    EXPECT_NE(result, 0);
    // One failure gives two reports: the first from the tool, the second for the run as a whole,
    // carrying the same code that the service returns.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].flags, ERR_FATAL | ERR_ALLOW_EXIT); // the tool's failure
    EXPECT_EQ(reports[1].textId, MSG_RUN_FAILED);
    EXPECT_EQ(reports[1].code, result);
    // The first 1 opens the run and is asked for even when nothing is marked. The second is for
    // A.EXE, and the 2 is for B.EXE and C.EXE. No prompt for the user exits follows, because the
    // run has failed by then.
    EXPECT_EQ(DiskettesAskedFor(), (std::vector<uint16_t>{1, 1, 2}));

    // Files replaced before the failure stay replaced. C.EXE has a good media file on the same
    // diskette as B.EXE, so its old content shows that the work stopped at the first failure.
    EXPECT_EQ(Read("D:\\APP\\A.EXE"), "new A.EXE");
    EXPECT_EQ(Read("D:\\APP\\B.EXE"), "old");
    EXPECT_EQ(Read("D:\\APP\\C.EXE"), "old");
    EXPECT_EQ(Read("C:\\EDIT\\SYSLEVEL.EDT"), levelBefore);
    // Both selection files stay after a failure, the one this run wrote on C and the one it
    // started from on D, whereas a complete service deletes them.
    EXPECT_TRUE(qrx::PathExists(kSelectionFile));
    EXPECT_TRUE(qrx::PathExists("D:\\KVT$_SEL.000"));
    EXPECT_FALSE(ExitRan("EDIT"));
    EXPECT_TRUE(EventsOf(RunEvent::Request).empty());
    EXPECT_EQ(serviceState.exitAllowed.load(), 0);
    // The progress dialog was closed, and the tool stopped.
    std::vector<RunEvent> closed = EventsOf(RunEvent::Close);
    bool progressClosed = false;
    for (const RunEvent& e : closed)
        progressClosed |= e.id == SHOW_PROGRESS;
    EXPECT_TRUE(progressClosed);
}

TEST_F(RunTest, WithNothingMarkedTheLevelFilesAreStillRewritten) {
    Product("EDIT", "C:\\EDIT\\SYSLEVEL.EDT", 0x2000, {Entry("A.EXE", 3, 2)});
    // The text "new" is 3 bytes long and the time is the entry's own, so the installed file is
    // already current and its mark is taken away before any diskette is processed.
    machine.File("D:\\APP\\A.EXE", "new").Modified("D:\\APP\\A.EXE", 2021, 6, 14, 10, 30);
    Ready({"D:\\APP"});
    serviceState.packageLabel.lastDiskette = 2;

    // The first diskette, and the last for the user exits.
    EXPECT_EQ(Service(), 0);
    EXPECT_EQ(DiskettesAskedFor(), (std::vector<uint16_t>{1, 2}));
    EXPECT_EQ(CurrentLevel("C:\\EDIT\\SYSLEVEL.EDT"), "XR06100_");
    EXPECT_FALSE(qrx::PathExists(kSelectionFile));
}

TEST_F(RunTest, ASystemFileInUseEndsInTheRestartRequestWithoutAQuestion) {
    Product("QRX", "C:\\QRX\\INSTALL\\SYSLEVEL.QRX", SYSTEM_ID_OS, {Entry("KERNEL.SYS", 10)});
    Product("EDIT", "C:\\EDIT\\SYSLEVEL.EDT", 0x2000, {Entry("A.EXE", 10)});
    machine.File("D:\\APP\\KERNEL.SYS", "old").File("D:\\APP\\A.EXE", "old");
    Ready({"D:\\APP"});
    // The file in use belongs to the product with SYSTEM_ID_OS, the case that leads straight to
    // the restart.
    Hold("D:\\APP\\KERNEL.SYS");

    // A needed restart is not an error: the result is 0 and nothing is reported. The announcement
    // alone tells it apart from a completed service.
    EXPECT_EQ(Service(), 0);
    EXPECT_EQ(DialogIds(), std::vector<uint16_t>{SHOW_WAIT});
    std::vector<RunEvent> requests = EventsOf(RunEvent::Request);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].id, ANNOUNCE_RESTART);
    EXPECT_TRUE(reports.empty());
    // A.EXE is not in use and belongs to another product, yet it stays old too. The check for
    // files in use comes before the first replacement, so the restart finds the system unchanged.
    EXPECT_EQ(Read("D:\\APP\\A.EXE"), "old");
    EXPECT_EQ(Read("D:\\APP\\KERNEL.SYS"), "old");
    EXPECT_EQ(CurrentLevel("C:\\EDIT\\SYSLEVEL.EDT"), "XR06000_");
    // What the restart reads.
    EXPECT_TRUE(qrx::PathExists(kSelectionFile));
}

} // namespace
