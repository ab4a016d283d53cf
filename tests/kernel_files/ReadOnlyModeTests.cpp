/*
 * Checks what the file layer answers while the process-wide read-only switch is on. The fixture
 * builds a small C: drive for each test, and a scoped guard turns the switch on once the handles
 * and files a test needs beforehand are made. One test compares a text picture of the host tree
 * from before and after a run of refused changes, one shows that reading, querying and searching
 * still succeed, and one fixes which refusal wins when a call has more than one reason to fail.
 */
#include "platform/kernel/DurableWrites.h"
#include "platform/kernel/ExtendedAttributes.h"
#include "platform/kernel/FileCensus.h"
#include "platform/kernel/FileInfo.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Find.h"
#include "platform/kernel/HeldFolder.h"
#include "platform/kernel/Paths.h"
#include "platform/kernel/Programs.h"
#include "platform/kernel/ReadOnlyMode.h"
#include "tests/kernel_files/HostFiles.h"
#include "tests/kernel_files/HostHolder.h"
#include "tests/support/MachineFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <thread>

using namespace qrx;

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Read-only mode for the test's body only: the switch is process-wide.
class ReadOnly {
  public:
    // Cleared by the destructor, so an ASSERT that returns early from a test still turns the mode
    // off for the tests after it. The destructor clears it outright instead of restoring an
    // earlier value, so of two nested guards the inner one would end the mode.
    ReadOnly() { SetReadOnlyMode(true); }
    ~ReadOnly() { SetReadOnlyMode(false); }
};

// Every name, mode, size, time, content and extended attribute below the
// machine's root, as one text to compare.
std::string TreeState(const std::string& root) {
    // The iterator promises no particular order, so the comparison relies on the host listing an
    // unchanged tree the same way twice. Access times are left out, since reading the contents
    // here may move them.
    std::string state;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        struct stat st {};
        lstat(entry.path().c_str(), &st);
        state += entry.path().string() + " " + std::to_string(st.st_mode) + " " +
                 std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                 std::to_string(st.st_mtim.tv_nsec) + "\n";
        char names[4096];
        ssize_t length = llistxattr(entry.path().c_str(), names, sizeof names);
        // The names lie end to end, each with its zero: for "user.A" and "user.BC" the length is
        // 15 and i goes 0, 7, 15. A failed listing gives -1, and the loop then adds nothing.
        for (ssize_t i = 0; i < length; i += static_cast<ssize_t>(std::strlen(names + i)) + 1)
            state += std::string(names + i) + "=" + HostXattr(entry.path(), names + i) + "\n";
        if (S_ISREG(st.st_mode))
            state += ReadHostFile(entry.path()) + "\n";
    }
    return state;
}

Result Open(const char* path, uint16_t openAction, uint16_t openMode, FileHandle* handle) {
    uint16_t action = 0;
    return OpenFile(path, handle, &action, 0, 0, openAction, openMode);
}

class ReadOnlyMode : public ::testing::Test {
  protected:
    void SetUp() override {
        m.Drive('C')
            .File("C:\\DATA\\OLD.TXT", "old contents")
            .File("C:\\DATA\\KEEP.TXT", "kept")
            .Folder("C:\\EMPTY")
            .ExtendedAttribute("C:\\DATA\\OLD.TXT", ".VERSION", "1.0");
        m.Load();
    }
    MachineFixture m;
};

} // namespace

