/*
 * Checks which directories count as holding files of a service package, and how a search gathers
 * them. DirectoryHoldsPackageFiles judges one directory against the list of package products, and
 * SearchPackageDirectories walks down from a root and adds the matching directories to a node
 * list. Repeated searches share that list, which stays sorted by drive. A test declares its
 * drives, lays out the package on Z, adds its own files and then calls Load, which reads the
 * package.
 */
#include "products/PackageDirectories.h"
#include "platform/kernel/FileInfo.h"
#include "products/PackageFile.h"
#include "products/ProductFile.h"
#include "tests/products/ProductTestSupport.h"
#include "tests/support/MachineFixture.h"
#include "tools/mkpkg/ProductFileWriter.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace {

// Holds the machine, the package and the search result for a test. The package and the result
// start as null and are released after the test, so a test needs no cleanup of its own.
class PackageDirectories : public ::testing::Test {
  protected:
    // Two package products: the first brings ALPHA.DLL and an ADD_BESIDE
    // entry found through BASE.DRV, the second brings OMEGA.EXE.
    void LayOutPackage() {
        ProductFileLayout first{
            .level = {.currentLevel = "AB05000_", .title = "First"},
            .entries = {FileEntryFields{.name = "ALPHA.DLL", .mediaName = "ALPHA.DL_"},
                        FileEntryFields{.name = "NEW.DRV",
                                        .mediaName = "NEW.DR_",
                                        .flagsA = ADD_BESIDE,
                                        .alternateName = "BASE.DRV"}}};
        ProductFileLayout second{
            .level = {.currentLevel = "CD05000_", .title = "Second"},
            .entries = {FileEntryFields{.name = "OMEGA.EXE", .mediaName = "OMEGA.EX_"}}};
        m.File("Z:\\PKG\\FIX\\P1\\KVT$PROD.001", BuildProductFile(first));
        m.File("Z:\\PKG\\FIX\\P2\\KVT$PROD.001", BuildProductFile(second));
    }
    void Load() {
        m.Load();
        ASSERT_EQ(ReadPackageProducts(&package, "Z:\\PKG"), 0);
        ASSERT_NE(package, nullptr);
        // The second product is required because some tests match OMEGA.EXE, which is listed there
        // alone; without it they would fail for a misleading reason.
        ASSERT_NE(package->next, nullptr);
    }
    void TearDown() override {
        // In tests that never search, the result is still null here, so this call also receives an
        // empty list.
        FreeDirectoryNodes(&result);
        ReleasePackageProducts(&package);
    }

    MachineFixture m;
    PackageProduct* package = nullptr;
    DirectoryNode* result = nullptr;
};

} // namespace

TEST_F(PackageDirectories, ADirectoryHoldsPackageFilesByNameOrAlternateName) {
    m.Drive('C').Drive('Z');
    LayOutPackage();
    // Each directory stands for one way to match or miss. SECOND matches through the second
    // product, BESIDE through the alternate name BASE.DRV, and BYNAME despite its lower case.
    // HIDDEN matches although the file is hidden and system, while SUBONLY does not, because its
    // ALPHA.DLL is a folder.
    m.File("C:\\BYNAME\\alpha.dll", "x")
        .File("C:\\SECOND\\OMEGA.EXE", "x")
        .File("C:\\BESIDE\\BASE.DRV", "x")
        .File("C:\\ONLYNEW\\NEW.DRV", "x") // the added file itself is found by its name
        .File("C:\\HIDDEN\\ALPHA.DLL", "x")
        .Attributes("C:\\HIDDEN\\ALPHA.DLL", qrx::ATTR_HIDDEN | qrx::ATTR_SYSTEM)
        .File("C:\\OTHER\\GAMMA.DLL", "x")
        .Folder("C:\\EMPTY")
        .Folder("C:\\SUBONLY\\ALPHA.DLL");
    Load();
    struct Case {
        const char* directory;
        bool holds;
    } cases[] = {
        {"C:\\BYNAME", true},  {"C:\\SECOND", true},   {"C:\\BESIDE", true},
        {"C:\\ONLYNEW", true}, {"C:\\HIDDEN", true},   {"C:\\OTHER", false},
        {"C:\\EMPTY", false},  {"C:\\SUBONLY", false}, {"C:\\GONE", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.directory);
        EXPECT_EQ(DirectoryHoldsPackageFiles(c.directory, package), c.holds);
    }
}

