/*
 * Checks renaming, deleting, copying and the making and removing of folders on a machine each test
 * builds for itself. Drives, files and folders are described on a MachineFixture and take effect
 * at Load, after which the kernel calls run, mostly from tables of cases. Results are checked from
 * two sides: the code a call answers, and what the host file system or a later kernel query then
 * shows. Several tables run against one machine without resetting it, so their rows depend on the
 * order they stand in.
 */
#include "platform/kernel/ExtendedAttributes.h"
#include "platform/kernel/FileInfo.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Find.h"
#include "platform/kernel/Paths.h"
#include "tests/kernel_files/HostFiles.h"
#include "tests/kernel_files/HostLimits.h"
#include "tests/support/MachineFixture.h"

#include <gtest/gtest.h>

#include <string>

using namespace qrx;

namespace {

// Opens an existing file for reading and leaves it open; the caller must close the handle. A
// failed open is reported as a test failure but does not stop the test.
FileHandle OpenForReading(const char* path, uint16_t share = SHARE_DENY_NONE) {
    FileHandle h = NO_HANDLE;
    uint16_t action;
    EXPECT_EQ(OpenFile(path, &h, &action, 0, 0, OPEN_IF_EXISTS, ACCESS_READ | share), RC_OK)
        << path;
    return h;
}

std::string FirstName(const char* pattern) {
    FindHandle h = FIND_NEW;
    FindEntry e;
    if (FindFirst(pattern, &h, 0x37, &e) != RC_OK)
        return "<none>";
    (void)FindClose(h);
    return e.name;
}

} // namespace

TEST(RenameFile, MovesWithinADriveWithTheNewSpelling) {
    MachineFixture m;
    m.Drive('C').Drive('D').File("C:\\A\\old.txt", "o").File("C:\\B\\TAKEN", "t").Folder("C:\\B");
    m.File("C:\\RO.TXT", "r").Attributes("C:\\RO.TXT", ATTR_READONLY);
    m.Load();
    // Each row starts from what the rows before it left. The file goes from old.txt to New.Txt to
    // new.txt, the three refused moves must leave it there, and the last row renames its folder,
    // which is why the checks below look in C:\BB.
    struct Case {
        const char* from;
        const char* to;
        Result rc;
    } cases[] = {
        {"C:\\A\\OLD.TXT", "C:\\B\\New.Txt", RC_OK},
        {"C:\\B\\NEW.TXT", "C:\\B\\new.txt", RC_OK}, // only the case changes
        {"C:\\B\\new.txt", "C:\\B\\taken", RC_ACCESS_DENIED},
        {"C:\\B\\new.txt", "D:\\new.txt", RC_NOT_SAME_DEVICE},
        {"C:\\B\\new.txt", "C:\\NO\\new.txt", RC_PATH_NOT_FOUND},
        {"C:\\B\\GONE", "C:\\B\\X", RC_FILE_NOT_FOUND},
        {"C:\\RO.TXT", "C:\\B\\RO.TXT", RC_OK}, // read-only files may move
        {"C:\\B", "C:\\BB", RC_OK},             // folders too
    };
    for (const Case& c : cases)
        EXPECT_EQ(RenameFile(c.from, c.to), c.rc) << c.from << " -> " << c.to;
    EXPECT_EQ(ReadHostFile(m.HostPath("C:\\BB\\new.txt")), "o");
    EXPECT_EQ(FirstName("C:\\BB\\NEW.*"), "new.txt"); // the listing saw the change
    EXPECT_EQ(ReadHostFile(m.HostPath("C:\\BB\\TAKEN")), "t");
    EXPECT_FALSE(HostExists(m.HostPath("C:\\A\\old.txt")));
}

