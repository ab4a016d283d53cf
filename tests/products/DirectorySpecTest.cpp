/*
 * These tests check how a directory text is turned into a kind and a cleaned-up path, and how
 * later questions are answered from that pair. Classification looks at the disks, so those tests
 * describe a machine with MachineFixture and call Load before anything else. The search root and
 * the membership test then take the classified text and its kind, not the raw text. The last group
 * covers the boot drive reference, which takes its letter from serviceState.bootDrive or, while
 * that is empty, from the platform.
 */
#include "products/DirectorySpec.h"
#include "base/ServiceState.h"
#include "tests/support/MachineFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(ClassifyDirectorySpec, EveryFormAndKind) {
    MachineFixture m;
    m.Drive('C').Drive('D').Drive('E').Drive('N', "network");
    // APPS lies on two drives, ONLYE on E alone and REMOTE on the network drive alone, so the "+:"
    // cases can tell "on some local drive" from "on no drive that counts".
    m.Folder("C:\\APPS\\SUB").Folder("D:\\APPS").Folder("D:\\X\\SUB").Folder("E:\\ONLYE");
    m.Folder("N:\\REMOTE");
    m.Load();
    // Only the drive and directory of the anchor matter, and the file itself is never created. For
    // "..\APPS\*" the directory is D:\X, its parent is D:\, and the result is D:\APPS as a tree.
    const char* anchor = "D:\\X\\SYSLEVEL.QRX";

    struct Case {
        const char* spec;
        uint16_t kind;
        // The text is expected for invalid specs too. A tree loses its "\*" while a whole drive
        // keeps it, so a reader of the text also needs the kind.
        const char* out;
    } cases[] = {
        {"C:\\APPS", SPEC_DIRECTORY, "C:\\APPS"},
        {"c:\\apps", SPEC_DIRECTORY, "c:\\apps"},
        {"C:\\NOPE", SPEC_INVALID, "C:\\NOPE"},
        {"C:\\", SPEC_DIRECTORY_MARKED, "C:\\"},
        {"C:\\APPS\\", SPEC_DIRECTORY_MARKED, "C:\\APPS\\"},
        {"C:\\*", SPEC_WHOLE_DRIVE, "C:\\*"},
        {"C:\\APPS\\*", SPEC_TREE, "C:\\APPS"},
        {"C:\\NOPE\\*", SPEC_INVALID, "C:\\NOPE"},
        {"\\APPS", SPEC_DIRECTORY, "D:\\APPS"}, // the anchor's drive
        {"\\*", SPEC_WHOLE_DRIVE, "D:\\*"},
        {".\\SUB", SPEC_DIRECTORY, "D:\\X\\SUB"}, // the anchor's directory
        {"..\\APPS\\*", SPEC_TREE, "D:\\APPS"},
        {"+:\\ONLYE", SPEC_DIRECTORY_MARKED, "+:\\ONLYE"}, // exists on some drive
        {"+:\\APPS\\*", SPEC_TREE, "+:\\APPS"},
        {"+:\\NONE", SPEC_INVALID, "+:\\NONE"},
        {"+:\\REMOTE", SPEC_INVALID, "+:\\REMOTE"}, // only on a network drive
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        char out[qrx::MAX_PATH_LENGTH];
        EXPECT_EQ(ClassifyDirectorySpec(out, c.spec, anchor), c.kind);
        EXPECT_STREQ(out, c.out);
    }
}

TEST(ClassifyDirectorySpec, APeriodFormThePlatformCannotQualifyIsInvalidAndEmpty) {
    MachineFixture m;
    m.Drive('C');
    m.Load();
    // The text has 2 + 250 + 1 + 20 = 273 characters even before the anchor's directory is put in
    // front, which is more than a path buffer holds.
    std::string longName = ".\\" + std::string(250, 'L') + "\\" + std::string(20, 'M');
    char out[qrx::MAX_PATH_LENGTH];
    // The filling shows that the empty result is written by the call and was not there before.
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(ClassifyDirectorySpec(out, longName.c_str(), "C:\\DEEP\\SYSLEVEL.ABC"), SPEC_INVALID);
    EXPECT_STREQ(out, "");
}

TEST(ClassifyDirectorySpec, ATextTooLongForAPathIsInvalidNeverCut) {
    MachineFixture m;
    m.Drive('C').Folder("C:\\" + std::string(200, 'A'));
    m.Load();
    // Cut to the path length, the backslash form would name the existing folder.
    std::string forms[] = {"\\" + std::string(200, 'A') + std::string(100, '\\'),
                           "C:\\" + std::string(300, 'A'), "\\" + std::string(400, 'A')};
    // The three forms are 301, 303 and 401 characters long, and the first and last would still
    // gain the anchor's drive. Each must leave an empty text, not a shortened one.
    for (const std::string& spec : forms) {
        char out[qrx::MAX_PATH_LENGTH + 8];
        std::memset(out, 'x', sizeof out);
        EXPECT_EQ(ClassifyDirectorySpec(out, spec.c_str(), "C:\\SYSLEVEL.ABC"), SPEC_INVALID);
        EXPECT_STREQ(out, "");
    }
}