// Each call that would change the drive answers 19, and the tree on the
// host is exactly as it was.
TEST_F(ReadOnlyMode, EveryWritingCallIsRefused) {
    std::string before = TreeState(m.Root());
    FileHandle reader = NO_HANDLE;
    // Opened before the mode goes on, for the cases that work by handle. It denies nothing to
    // others, because a sharing conflict would be answered ahead of the write protection and the
    // opens below would get another code.
    ASSERT_EQ(Open("C:\\DATA\\OLD.TXT", OPEN_IF_EXISTS, ACCESS_READ | SHARE_DENY_NONE, &reader),
              RC_OK);
    ReadOnly readOnly;
    FileStatus status{};
    ASSERT_EQ(QueryPathInfo("C:\\DATA\\OLD.TXT", &status), RC_OK);
    // 2000-01-01 at 12:00:00 in packed form (20 << 9 | 1 << 5 | 1, and 12 << 11). The rest stays
    // as queried, so the write stamp is the one change asked for.
    status.lastWriteDate = 0x2821;
    status.lastWriteTime = 0x6000;

    struct Case {
        const char* what;
        // Held as a function, so building the table runs no call and the loop decides when each
        // one happens.
        std::function<Result()> call;
    } cases[] = {
        {"open for writing",
         [] {
             FileHandle h;
             return Open("C:\\DATA\\OLD.TXT", OPEN_IF_EXISTS, ACCESS_READWRITE | SHARE_DENY_NONE,
                         &h);
         }},
        {"open for write only",
         [] {
             FileHandle h;
             return Open("C:\\DATA\\OLD.TXT", OPEN_IF_EXISTS, ACCESS_WRITE | SHARE_DENY_NONE, &h);
         }},
        {"replace",
         [] {
             FileHandle h;
             // Read access alone, so it is the replacing that has to be refused here, not the
             // access mode.
             return Open("C:\\DATA\\OLD.TXT", OPEN_REPLACE_IF_EXISTS, ACCESS_READ | SHARE_DENY_NONE,
                         &h);
         }},
        {"create",
         [] {
             FileHandle h;
             return Open("C:\\DATA\\NEW.TXT", OPEN_CREATE_IF_NEW, ACCESS_WRITE | SHARE_DENY_NONE,
                         &h);
         }},
        {"write through a reading handle",
         [&] {
             // The handle has no write access either, yet the expected answer is the write
             // protection.
             uint32_t done = 0;
             return WriteFile(reader, "x", 1, &done);
         }},
        {"size", [&] { return SetFileSize(reader, 0); }},
        {"attributes", [] { return SetFileAttributes("C:\\DATA\\OLD.TXT", ATTR_READONLY); }},
        {"times", [&] { return SetPathInfo("C:\\DATA\\OLD.TXT", status); }},
        {"attribute record",
         [] { return CopyAttributeRecord("C:\\DATA\\OLD.TXT", "C:\\DATA\\KEEP.TXT"); }},
        {"extended attribute",
         [] { return WriteExtendedAttribute("C:\\DATA\\OLD.TXT", ".VERSION", "2.0", 4, 0); }},
        {"extended attribute by handle",
         [&] { return WriteFileExtendedAttribute(reader, ".VERSION", "2.0", 4, 0); }},
        {"rename", [] { return RenameFile("C:\\DATA\\OLD.TXT", "C:\\DATA\\MOVED.TXT"); }},
        {"delete", [] { return DeleteFile("C:\\DATA\\OLD.TXT"); }},
        {"copy", [] { return CopyFile("C:\\DATA\\OLD.TXT", "C:\\DATA\\KEEP.TXT", COPY_REPLACE); }},
        {"new folder", [] { return CreateDirectory("C:\\NEWDIR"); }},
        {"remove folder", [] { return RemoveDirectory("C:\\EMPTY"); }},
        {"move over", [] { return RenameOver("C:\\DATA\\OLD.TXT", "C:\\DATA\\KEEP.TXT"); }},
        {"pending file",
         [&] {
             PendingFile* pending = nullptr;
             FileHandle h = NO_HANDLE;
             bool isSource = false;
             return BeginPendingFile("C:\\DATA\\KEEP.TXT", reader, "TMP%05u.TMP", 10, &pending, &h,
                                     &isSource);
         }},
        {"move in a held folder",
         [] {
             // Holding a folder has to work in read-only mode; 0xFFFF differs from the expected
             // code, so a failed hold shows up as a failed case.
             FolderHandle folder = NO_FOLDER;
             if (HoldFolder("C:\\DATA", &folder) != RC_OK)
                 return Result{0xFFFF};
             Result rc = MoveInFolder(folder, "OLD.TXT", "MOVED.TXT", false);
             (void)ReleaseFolder(folder);
             return rc;
         }},
        {"attributes in a held folder",
         [] {
             FolderHandle folder = NO_FOLDER;
             if (HoldFolder("C:\\DATA", &folder) != RC_OK)
                 return Result{0xFFFF};
             Result rc = SetAttributesInFolder(folder, "OLD.TXT", ATTR_HIDDEN);
             (void)ReleaseFolder(folder);
             return rc;
         }},
        {"start a program",
         [] {
             char failName[MAX_PATH_LENGTH] = "";
             ResultCodes codes{};
             return ExecuteProgram(failName, sizeof failName, EXEC_SYNC, "X\0\0", nullptr, &codes,
                                   "C:\\DATA\\OLD.TXT");
         }},
    };
    // The cases run in table order on one tree. Each relies on the earlier ones having been
    // refused: had the rename gone through, the delete after it would find no OLD.TXT.
    for (const Case& c : cases)
        EXPECT_EQ(c.call(), RC_WRITE_PROTECT) << c.what;
    (void)CloseFile(reader);
    EXPECT_EQ(TreeState(m.Root()), before);
}

