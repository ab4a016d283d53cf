/*
 * Runs a table of open, search, information, attribute, copy, rename and directory calls, and
 * compares the number of open host descriptors before and after every row. The helpers close what
 * they open, so a handle still held by the caller does not pass for a leak. One machine serves the
 * whole table and rows build on earlier ones: the copy makes the file that is then renamed and
 * deleted, and the new folder is made before it is removed. The result code is compared too, which
 * shows that a row really took the success or failure path it is named after.
 */
#include "platform/kernel/ExtendedAttributes.h"
#include "platform/kernel/FileInfo.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Find.h"
#include "platform/kernel/Paths.h"
#include "tests/support/MachineFixture.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <string>

using namespace qrx;

namespace {

// The host descriptors this process holds now.
int OpenDescriptors() {
    // The descriptor that opendir needs for the listing is itself in the listing. It adds one to
    // the count before and to the count after, so the comparison is not disturbed.
    int count = 0;
    DIR* d = opendir("/proc/self/fd");
    // The names "." and ".." are skipped because they are no descriptors; the others are
    // descriptor numbers.
    while (dirent* e = d ? readdir(d) : nullptr)
        if (e->d_name[0] != '.')
            ++count;
    if (d)
        closedir(d);
    return count;
}

// Hands back the result of the open alone. Only a successful open leaves a handle to close, and
// the result of that close is dropped so that it cannot hide the code under test.
Result OpenAndClose(const char* path, uint16_t openAction, uint16_t openMode) {
    FileHandle h = NO_HANDLE;
    uint16_t action = 0;
    Result rc = OpenFile(path, &h, &action, 0, 0, openAction, openMode);
    if (rc == RC_OK)
        (void)CloseFile(h);
    return rc;
}

// Never returns RC_OK: the loop runs until FindNext gives another code, so a complete walk ends in
// RC_NO_MORE_FILES. A pattern without a match gets that same code straight from FindFirst, and
// then there is no search to close.
Result FindAll(const char* pattern) {
    FindHandle h = FIND_NEW;
    FindEntry e;
    Result rc = FindFirst(pattern, &h, ATTR_DIRECTORY | ATTR_HIDDEN | ATTR_SYSTEM, &e);
    if (rc != RC_OK)
        return rc;
    while ((rc = FindNext(h, &e)) == RC_OK) {
    }
    (void)FindClose(h);
    return rc;
}

} // namespace

