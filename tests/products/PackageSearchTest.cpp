// The search for the directories that hold package files, as one walk of
// the drive reads it: which directories count for which names (any case,
// alternate names, hidden files, links), which are never walked or never
// count (hidden and system folders, the excluded installation directories,
// paths past the system's length, a name the system cannot hold), and the
// same answers as the test of each directory by a listing of its own.

#include "base/ServiceState.h"
#include "drives/DirectoryWalk.h"
#include "platform/kernel/FileInfo.h"
#include "platform/kernel/TreeWalkSeam.h"
#include "products/PackageDirectories.h"
#include "products/PackageFile.h"
#include "products/PackageFiles.h"
#include "products/PackageNameIndex.h"
#include "products/ProductFile.h"
#include "tests/products/ProductTestSupport.h"
#include "tests/support/MachineFixture.h"
#include "tools/mkpkg/ProductFileWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// "F100007.DLL" and the like (formatted, not added up from pieces).
std::string Numbered(char first, int number, const char* extension) {
    char text[32];
    std::snprintf(text, sizeof text, "%c%d%s", first, number, extension);
    return text;
}

// Two products. The first: ALPHA.DLL, an entry stored in lower case, an
// ADD_BESIDE entry found beside BASE.DRV, a NEEDS_COMPANION entry beside
// COMP.ALT, an entry whose alternate name PLAIN.ALT names no file (no flag),
// and a firmware file added beside FIRM.ALT, which no probed machine keeps.
// The second: OMEGA.EXE.
void LayOutPackage(MachineFixture& m) {
    ProductFileLayout first{.level = {.currentLevel = "AB05000_", .title = "First"},
                            .entries = {
                                FileEntryFields{.name = "ALPHA.DLL", .mediaName = "ALPHA.DL_"},
                                FileEntryFields{.name = "COMP.DLL",
                                                .mediaName = "COMP.DL_",
                                                .flagsA = NEEDS_COMPANION,
                                                .alternateName = "COMP.ALT"},
                                FileEntryFields{.name = "FIRM.BIN",
                                                .mediaName = "FIRM.BI_",
                                                .flagsA = ADD_BESIDE,
                                                .flagsB = FIRMWARE_FILE,
                                                .alternateName = "FIRM.ALT"},
                                FileEntryFields{.name = "lower.dll", .mediaName = "LOWER.DL_"},
                                FileEntryFields{.name = "NEW.DRV",
                                                .mediaName = "NEW.DR_",
                                                .flagsA = ADD_BESIDE,
                                                .alternateName = "BASE.DRV"},
                                FileEntryFields{.name = "PLAIN.DLL",
                                                .mediaName = "PLAIN.DL_",
                                                .alternateName = "PLAIN.ALT"},
                            }};
    ProductFileLayout second{
        .level = {.currentLevel = "CD05000_", .title = "Second"},
        .entries = {FileEntryFields{.name = "OMEGA.EXE", .mediaName = "OMEGA.EX_"}}};
    m.File("Z:\\PKG\\FIX\\P1\\KVT$PROD.001", BuildProductFile(first));
    m.File("Z:\\PKG\\FIX\\P2\\KVT$PROD.001", BuildProductFile(second));
}

// The search as each directory's own listing answers it: every directory
// expanded by a walk of its own, then listed for package files.
std::vector<std::string> ListedOneByOne(const char* root, const PackageProduct* package) {
    DirectoryNode* walk = nullptr;
    AppendDirectoryNode(root, &walk);
    std::vector<std::string> found;
    while (walk) {
        DirectoryNode* node = walk;
        EXPECT_EQ(ExpandDirectoryNode(node), 0) << node->path;
        if (DirectoryHoldsPackageFiles(node->path, package))
            found.push_back(node->path);
        walk = node->next;
        FreeDirectoryNode(node);
    }
    return found;
}

std::vector<std::string> Searched(const char* root, const PackageProduct* package) {
    DirectoryNode* result = nullptr;
    EXPECT_EQ(SearchPackageDirectories(root, &result, package), 0);
    std::vector<std::string> paths = NodePaths(result);
    FreeDirectoryNodes(&result);
    return paths;
}

class PackageSearch : public ::testing::Test {
  protected:
    void Load() {
        m.Load();
        ASSERT_EQ(ReadPackageProducts(&package, "Z:\\PKG"), 0);
        ASSERT_NE(package, nullptr);
        ASSERT_NE(package->next, nullptr);
    }
    void TearDown() override {
        qrx::SetTreeWalkTypesUnknown(false);
        ReleasePackageProducts(&package);
    }
    void HostFile(const std::string& folder, const std::string& hostName) {
        std::ofstream(m.HostPath(folder) + "/" + hostName) << "x";
    }

    MachineFixture m;
    PackageProduct* package = nullptr;
};

} // namespace