TEST(DeleteFile, RefusesFoldersReadOnlyAndOpenFiles) {
    MachineFixture m;
    m.Drive('C').File("C:\\DEL.TXT", "d").File("C:\\RO.TXT", "r").File("C:\\OPEN.TXT", "o");
    m.Folder("C:\\DIR").Attributes("C:\\RO.TXT", ATTR_READONLY);
    m.Load();
    // Held through the whole table, so that the OPEN.TXT row meets an open file even though this
    // open denies nothing to others.
    FileHandle h = OpenForReading("C:\\OPEN.TXT");
    // `stays` is whether the host still has the path after the call. It is false both for a file
    // just deleted and for one that was never there.
    struct Case {
        const char* path;
        Result rc;
        bool stays;
    } cases[] = {
        {"C:\\del.txt", RC_OK, false},
        {"C:\\DEL.TXT", RC_FILE_NOT_FOUND, false},
        {"C:\\RO.TXT", RC_ACCESS_DENIED, true},
        {"C:\\DIR", RC_ACCESS_DENIED, true},
        {"C:\\OPEN.TXT", RC_SHARING_VIOLATION, true},
        {"C:\\NO\\X", RC_PATH_NOT_FOUND, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DeleteFile(c.path), c.rc) << c.path;
        EXPECT_EQ(HostExists(m.HostPath(c.path)), c.stays) << c.path;
    }
    (void)CloseFile(h);
    // The same call that was refused in the table succeeds once the handle is closed, so the open
    // alone was the reason.
    EXPECT_EQ(DeleteFile("C:\\OPEN.TXT"), RC_OK);
    EXPECT_EQ(FirstName("C:\\OPEN.*"), "<none>");
}

// Each drive's current directory, and every folder above it, stays where
// it is: only folders beside them move.
TEST(RenameFile, CurrentDirectoriesAndTheFoldersAboveThemStay) {
    MachineFixture m;
    m.Drive('C').Drive('D').Folder("C:\\TOP\\CWD").Folder("C:\\TOP\\OTHER");
    m.Folder("D:\\HERE");
    m.Load();
    ASSERT_EQ(SetCurrentDirectory("C:\\TOP\\CWD"), RC_OK);
    ASSERT_EQ(SetCurrentDirectory("D:\\HERE"), RC_OK); // current on D while C is the current drive
    // The first four rows must change nothing, as later rows and the host checks use the same
    // paths.
    struct Case {
        const char* from;
        const char* to;
        Result rc;
    } cases[] = {
        {"C:\\top\\cwd", "C:\\TOP\\MOVED", RC_CURRENT_DIRECTORY},
        {"C:\\TOP", "C:\\TOP2", RC_CURRENT_DIRECTORY},
        {"C:\\TOP\\CWD", "C:\\TOP\\Cwd", RC_CURRENT_DIRECTORY}, // a change of case too
        {"D:\\HERE", "D:\\THERE", RC_CURRENT_DIRECTORY},
        {"C:\\TOP\\OTHER", "C:\\TOP\\OTHER2", RC_OK},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RenameFile(c.from, c.to), c.rc) << c.from << " -> " << c.to;
    EXPECT_TRUE(HostExists(m.HostPath("C:\\TOP\\CWD")));
    EXPECT_TRUE(HostExists(m.HostPath("D:\\HERE")));
    // Moving C's current directory to the root frees TOP, so the rename refused in the table now
    // succeeds.
    ASSERT_EQ(SetCurrentDirectory("C:\\"), RC_OK);
    EXPECT_EQ(RenameFile("C:\\TOP", "C:\\TOP2"), RC_OK);
}