// Every service, on its way to success and on each way to failure, gives
// back the host descriptors it opened for the moment.
TEST(HostDescriptors, NoServiceLeavesOneBehind) {
    MachineFixture m;
    m.Drive('C').File("C:\\A\\F.TXT", "f").File("C:\\A\\G.TXT", "g").Folder("C:\\A\\SUB");
    m.File("C:\\RO.TXT", "r").Attributes("C:\\RO.TXT", ATTR_READONLY);
    m.ExtendedAttribute("C:\\A\\F.TXT", "NOTE", "note");
    m.Diskette('A', {"DISK 0"}, 0);
    m.Load();
    // An open that denies everything, for the sharing failures.
    FileHandle held = NO_HANDLE;
    uint16_t action = 0;
    // This handle stays open through the whole table. It is in both counts of a row and cancels
    // out, while the rows that open, change, overwrite or rename G.TXT meet its sharing mode.
    ASSERT_EQ(OpenFile("C:\\A\\G.TXT", &held, &action, 0, 0, OPEN_IF_EXISTS,
                       ACCESS_READ | SHARE_DENY_READWRITE),
              RC_OK);
    // Filled by the "path info" row and written back unchanged by the "set path info" row after
    // it, so those two must keep their order.
    FileStatus status{};
    char text[MAX_PATH_LENGTH];
    // Too short on purpose: C:\A\F.TXT takes 10 characters and a terminator, 11 bytes against
    // these 4.
    char small[4];
    uint16_t length = 0, count = 0;
    uint8_t flags = 0;
    struct Case {
        const char* what;
        std::function<Result()> call;
        Result rc;
    } cases[] = {
        {"open", [] { return OpenAndClose("C:\\A\\F.TXT", OPEN_IF_EXISTS, ACCESS_READWRITE); },
         RC_OK},
        {"create", [] { return OpenAndClose("C:\\A\\NEW.TXT", OPEN_CREATE_IF_NEW, ACCESS_WRITE); },
         RC_OK},
        {"open shared away",
         [] { return OpenAndClose("C:\\A\\G.TXT", OPEN_IF_EXISTS, ACCESS_READ); },
         RC_SHARING_VIOLATION},
        {"open missing", [] { return OpenAndClose("C:\\A\\NONE", OPEN_IF_EXISTS, ACCESS_READ); },
         RC_FILE_NOT_FOUND},
        {"open in missing folder",
         [] { return OpenAndClose("C:\\NONE\\F", OPEN_CREATE_IF_NEW, ACCESS_WRITE); },
         RC_PATH_NOT_FOUND},
        {"open read-only for writing",
         [] { return OpenAndClose("C:\\RO.TXT", OPEN_IF_EXISTS, ACCESS_WRITE); }, RC_ACCESS_DENIED},
        {"open empty drive", [] { return OpenAndClose("A:\\F", OPEN_IF_EXISTS, ACCESS_READ); },
         RC_NOT_READY},
        {"find", [] { return FindAll("C:\\A\\*"); }, RC_NO_MORE_FILES},
        {"find nothing", [] { return FindAll("C:\\A\\*.NONE"); }, RC_NO_MORE_FILES},
        {"find in missing folder", [] { return FindAll("C:\\NONE\\*"); }, RC_PATH_NOT_FOUND},
        {"path info", [&] { return QueryPathInfo("C:\\A\\F.TXT", &status); }, RC_OK},
        {"set path info", [&] { return SetPathInfo("C:\\A\\F.TXT", status); }, RC_OK},
        {"attributes of a shared-away file",
         [] { return SetFileAttributes("C:\\A\\G.TXT", ATTR_HIDDEN); }, RC_SHARING_VIOLATION},
        {"full name", [&] { return QueryFullPath("c:\\a\\f.txt", text, sizeof text); }, RC_OK},
        {"full name too long", [&] { return QueryFullPath("c:\\a\\f.txt", small, sizeof small); },
         RC_BUFFER_OVERFLOW},
        {"read attribute",
         [&] { return ReadExtendedAttribute("C:\\A\\F.TXT", "NOTE", text, 64, &length, &flags); },
         RC_OK},
        {"write attribute",
         [] { return WriteExtendedAttribute("C:\\A\\F.TXT", "MORE", "m", 1, EA_NEEDED); }, RC_OK},
        {"list attributes",
         [&] { return ListExtendedAttributes("C:\\A\\F.TXT", small, 1, &count, &length); },
         RC_BUFFER_OVERFLOW},
        {"copy", [] { return CopyFile("C:\\A\\F.TXT", "C:\\A\\COPY.TXT", 0); }, RC_OK},
        {"copy over", [] { return CopyFile("C:\\A\\F.TXT", "C:\\A\\COPY.TXT", COPY_REPLACE); },
         RC_OK},
        {"copy onto a shared-away file",
         [] { return CopyFile("C:\\A\\F.TXT", "C:\\A\\G.TXT", COPY_REPLACE); },
         RC_SHARING_VIOLATION},
        {"rename", [] { return RenameFile("C:\\A\\COPY.TXT", "C:\\A\\MOVED.TXT"); }, RC_OK},
        {"rename a shared-away file", [] { return RenameFile("C:\\A\\G.TXT", "C:\\A\\H.TXT"); },
         RC_SHARING_VIOLATION},
        {"delete", [] { return DeleteFile("C:\\A\\MOVED.TXT"); }, RC_OK},
        {"delete read-only", [] { return DeleteFile("C:\\RO.TXT"); }, RC_ACCESS_DENIED},
        {"make folder", [] { return CreateDirectory("C:\\A\\NEWDIR"); }, RC_OK},
        {"remove full folder", [] { return RemoveDirectory("C:\\A"); }, RC_DIRECTORY_NOT_EMPTY},
        {"remove folder", [] { return RemoveDirectory("C:\\A\\NEWDIR"); }, RC_OK},
        {"change directory", [] { return SetCurrentDirectory("C:\\A\\SUB"); }, RC_OK},
    };
    for (const Case& c : cases) {
        // Counted afresh for every row, so a descriptor left behind fails the row that left it and
        // not the rows after it.
        int before = OpenDescriptors();
        EXPECT_EQ(c.call(), c.rc) << c.what;
        EXPECT_EQ(OpenDescriptors(), before) << c.what;
    }
    (void)CloseFile(held);
}