TEST_F(PackageSearch, FindsTheDirectoriesOfEveryKindOfNameAndIgnoresTheRest) {
    m.Drive('C').Drive('Z').Toml("[country]\ncode-page = 850");
    LayOutPackage(m);
    // Paths of a given length: the folder's files fit a target name up to
    // 249 bytes (with "\ALPHA.DLL"); at 258 not even the listing's pattern.
    std::string at249 = "C:\\DEEP\\" + std::string(249 - 8, 'F');
    std::string at250 = "C:\\DEEP\\" + std::string(250 - 8, 'E');
    std::string at258 = at249 + "\\" + std::string(8, 'G');
    m.File("C:\\ALPHA.DLL", "x")
        .File("C:\\Mixed\\alpha.Dll", "x")
        .File("C:\\LowEntry\\LOWER.DLL", "x")
        .File("C:\\Beside\\base.drv", "x")
        .File("C:\\Companion\\COMP.ALT", "x")
        .File("C:\\NoFlag\\PLAIN.ALT", "x")
        .File("C:\\Firmware\\FIRM.ALT", "x")
        .File("C:\\Added\\NEW.DRV", "x")
        .File("C:\\HidFile\\OMEGA.EXE", "x")
        .Attributes("C:\\HidFile\\OMEGA.EXE", qrx::ATTR_HIDDEN | qrx::ATTR_SYSTEM)
        .File("C:\\HidDir\\ALPHA.DLL", "x")
        .File("C:\\HidDir\\Sub\\ALPHA.DLL", "x")
        .Attributes("C:\\HidDir", qrx::ATTR_HIDDEN)
        .File("C:\\SysDir\\ALPHA.DLL", "x")
        .Attributes("C:\\SysDir", qrx::ATTR_SYSTEM)
        .File("C:\\QRXNET\\ALPHA.DLL", "x")
        .File("C:\\qrxdata\\BIN\\OMEGA.EXE", "x")
        .File("C:\\QRXLINKS\\ALPHA.DLL", "x") // the prefix alone decides
        .File("C:\\APPS\\QRXNET\\ALPHA.DLL", "x")
        .File("C:\\Near\\ALPHA.DL", "x")
        .File("C:\\Near\\ALPHA.DLX", "x")
        .File("C:\\Near\\ALPHA.DLL.BAK", "x")
        .File("C:\\Near\\XALPHA.DLL", "x")
        .Folder("C:\\Named\\ALPHA.DLL")
        .Folder("C:\\Empty")
        .File(at249 + "\\ALPHA.DLL", "x")
        .File(at249 + "\\OMEGA.EXE", "x")
        .File(at250 + "\\ALPHA.DLL", "x")
        .File(at258 + "\\A", "x")
        .Folder("C:\\Bad")
        .File("C:\\Bad\\OMEGA.EXE", "x")
        .File("C:\\BadLater\\OMEGA.EXE", "x");
    Load();
    std::string c = m.HostPath("C:\\");
    // A name the system cannot hold is left out of the listing: before the
    // package file or after it, it hides nothing.
    HostFile("C:\\Bad", "B:AD");
    HostFile("C:\\Bad", "B\xe6\x97\xa5\xe6\x9c\xac");
    HostFile("C:\\BadLater", "Z:ZZ");
    // A name spelt in the host's characters: "été.dll" is one of the code
    // page's names, "\x82T\x82.DLL", which no entry has.
    HostFile("C:\\Accents", "\xc3\xa9t\xc3\xa9.dll");
    symlink("/Mixed", (c + "/ViaLink").c_str());
    mkdir((c + "/FileLink").c_str(), 0755);
    symlink("/ALPHA.DLL", (c + "/FileLink/ALPHA.DLL").c_str());
    mkdir((c + "/Dangling").c_str(), 0755);
    symlink("/nowhere", (c + "/Dangling/ALPHA.DLL").c_str());

    const std::vector<std::string> expected = {
        "C:\\",         "C:\\Added",   "C:\\APPS\\QRXNET", "C:\\Bad",
        "C:\\BadLater", "C:\\Beside",  "C:\\Companion",    at249,
        "C:\\FileLink", "C:\\HidFile", "C:\\LowEntry",     "C:\\Mixed",
        "C:\\ViaLink",
    };
    EXPECT_EQ(ListedOneByOne("C:\\", package), expected);
    for (bool unknown : {false, true}) {
        SCOPED_TRACE(unknown ? "entry types unknown" : "entry types known");
        qrx::SetTreeWalkTypesUnknown(unknown);
        EXPECT_EQ(Searched("C:\\", package), expected);
    }
}

TEST_F(PackageSearch, EachProductsOwnNamesFindItsDirectories) {
    m.Drive('C').Drive('Z');
    LayOutPackage(m);
    m.File("C:\\A\\ALPHA.DLL", "x")
        .File("C:\\B\\OMEGA.EXE", "x")
        .File("C:\\C\\BASE.DRV", "x")
        .File("C:\\C\\OMEGA.EXE", "x");
    Load();
    PackageProduct* second = package->next;
    package->next = nullptr;
    struct Case {
        const char* products;
        const PackageProduct* list;
        std::vector<std::string> found;
    } cases[] = {
        {"first", package, {"C:\\A", "C:\\C"}},
        {"second", second, {"C:\\B", "C:\\C"}},
        {"none", nullptr, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.products);
        EXPECT_EQ(Searched("C:\\", k.list), k.found);
        EXPECT_EQ(ListedOneByOne("C:\\", k.list), k.found);
    }
    package->next = second;
}