TEST(CopyFile, CopiesContentsAttributesTimesAndExtendedAttributes) {
    MachineFixture m;
    m.Drive('C').File("C:\\SRC.DLL", "new code").Modified("C:\\SRC.DLL", 2001, 2, 3, 4, 5, 6);
    m.ExtendedAttribute("C:\\SRC.DLL", ".VERSION", "2.0", EA_NEEDED);
    m.Attributes("C:\\SRC.DLL", ATTR_READONLY | ATTR_SYSTEM);
    // The old target is longer than the source, 16 bytes against 8, so a copy that failed to cut
    // it would show a leftover tail. STALE shows whether the target's own extended attributes are
    // dropped.
    m.File("C:\\DST.DLL", "old code, longer").ExtendedAttribute("C:\\DST.DLL", "STALE", "s");
    m.Load();
    // Has to come before the replacing copy: it shows that without COPY_REPLACE an existing target
    // is refused and keeps its contents.
    EXPECT_EQ(CopyFile("C:\\SRC.DLL", "C:\\DST.DLL", 0), RC_FILE_EXISTS);
    EXPECT_EQ(ReadHostFile(m.HostPath("C:\\DST.DLL")), "old code, longer");
    ASSERT_EQ(CopyFile("C:\\src.dll", "C:\\dst.dll", COPY_REPLACE), RC_OK);
    ASSERT_EQ(CopyFile("C:\\SRC.DLL", "C:\\Fresh.Dll", 0), RC_OK);
    // The replaced target and the newly made one must end up alike.
    for (const char* copy : {"C:\\DST.DLL", "C:\\Fresh.Dll"}) {
        EXPECT_EQ(ReadHostFile(m.HostPath(copy)), "new code") << copy;
        FileStatus from{}, to{};
        ASSERT_EQ(QueryPathInfo("C:\\SRC.DLL", &from), RC_OK);
        ASSERT_EQ(QueryPathInfo(copy, &to), RC_OK);
        // The read-only bit carried over here is also what makes the second replacing copy, after
        // the loop, answer RC_ACCESS_DENIED.
        EXPECT_EQ(to.attributes, ATTR_READONLY | ATTR_SYSTEM) << copy;
        EXPECT_EQ(to.lastWriteDate, from.lastWriteDate) << copy;
        EXPECT_EQ(to.lastWriteTime, from.lastWriteTime) << copy;
        char value[8];
        uint16_t length = 0;
        uint8_t flags = 0;
        ASSERT_EQ(ReadExtendedAttribute(copy, ".VERSION", value, sizeof value, &length, &flags),
                  RC_OK);
        EXPECT_EQ(std::string(value, length), "2.0") << copy;
        EXPECT_EQ(flags, EA_NEEDED) << copy;
        // An attribute that is not there still answers RC_OK, with length 0, so the length is what
        // tells. Fresh.Dll never had STALE and reads the same way.
        ASSERT_EQ(ReadExtendedAttribute(copy, "STALE", value, sizeof value, &length, &flags),
                  RC_OK);
        EXPECT_EQ(length, 0u) << copy;
    }
    // A read-only target is not overwritten, nor is a missing source invented.
    EXPECT_EQ(CopyFile("C:\\SRC.DLL", "C:\\DST.DLL", COPY_REPLACE), RC_ACCESS_DENIED);
    EXPECT_EQ(CopyFile("C:\\NONE", "C:\\X", 0), RC_FILE_NOT_FOUND);
}

TEST(CopyFile, OpensOfSourceOrTargetThatForbidItAnswer32) {
    // The copy reads SRC and writes DST. An open of DST therefore blocks it by denying writes or
    // by having write access itself, while an open of SRC blocks it only by denying reads.
    struct Case {
        const char* held; // the file another open holds
        uint16_t openMode;
        Result rc;
    } cases[] = {
        {"C:\\DST", ACCESS_READ | SHARE_DENY_WRITE, RC_SHARING_VIOLATION},
        {"C:\\DST", ACCESS_READWRITE | SHARE_DENY_NONE, RC_SHARING_VIOLATION},
        {"C:\\DST", ACCESS_READ | SHARE_DENY_NONE, RC_OK},
        {"C:\\SRC", ACCESS_READ | SHARE_DENY_READ, RC_SHARING_VIOLATION},
        {"C:\\SRC", ACCESS_READ | SHARE_DENY_READWRITE, RC_SHARING_VIOLATION},
        {"C:\\SRC", ACCESS_READ | SHARE_DENY_WRITE, RC_OK},
    };
    for (const Case& c : cases) {
        // A new machine for each row, since a copy that succeeds changes DST.
        MachineFixture m;
        m.Drive('C').File("C:\\SRC", "new").File("C:\\DST", "old");
        m.Load();
        FileHandle h = NO_HANDLE;
        uint16_t action;
        ASSERT_EQ(OpenFile(c.held, &h, &action, 0, 0, OPEN_IF_EXISTS, c.openMode), RC_OK);
        EXPECT_EQ(CopyFile("C:\\SRC", "C:\\DST", COPY_REPLACE), c.rc)
            << c.held << " " << std::hex << c.openMode;
        (void)CloseFile(h);
        // A refused copy must leave the old contents whole, not just answer the right code.
        EXPECT_EQ(ReadHostFile(m.HostPath("C:\\DST")), c.rc == RC_OK ? "new" : "old") << c.held;
    }
}