// Reads, searches and queries work as ever.
TEST_F(ReadOnlyMode, ReadsStillWork) {
    ReadOnly readOnly;
    FileHandle h = NO_HANDLE;
    ASSERT_EQ(Open("C:\\DATA\\OLD.TXT", OPEN_IF_EXISTS, ACCESS_READ | SHARE_DENY_WRITE, &h), RC_OK);
    char buffer[32] = "";
    uint32_t done = 0;
    EXPECT_EQ(ReadFile(h, buffer, sizeof buffer, &done), RC_OK);
    EXPECT_EQ(std::string(buffer, done), "old contents");
    (void)CloseFile(h);

    FileStatus status{};
    EXPECT_EQ(QueryPathInfo("C:\\DATA\\OLD.TXT", &status), RC_OK);
    EXPECT_EQ(status.size, 12u);
    uint16_t attributes = 0xFFFF;
    EXPECT_EQ(QueryFileAttributes("C:\\DATA\\KEEP.TXT", &attributes), RC_OK);
    char value[16] = "";
    uint16_t length = 0;
    uint8_t flags = 0;
    EXPECT_EQ(ReadExtendedAttribute("C:\\DATA\\OLD.TXT", ".VERSION", value, sizeof value, &length,
                                    &flags),
              RC_OK);
    EXPECT_EQ(std::string(value, length), "1.0");

    FindHandle search = FIND_NEW;
    FindEntry entry{};
    std::string names;
    // FindFirst fills in the search handle that FindNext continues with, and the first answer
    // other than RC_OK ends the loop.
    for (Result rc = FindFirst("C:\\DATA\\*", &search, 0, &entry); rc == RC_OK;
         rc = FindNext(search, &entry))
        names += std::string(entry.name) + " ";
    (void)FindClose(search);
    EXPECT_EQ(names, "KEEP.TXT OLD.TXT ");
}

// A refusal of its own comes first, so a question such as "is this file
// in use" gets the answer it gets in a normal run.
TEST_F(ReadOnlyMode, TheCallsOwnChecksAnswerFirst) {
    m.File("C:\\DATA\\LOCKED.DLL", "code").Attributes("C:\\DATA\\LOCKED.DLL", ATTR_READONLY);
    m.File("C:\\DATA\\BUSY.DLL", "code");
    Holder holder(m.HostPath("C:\\DATA\\BUSY.DLL"));
    ReadOnly readOnly;
    FileHandle h = NO_HANDLE;
    // LOCKED.DLL shows the two columns parting: its read-only attribute stops a writing open with
    // access denied, but is no obstacle to changing attributes, so there the mode is what refuses.
    // OLD.TXT has no obstacle of its own and gets the write protection both times.
    struct Case {
        const char* path;
        Result open; // for reading and writing
        Result attributes;
    } cases[] = {
        {"C:\\DATA\\MISSING.DLL", RC_FILE_NOT_FOUND, RC_FILE_NOT_FOUND},
        {"C:\\DATA\\LOCKED.DLL", RC_ACCESS_DENIED, RC_WRITE_PROTECT},
        {"C:\\DATA\\BUSY.DLL", RC_SHARING_VIOLATION, RC_SHARING_VIOLATION},
        {"C:\\DATA\\OLD.TXT", RC_WRITE_PROTECT, RC_WRITE_PROTECT},
    };
    for (const Case& c : cases) {
        // No open here is expected to succeed, so h needs no closing and does not stand in the way
        // of the attribute call.
        EXPECT_EQ(Open(c.path, OPEN_IF_EXISTS, ACCESS_READWRITE | SHARE_DENY_NONE, &h), c.open)
            << c.path;
        EXPECT_EQ(SetFileAttributes(c.path, ATTR_NORMAL), c.attributes) << c.path;
    }
}