// The index answers what the first-character index and the alternate-name
// list answer, with the code page's case map: single-byte letters in any
// case, a double-byte character only as it is.
TEST(PackageNameIndex, HoldsWhatTheEntryAndAlternateListsHold) {
    struct Case {
        int codePage;
        const char* stored;
        const char* asked;
        bool holds;
    } cases[] = {
        {850, "ALPHA.DLL", "ALPHA.DLL", true},
        {850, "ALPHA.DLL", "alpha.dll", true},
        {850, "lower.dll", "LOWER.DLL", true},
        {850, "ALPHA.DLL", "ALPHA.DL", false},
        {850, "ALPHA.DLL", "ALPHA.DLLX", false},
        {850, "ALPHA.DLL", "", false},
        {850, "THIRTEEN1.DLL", "thirteen1.dll", true}, // the whole field, no zero
        {850, "\x90T\x90.DLL", "\x82t\x82.dll", true}, // É and é in code page 850
        {437, "\x90T\x90.DLL", "\x82t\x82.dll", true},
        {850,
         "\x81"
         "a.DLL",
         "\x81"
         "A.DLL",
         true}, // ü, then a letter
        {850,
         "\x81"
         "a.DLL",
         "\x9a"
         "A.DLL",
         true}, // ü and Ü
        {932,
         "\x81"
         "a.DLL",
         "\x81"
         "A.DLL",
         false}, // a double-byte character
        {932,
         "\x81"
         "a.DLL",
         "\x81"
         "a.dll",
         true},
        {932, "ALPHA.DLL", "alpha.dll", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.codePage) + " " + c.stored + " / " + c.asked);
        ResetServiceState();
        MachineFixture m;
        ProductFileLayout layout{.level = {.currentLevel = "AB05000_", .title = "Index"},
                                 .entries = {FileEntryFields{.name = c.stored, .mediaName = "M1"},
                                             FileEntryFields{.name = "ZED.DLL",
                                                             .mediaName = "M2",
                                                             .flagsA = ADD_BESIDE,
                                                             .alternateName = c.stored}}};
        m.Drive('C')
            .Toml("[country]\ncode-page = " + std::to_string(c.codePage))
            .File("C:\\PKG\\FIX\\P\\KVT$PROD.001", BuildProductFile(layout));
        m.Load();
        PackageProduct* list = nullptr;
        ASSERT_EQ(ReadProductFile(&list, "C:\\PKG\\FIX\\P"), 0);
        PackageNameIndex* index = BuildPackageNameIndex(list);
        EXPECT_EQ(PackageNameIndexHolds(index, c.asked), c.holds);
        EXPECT_EQ(FindPackageFile(c.asked, list) != nullptr, c.holds) << "the entry list";
        // Only as an alternate name now.
        list->files->entry.name[0] = '_';
        FreePackageNameIndex(index);
        index = BuildPackageNameIndex(list);
        EXPECT_EQ(PackageNameIndexHolds(index, c.asked), c.holds) << "the alternate name";
        FreePackageNameIndex(index);
        ReleasePackageProducts(&list);
    }
}

TEST(PackageNameIndex, FindsEveryNameOfALargePackageAndNoOther) {
    ResetServiceState();
    MachineFixture m;
    ProductFileLayout layout{.level = {.currentLevel = "AB05000_", .title = "Large"}};
    // Many names of few first characters, as a large package has.
    for (int i = 0; i < 3000; ++i) {
        std::string name = Numbered("FSB"[i % 3], 100000 + i, ".DLL");
        layout.entries.push_back({.name = name, .mediaName = Numbered('M', i, "")});
    }
    std::stable_sort(
        layout.entries.begin(), layout.entries.end(),
        [](const FileEntryFields& a, const FileEntryFields& b) { return a.name[0] < b.name[0]; });
    m.Drive('C').File("C:\\PKG\\FIX\\P\\KVT$PROD.001", BuildProductFile(layout));
    m.Load();
    PackageProduct* list = nullptr;
    ASSERT_EQ(ReadProductFile(&list, "C:\\PKG\\FIX\\P"), 0);
    PackageNameIndex* index = BuildPackageNameIndex(list);
    int held = 0, wrong = 0;
    for (int i = 0; i < 3000; ++i) {
        std::string name = Numbered("fsb"[i % 3], 100000 + i, ".dll");
        held += PackageNameIndexHolds(index, name.c_str());
        std::string other = Numbered("FSB"[(i + 1) % 3], 100000 + i, ".DLL");
        wrong += PackageNameIndexHolds(index, other.c_str());
    }
    EXPECT_EQ(held, 3000);
    EXPECT_EQ(wrong, 0);
    EXPECT_FALSE(PackageNameIndexHolds(nullptr, "F100000.DLL"));
    FreePackageNameIndex(index);
    ReleasePackageProducts(&list);
}