// A copy that cannot be stored whole (a full disk, here a file-size limit)
// leaves neither an empty new target nor an emptied old one.
TEST(CopyFile, ACopyThatDoesNotFitLeavesNoTargetBehind) {
    MachineFixture m;
    m.Drive('C').File("C:\\SRC", std::string(64 * 1024, 's')).File("C:\\OLD", "old");
    m.Load();
    // Kept outside the block so that the results are checked after the limit has ended; only the
    // two copies run under it. The source is 65536 bytes against a limit of 4096, so neither copy
    // can fit.
    Result toNew, overOld;
    {
        FileSizeLimit limit(4096);
        toNew = CopyFile("C:\\SRC", "C:\\NEW", 0);
        overOld = CopyFile("C:\\SRC", "C:\\OLD", COPY_REPLACE);
    }
    EXPECT_EQ(toNew, RC_DISK_FULL);
    EXPECT_FALSE(HostExists(m.HostPath("C:\\NEW")));
    EXPECT_EQ(FirstName("C:\\NEW"), "<none>");
    EXPECT_EQ(overOld, RC_DISK_FULL);
    EXPECT_EQ(ReadHostFile(m.HostPath("C:\\OLD")), "old");
    // Passing 0 also proves that nothing was left behind, as an existing NEW would answer
    // RC_FILE_EXISTS.
    EXPECT_EQ(CopyFile("C:\\SRC", "C:\\NEW", 0), RC_OK); // without the limit it fits
}

TEST(Directories, CreateAndRemove) {
    MachineFixture m;
    m.Drive('C').File("C:\\FULL\\F", "f").Folder("C:\\CWD");
    m.Load();
    // The rows build on each other: New cannot be removed while it holds Inner, goes once Inner is
    // gone, and then a second removal answers RC_PATH_NOT_FOUND, where DeleteFile answers
    // RC_FILE_NOT_FOUND for a missing file.
    struct Case {
        Result (*call)(const char*);
        const char* path;
        Result rc;
    } cases[] = {
        {CreateDirectory, "C:\\New", RC_OK},
        {CreateDirectory, "C:\\NEW", RC_ACCESS_DENIED}, // exists already
        {CreateDirectory, "C:\\A\\B", RC_PATH_NOT_FOUND},
        {CreateDirectory, "C:\\New\\Inner", RC_OK},
        {RemoveDirectory, "C:\\NEW", RC_DIRECTORY_NOT_EMPTY},
        {RemoveDirectory, "C:\\new\\inner", RC_OK},
        {RemoveDirectory, "C:\\NEW", RC_OK},
        {RemoveDirectory, "C:\\NEW", RC_PATH_NOT_FOUND},
        {RemoveDirectory, "C:\\FULL\\F", RC_PATH_NOT_FOUND}, // a file
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.call(c.path), c.rc) << c.path;
    // CWD is empty, so being the current directory is the only thing that keeps it from being
    // removed.
    ASSERT_EQ(SetCurrentDirectory("C:\\CWD"), RC_OK);
    EXPECT_EQ(RemoveDirectory("C:\\CWD"), RC_CURRENT_DIRECTORY);
    EXPECT_TRUE(HostExists(m.HostPath("C:\\CWD")));
    EXPECT_EQ(FirstName("C:\\NEW"), "<none>");
}