TEST_F(PackageDirectories, ExcludedInstallationDirectoriesNeverCount) {
    m.Drive('C').Drive('Z');
    LayOutPackage();
    std::vector<std::string> excluded;
    // The exclusions form an array ended by a null pointer. Each entry lacks a drive, so "C:" is
    // put in front of it.
    for (const char* const* prefix = DirectoryExclusions; *prefix; ++prefix) {
        std::string directory = std::string("C:") + *prefix;
        excluded.push_back(directory);
        m.File(directory + "\\ALPHA.DLL", "x");
        // The BIN folder shows that an exclusion also covers what lies below the directory.
        m.File(directory + "\\BIN\\ALPHA.DLL", "x");
    }
    // An empty array would let the loop below pass without checking anything.
    ASSERT_EQ(excluded.size(), 3u);
    m.File("C:\\APPS\\ALPHA.DLL", "x");
    Load();
    for (const std::string& directory : excluded) {
        SCOPED_TRACE(directory);
        EXPECT_FALSE(DirectoryHoldsPackageFiles(directory.c_str(), package));
        EXPECT_FALSE(DirectoryHoldsPackageFiles((directory + "\\BIN").c_str(), package));
        // An excluded directory must also be recognised when it is spelt in lower case.
        std::string lower = directory;
        for (char& ch : lower)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_FALSE(DirectoryHoldsPackageFiles(lower.c_str(), package));
    }
    // The same file in an ordinary directory does count, so the refusals above are due to the
    // exclusions and not to a package that fails to match.
    EXPECT_TRUE(DirectoryHoldsPackageFiles("C:\\APPS", package));
}

TEST_F(PackageDirectories, SearchKeepsMatchingDirectoriesInWalkOrder) {
    m.Drive('C').Drive('Z');
    LayOutPackage();
    // The root itself holds a package file and is kept as "C:\", with its backslash. A holds none
    // and is left out, but the walk still goes into it and finds A\X.
    m.File("C:\\ALPHA.DLL", "x")
        .File("C:\\A\\X\\OMEGA.EXE", "x")
        .Folder("C:\\A\\Y")
        .File("C:\\B\\BASE.DRV", "x");
    Load();
    EXPECT_EQ(SearchPackageDirectories("C:\\", &result, package), 0);
    EXPECT_EQ(NodePaths(result), (std::vector<std::string>{"C:\\", "C:\\A\\X", "C:\\B"}));
}

TEST_F(PackageDirectories, ADRunIsMergedBetweenTheCAndERuns) {
    m.Drive('C').Drive('D').Drive('E').Drive('Z');
    LayOutPackage();
    m.File("C:\\C1\\ALPHA.DLL", "x")
        .File("C:\\C2\\ALPHA.DLL", "x")
        .File("D:\\D1\\ALPHA.DLL", "x")
        .File("D:\\D2\\ALPHA.DLL", "x")
        .File("E:\\E1\\ALPHA.DLL", "x");
    Load();
    ASSERT_EQ(SearchPackageDirectories("C:\\", &result, package), 0);
    ASSERT_EQ(SearchPackageDirectories("E:\\", &result, package), 0);
    // D is searched last, yet its directories must land between those of C and E. Within the run
    // D1 stays before D2, so the nodes are inserted as a group in walk order.
    ASSERT_EQ(SearchPackageDirectories("D:\\", &result, package), 0);
    EXPECT_EQ(NodePaths(result),
              (std::vector<std::string>{"C:\\C1", "C:\\C2", "D:\\D1", "D:\\D2", "E:\\E1"}));
}

TEST_F(PackageDirectories, ARootThatVanishedYieldsNothingAndNoError) {
    m.Drive('C').Drive('Z');
    LayOutPackage();
    m.File("C:\\KEEP\\ALPHA.DLL", "x");
    Load();
    // The first search puts one node in the list, so that the second can be seen to leave earlier
    // results alone.
    ASSERT_EQ(SearchPackageDirectories("C:\\KEEP", &result, package), 0);
    EXPECT_EQ(SearchPackageDirectories("C:\\GONE", &result, package), 0);
    EXPECT_EQ(NodePaths(result), (std::vector<std::string>{"C:\\KEEP"}));
}