TEST(DirectorySpecSearchRoot, TreeAndWholeDriveFormsSearchFromTheirDirectory) {
    char root[qrx::MAX_PATH_LENGTH];
    // A tree needs no change here because classification has already removed its "\*". The
    // whole-drive form still carries the star, so "E:\*" has to become "E:\".
    EXPECT_TRUE(DirectorySpecSearchRoot(root, "C:\\APPS", SPEC_TREE));
    EXPECT_STREQ(root, "C:\\APPS");
    EXPECT_TRUE(DirectorySpecSearchRoot(root, "E:\\*", SPEC_WHOLE_DRIVE));
    EXPECT_STREQ(root, "E:\\");
    // The kinds that stand for a single directory, and the invalid one, have no root to search
    // from. The answer is the return value alone.
    EXPECT_FALSE(DirectorySpecSearchRoot(root, "C:\\APPS", SPEC_DIRECTORY));
    EXPECT_FALSE(DirectorySpecSearchRoot(root, "C:\\", SPEC_DIRECTORY_MARKED));
    EXPECT_FALSE(DirectorySpecSearchRoot(root, "C:\\NOPE", SPEC_INVALID));
}

// The same answer for the selection and the membership of a directory:
// a tree holds its own directory and those below it, never a sibling
// whose name merely begins the same.
TEST(DirectoryUnderSpec, EachKindNamesItsDirectories) {
    MachineFixture m;
    m.Drive('C');
    m.Load();
    // Letter case is ignored throughout. For a tree, a matching beginning is not enough: after the
    // 7 characters of C:\APPS the directory must end or go on with a backslash, so C:\APPS2 is
    // outside. A whole drive compares the drive only, and an empty directory is under none.
    struct Case {
        const char* directory;
        const char* classified;
        uint16_t kind;
        bool under;
    } cases[] = {
        {"C:\\APPS", "C:\\APPS", SPEC_DIRECTORY, true},
        {"c:\\Apps", "C:\\APPS", SPEC_DIRECTORY, true},
        {"C:\\APPS\\SUB", "C:\\APPS", SPEC_DIRECTORY, false},
        {"C:\\", "C:\\", SPEC_DIRECTORY_MARKED, true},
        {"C:\\APPS", "C:\\", SPEC_DIRECTORY_MARKED, false},
        {"C:\\APPS", "C:\\APPS", SPEC_TREE, true},
        {"C:\\APPS\\SUB\\DEEP", "c:\\apps", SPEC_TREE, true},
        {"C:\\APPS2", "C:\\APPS", SPEC_TREE, false},
        {"C:\\APP", "C:\\APPS", SPEC_TREE, false},
        {"D:\\APPS\\SUB", "C:\\APPS", SPEC_TREE, false},
        {"C:\\ANY\\WHERE", "c:\\*", SPEC_WHOLE_DRIVE, true},
        {"d:\\ANY", "D:\\*", SPEC_WHOLE_DRIVE, true},
        {"E:\\ANY", "D:\\*", SPEC_WHOLE_DRIVE, false},
        {"", "D:\\*", SPEC_WHOLE_DRIVE, false},
        {"C:\\APPS", "C:\\APPS", SPEC_INVALID, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DirectoryUnderSpec(c.directory, c.classified, c.kind), c.under)
            << c.directory << " under " << c.classified << " kind " << c.kind;
}

TEST(ExpandBootDriveReferences, ReplacesOnlyBootDriveReferences) {
    ResetServiceState();
    // Only the letter replaces the reference. The colon in "D:\QRX" comes from the source text,
    // which is why "%BOOTDRIVE%;%BOOTDRIVE%" gives "D;D".
    std::strcpy(serviceState.bootDrive, "D:");
    struct Case {
        const char* source;
        // The size includes the closing zero. With 4, "%BOOTDRIVE%:\QRX" is cut to the three
        // characters "D:\", and with 1 there is room for the zero alone.
        uint16_t size;
        const char* result;
        // A reference counts only when its letter reached the output, so the case of size 1
        // expects 0.
        uint16_t count;
    } cases[] = {
        {"%BOOTDRIVE%:\\QRX", 260, "D:\\QRX", 1},
        {"%bootDrive%:\\QRX", 260, "D:\\QRX", 1},
        {"%PATH%:\\QRX", 260, "%PATH%:\\QRX", 0},
        // The closing sign of another name opens the next reference.
        {"%PATH%BOOTDRIVE%\\X", 260, "%PATHD\\X", 1},
        {"%BOOTDRIVE%;%BOOTDRIVE%", 260, "D;D", 2},
        {"100%", 260, "100%", 0},
        {"%BOOTDRIVE", 260, "%BOOTDRIVE", 0},
        {"%BOOTDRIVE%:\\QRX", 4, "D:\\", 1},
        {"ABCDEF", 4, "ABC", 0},
        {"%BOOTDRIVE%", 1, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        // The buffer is larger than the largest size used, 260, so the byte just behind the size
        // can be examined in every case.
        char out[300];
        std::memset(out, 'x', sizeof out);
        EXPECT_EQ(ExpandBootDriveReferences(c.source, out, c.size), c.count);
        EXPECT_STREQ(out, c.result);
        EXPECT_EQ(out[c.size], 'x'); // nothing written past the size
    }
}

TEST(ExpandBootDriveReferences, BootedFromCGivesC) {
    ResetServiceState();
    std::strcpy(serviceState.bootDrive, "C:");
    char out[64];
    ExpandBootDriveReferences("%BOOTDRIVE%:\\QRX", out, sizeof out);
    EXPECT_STREQ(out, "C:\\QRX");
}

TEST(ExpandBootDriveReferences, BeforeStartUpHasSetTheBootDriveThePlatformsIsUsed) {
    MachineFixture m;
    // C exists beside the boot drive E, so an answer that simply assumed C would fail.
    m.Boot('E').Drive('C').Drive('E');
    m.Load();
    ResetServiceState(); // bootDrive still empty
    char out[64];
    EXPECT_EQ(ExpandBootDriveReferences("%BOOTDRIVE%:\\QRX", out, sizeof out), 1);
    EXPECT_STREQ(out, "E:\\QRX");
}
