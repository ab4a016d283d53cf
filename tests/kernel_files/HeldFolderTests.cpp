// Moves inside a folder held by its handle: names looked up as every name
// is, what a move never replaces, and the folder followed when another
// program moves it.

#include "platform/kernel/FileInfo.h"
#include "platform/kernel/HeldFolder.h"
#include "tests/kernel_files/HostFiles.h"
#include "tests/support/MachineFixture.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace qrx;

TEST(HeldFolder, MovesFindNamesWithoutCaseAndReplaceOnlyWhatTheyMay) {
    MachineFixture m;
    m.Drive('C');
    m.File("C:\\DIR\\Vga.Dll", "old vga").File("C:\\DIR\\new", "new").File("C:\\DIR\\x", "x");
    m.File("C:\\DIR\\RO.DLL", "ro").Attributes("C:\\DIR\\RO.DLL", ATTR_READONLY);
    m.Folder("C:\\DIR\\SUB").File("C:\\FILE", "f");
    m.Load();
    FolderHandle folder = NO_FOLDER;
    EXPECT_EQ(HoldFolder("C:\\FILE", &folder), RC_PATH_NOT_FOUND);
    EXPECT_EQ(HoldFolder("C:\\NONE", &folder), RC_PATH_NOT_FOUND);
    ASSERT_EQ(HoldFolder("C:\\DIR", &folder), RC_OK);
    struct Case {
        const char* from;
        const char* to;
        bool replace;
        Result rc;
    } cases[] = {
        {"VGA.DLL", "KVT00000", false, RC_OK},     // found without case, new name as given
        {"new", "x", false, RC_FILE_EXISTS},       // taken, and no replacing asked
        {"new", "RO.DLL", true, RC_ACCESS_DENIED}, // read-only stays
        {"new", "SUB", true, RC_ACCESS_DENIED},    // a folder stays
        {"SUB", "Y", false, RC_ACCESS_DENIED},     // only files move
        {"GONE", "Y", false, RC_FILE_NOT_FOUND},   //
        {"new", "A\\B", false, RC_INVALID_NAME},   // one name, no path
        {"KVT00000", "vga.dll", true, RC_OK},      // back, spelt as given
        {"new", "X", true, RC_OK},                 // replaces x, keeping its spelling
    };
    for (const Case& c : cases)
        EXPECT_EQ(MoveInFolder(folder, c.from, c.to, c.replace), c.rc) << c.from << " -> " << c.to;
    EXPECT_EQ(ReadHostFile(m.HostPath("C:\\DIR\\vga.dll")), "old vga");
    EXPECT_EQ(ReadHostFile(m.HostPath("C:\\DIR\\x")), "new");
    EXPECT_EQ(ReadHostFile(m.HostPath("C:\\DIR\\RO.DLL")), "ro");
    EXPECT_FALSE(HostExists(m.HostPath("C:\\DIR\\new")));
    EXPECT_FALSE(HostExists(m.HostPath("C:\\DIR\\KVT00000")));

    EXPECT_EQ(SetAttributesInFolder(folder, "VGA.DLL", ATTR_HIDDEN), RC_OK);
    uint16_t attributes = 0;
    ASSERT_EQ(QueryFileAttributes("C:\\DIR\\VGA.DLL", &attributes), RC_OK);
    EXPECT_EQ(attributes & 0x07, ATTR_HIDDEN);
    EXPECT_EQ(ReleaseFolder(folder), RC_OK);
}

TEST(HeldFolder, FollowsTheFolderWhenAnotherProgramMovesIt) {
    MachineFixture m;
    m.Drive('C').File("C:\\DIR\\A", "a");
    m.Load();
    FolderHandle folder = NO_FOLDER;
    ASSERT_EQ(HoldFolder("C:\\DIR", &folder), RC_OK);
    std::filesystem::rename(m.HostPath("C:\\DIR"), m.HostPath("C:\\AWAY"));
    std::filesystem::create_directory(m.HostPath("C:\\DIR"));
    EXPECT_EQ(MoveInFolder(folder, "A", "B", false), RC_OK);
    EXPECT_EQ(SetAttributesInFolder(folder, "B", ATTR_READONLY), RC_OK);
    EXPECT_EQ(ReadHostFile(m.HostPath("C:\\AWAY\\B")), "a");
    uint16_t attributes = 0;
    ASSERT_EQ(QueryFileAttributes("C:\\AWAY\\B", &attributes), RC_OK);
    EXPECT_EQ(attributes & 0x07, ATTR_READONLY);
    EXPECT_TRUE(std::filesystem::is_empty(m.HostPath("C:\\DIR")));
    EXPECT_EQ(ReleaseFolder(folder), RC_OK);
}
