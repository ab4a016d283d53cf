/*
 * These tests run the search for level files over a simulated drive or a single directory and
 * compare the paths of the resulting product list. The list is linked through next and belongs to
 * the caller, so its paths are copied out before ReleaseProducts frees it. The cases cover the
 * order of the walk, names and contents that do not qualify, file attributes, and a directory that
 * is absent.
 */
#include "products/Inspection.h"
#include "base/ServiceState.h"
#include "log/Log.h"
#include "platform/kernel/FileInfo.h"
#include "products/FieldText.h"
#include "tests/products/ProductTestSupport.h"
#include "tests/support/MachineFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> LevelFile(const char* title) {
    return BuildLevelFile({.level = {.currentLevel = "AB01000_", .title = title}});
}

// The strings are copies, so they stay valid after the list is released. The list itself is left
// as it was, and a null list gives an empty vector.
std::vector<std::string> Paths(const ProductRecord* list) {
    std::vector<std::string> paths;
    for (const ProductRecord* p = list; p; p = p->next)
        paths.push_back(p->path);
    return paths;
}

} // namespace

// A directory's own files come before those of its subfolders, and the subfolders follow by name,
// whatever the order in which the files were added. Three entries must drop out: SYSLEVEL.TXT has
// a fitting name but the wrong content, LEVEL.AAA has the right content under the wrong name, and
// SYSLEVEL.DIR is a folder.
TEST(InspectDrive, FindsLevelFilesInWalkOrder) {
    MachineFixture m;
    m.Drive('C')
        .File("C:\\C\\SYSLEVEL.CCC", LevelFile("CCC"))
        .File("C:\\A\\B\\SYSLEVEL.BBB", LevelFile("BBB"))
        .File("C:\\A\\SYSLEVEL.AAA", LevelFile("AAA"))
        .File("C:\\SYSLEVEL.TOP", LevelFile("TOP"))
        .File("C:\\A\\SYSLEVEL.TXT", "not a level file at all")
        .File("C:\\A\\LEVEL.AAA", LevelFile("wrong name"))
        .Folder("C:\\A\\SYSLEVEL.DIR");
    m.Load();
    ProductRecord* products = nullptr;
    EXPECT_EQ(InspectDrive('C', &products), 0);
    EXPECT_EQ(Paths(products),
              (std::vector<std::string>{"C:\\SYSLEVEL.TOP", "C:\\A\\SYSLEVEL.AAA",
                                        "C:\\A\\B\\SYSLEVEL.BBB", "C:\\C\\SYSLEVEL.CCC"}));
    ReleaseProducts(&products);
}

// Attributes on a file do not hide it from the search, and two files with the same name and title
// stay two products because they lie in different directories.
TEST(InspectDrive, ReadsHiddenSystemAndReadOnlyLevelFilesAndKeepsDuplicates) {
    MachineFixture m;
    m.Drive('C')
        .File("C:\\ONE\\SYSLEVEL.XYZ", LevelFile("Same"))
        .File("C:\\TWO\\SYSLEVEL.XYZ", LevelFile("Same"))
        .Attributes("C:\\ONE\\SYSLEVEL.XYZ", qrx::ATTR_HIDDEN | qrx::ATTR_SYSTEM)
        .Attributes("C:\\TWO\\SYSLEVEL.XYZ", qrx::ATTR_READONLY | qrx::ATTR_ARCHIVE);
    m.Load();
    ProductRecord* products = nullptr;
    EXPECT_EQ(InspectDrive('C', &products), 0);
    EXPECT_EQ(Paths(products),
              (std::vector<std::string>{"C:\\ONE\\SYSLEVEL.XYZ", "C:\\TWO\\SYSLEVEL.XYZ"}));
    ReleaseProducts(&products);
}

TEST(ReadDirectoryLevelFiles, NamesTheSystemCannotHoldHideNoLevelFile) {
    MachineFixture m;
    m.Drive('C')
        .File("C:\\D\\SYSLEVEL.AAA", LevelFile("A"))
        .File("C:\\D\\SYSLEVEL.ZZZ", LevelFile("Z"));
    m.Load();
    // Each sorts between the two level files: a character no name may hold,
    // one the code page lacks, an accent in decomposed form.
    for (const char* host : {"SYSLEVEL.B?B", "SYSLEVEL.\xe6\x97\xa5", "SYSLEVEL.E\xcc\x81"})
        std::ofstream(m.HostPath("C:\\D") + "/" + host) << "x";

    ResetServiceState();
    std::strcpy(serviceState.logPath, "C:\\TENDRAK.LOG");
    ResetLogState();
    // The log has to be open during the read, or the missing message checked below would prove
    // nothing. Its path must be in serviceState before this call.
    ASSERT_EQ(OpenLog(), 0);
    ProductRecord* products = nullptr;
    EXPECT_EQ(ReadDirectoryLevelFiles("C:\\D", &products), 0);
    // The log is closed before the test reads it back through the host's file system.
    CloseLog();
    ResetLogState();

    EXPECT_EQ(Paths(products),
              (std::vector<std::string>{"C:\\D\\SYSLEVEL.AAA", "C:\\D\\SYSLEVEL.ZZZ"}));
    std::ifstream in(m.HostPath("C:\\TENDRAK.LOG"), std::ios::binary);
    std::stringstream log;
    log << in.rdbuf();
    EXPECT_EQ(log.str().find("have been ignored"), std::string::npos);
    ReleaseProducts(&products);
}

TEST(ReadDirectoryLevelFiles, AMissingDirectoryIsAnError) {
    MachineFixture m;
    m.Drive('C');
    m.Load();
    ProductRecord* products = nullptr;
    // The error reaches the caller and the list head stays null, so there is nothing to release.
    EXPECT_EQ(ReadDirectoryLevelFiles("C:\\GONE", &products), 3);
    EXPECT_EQ(products, nullptr);
}
