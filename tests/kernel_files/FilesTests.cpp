/*
 * Exercises the layer's open, read, write, seek, size and close calls, checking result codes as
 * well as the host files behind them. Tests that need drives describe them on a MachineFixture and
 * call Load before the first open; HostPath then leads from a target path to the host file.
 * Sharing is tried with two handles in this process, with a forked child that opens through the
 * layer, and with a Holder that keeps the host file open or mapped. Table rows run in order, and
 * several tables reuse one file, so a row can depend on what earlier rows left behind.
 */
#include "platform/kernel/FileCensus.h"
#include "platform/kernel/FileInfo.h"
#include "platform/kernel/Files.h"
#include "tests/kernel_files/HostFiles.h"
#include "tests/kernel_files/HostHolder.h"
#include "tests/support/MachineFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace qrx;

extern char** environ;

namespace {

// Puts OpenFile's arguments in an order that lets a case name just what it varies; attributes and
// size default to 0. A caller that passes no action pointer gets a local one, so OpenFile receives
// a valid address either way.
Result Open(const char* path, uint16_t openAction, uint16_t openMode, FileHandle* h,
            uint16_t* action = nullptr, uint16_t attributes = 0, uint32_t size = 0) {
    uint16_t ignored = 0;
    return OpenFile(path, h, action ? action : &ignored, size, attributes, openAction, openMode);
}

// Reads from the handle's current position, in pieces of up to 256 bytes, until a read succeeds
// with 0 bytes or fails. A failure is not reported: it shows up as text shorter than expected, so
// callers compare the whole string.
std::string ReadAll(FileHandle h) {
    char buffer[256];
    uint32_t done = 0;
    std::string text;
    while (ReadFile(h, buffer, sizeof buffer, &done) == RC_OK && done)
        text.append(buffer, done);
    return text;
}

} // namespace

// The rows share one drive and their order matters. OLD.TXT keeps its text through three opens,
// and the fourth replaces it with an empty file, so a row expecting "old contents" has to stand
// before that one. Likewise NEW.TXT must still be missing in the fifth row, because the sixth
// creates it.
TEST(OpenFile, OpenActionsCreateReplaceOrFail) {
    MachineFixture m;
    m.Drive('C').File("C:\\OLD.TXT", "old contents");
    m.Load();
    struct Case {
        const char* path;
        uint16_t openAction;
        Result rc;
        uint16_t action;
        const char* contentAfter; // nullptr: the file must not exist
    } cases[] = {
        {"C:\\OLD.TXT", OPEN_IF_EXISTS, RC_OK, ACTION_EXISTED, "old contents"},
        {"C:\\OLD.TXT", OPEN_IF_EXISTS | OPEN_CREATE_IF_NEW, RC_OK, ACTION_EXISTED, "old contents"},
        {"C:\\OLD.TXT", OPEN_CREATE_IF_NEW, RC_OPEN_FAILED, 0, "old contents"},
        {"C:\\OLD.TXT", OPEN_REPLACE_IF_EXISTS | OPEN_CREATE_IF_NEW, RC_OK, ACTION_REPLACED, ""},
        {"C:\\NEW.TXT", OPEN_IF_EXISTS, RC_FILE_NOT_FOUND, 0, nullptr},
        {"C:\\NEW.TXT", OPEN_REPLACE_IF_EXISTS | OPEN_CREATE_IF_NEW, RC_OK, ACTION_CREATED, ""},
        {"C:\\MISSING\\NEW.TXT", OPEN_CREATE_IF_NEW, RC_PATH_NOT_FOUND, 0, nullptr},
        {"C:\\", OPEN_IF_EXISTS, RC_ACCESS_DENIED, 0, nullptr},
    };
    for (const Case& c : cases) {
        FileHandle h = NO_HANDLE;
        uint16_t action = 0;
        EXPECT_EQ(Open(c.path, c.openAction, ACCESS_READWRITE | SHARE_DENY_NONE, &h, &action), c.rc)
            << c.path << " " << c.openAction;
        // The action is compared after a successful open only; the 0 in the failing rows is a
        // filler.
        if (c.rc == RC_OK) {
            EXPECT_EQ(action, c.action) << c.path;
            EXPECT_EQ(CloseFile(h), RC_OK);
        }
        // The root is a folder that does exist on the host, so the null contentAfter in its row
        // cannot be checked as "no such file".
        if (std::string(c.path) == "C:\\")
            continue;
        std::string host = m.HostPath(c.path);
        if (c.contentAfter)
            EXPECT_EQ(ReadHostFile(host), c.contentAfter) << c.path;
        else
            EXPECT_FALSE(HostExists(host)) << c.path;
    }
}

// A read opens the name as given before it looks for it: a name in
// another spelling, a folder, a link (confined to the drive) and a name
// that is not there must answer as a full lookup answers them.
TEST(OpenFile, AReadFindsItsFileInAnySpellingAndRefusesWhatIsNoFile) {
    MachineFixture m;
    m.Drive('C').File("C:\\DIR\\MixedCase.Dat", "mixed").Folder("C:\\DIR\\SUB");
    std::string dir = m.HostPath("C:\\DIR");
    ASSERT_EQ(symlink("MixedCase.Dat", (dir + "/Link.Dat").c_str()), 0);
    // The leading slash has to be resolved from the drive's folder. Resolved from the host's own
    // root it would name a different path, and the Rooted.Dat row would not find "mixed".
    ASSERT_EQ(symlink("/DIR/MixedCase.Dat", (dir + "/Rooted.Dat").c_str()), 0); // inside the drive
    ASSERT_EQ(symlink("Nowhere.Dat", (dir + "/Dangling.Dat").c_str()), 0);
    // A link to a folder has to be refused like the folder itself, with RC_ACCESS_DENIED, while
    // the dangling link above answers as a missing file.
    ASSERT_EQ(symlink("SUB", (dir + "/ToSub").c_str()), 0);
    m.Load();
    constexpr uint16_t IF_EXISTS = OPEN_IF_EXISTS, OR_NEW = OPEN_IF_EXISTS | OPEN_CREATE_IF_NEW;
    struct Case {
        const char* path;
        uint16_t openAction;
        uint16_t share;
        Result rc;
        uint16_t action;
        const char* content;
    } cases[] = {
        {"C:\\DIR\\MixedCase.Dat", IF_EXISTS, SHARE_DENY_NONE, RC_OK, ACTION_EXISTED, "mixed"},
        {"C:\\DIR\\MIXEDCASE.DAT", IF_EXISTS, SHARE_DENY_WRITE, RC_OK, ACTION_EXISTED, "mixed"},
        {"c:\\dir\\mixedcase.dat", IF_EXISTS, SHARE_DENY_NONE, RC_OK, ACTION_EXISTED, "mixed"},
        {"C:\\DIR\\Link.Dat", IF_EXISTS, SHARE_DENY_WRITE, RC_OK, ACTION_EXISTED, "mixed"},
        {"C:\\DIR\\Rooted.Dat", IF_EXISTS, SHARE_DENY_NONE, RC_OK, ACTION_EXISTED, "mixed"},
        {"C:\\DIR\\MixedCase.Dat", OPEN_CREATE_IF_NEW, SHARE_DENY_NONE, RC_OPEN_FAILED, 0, nullptr},
        {"C:\\DIR\\Dangling.Dat", IF_EXISTS, SHARE_DENY_NONE, RC_FILE_NOT_FOUND, 0, nullptr},
        {"C:\\DIR\\None.Dat", IF_EXISTS, SHARE_DENY_NONE, RC_FILE_NOT_FOUND, 0, nullptr},
        {"C:\\DIR\\mixedCASE.dat", OR_NEW, SHARE_DENY_NONE, RC_OK, ACTION_EXISTED, "mixed"},
        {"C:\\DIR\\SUB", IF_EXISTS, SHARE_DENY_NONE, RC_ACCESS_DENIED, 0, nullptr},
        {"C:\\DIR\\sub", IF_EXISTS, SHARE_DENY_WRITE, RC_ACCESS_DENIED, 0, nullptr},
        {"C:\\DIR\\ToSub", IF_EXISTS, SHARE_DENY_NONE, RC_ACCESS_DENIED, 0, nullptr},
        {"C:\\DIR", IF_EXISTS, SHARE_DENY_NONE, RC_ACCESS_DENIED, 0, nullptr},
        {"C:\\NONE\\X.DAT", IF_EXISTS, SHARE_DENY_NONE, RC_PATH_NOT_FOUND, 0, nullptr},
    };
    for (const Case& c : cases) {
        FileHandle h = NO_HANDLE;
        uint16_t action = 0;
        // Read access is added here, so the table holds just the share mode. Rows expecting a
        // failure leave the loop before content is used, which is why their content may be null.
        EXPECT_EQ(Open(c.path, c.openAction, ACCESS_READ | c.share, &h, &action), c.rc) << c.path;
        if (c.rc != RC_OK)
            continue;
        EXPECT_EQ(action, c.action) << c.path;
        EXPECT_EQ(ReadAll(h), c.content) << c.path;
        EXPECT_EQ(CloseFile(h), RC_OK) << c.path;
    }
}

// The drive has the folder as "Dir" and the open spells it "DIR": the existing folder is found
// whatever the case, while the new file takes the spelling it was given. The host lookups below
// use exactly "Dir" and "MixedCase.Dat" to prove both.
TEST(OpenFile, NewFilesGetSizeAttributesAndTheGivenName) {
    MachineFixture m;
    m.Drive('C').Folder("C:\\Dir");
    m.Load();
    FileHandle h;
    uint16_t action;
    ASSERT_EQ(Open("C:\\DIR\\MixedCase.Dat", OPEN_CREATE_IF_NEW, ACCESS_WRITE | SHARE_DENY_WRITE,
                   &h, &action, ATTR_READONLY | ATTR_HIDDEN, 100),
              RC_OK);
    uint32_t done = 0;
    EXPECT_EQ(WriteFile(h, "abc", 3, &done), RC_OK); // the creating handle may write
    EXPECT_EQ(CloseFile(h), RC_OK);
    std::string host = m.HostPath("C:\\Dir\\MixedCase.Dat");
    ASSERT_TRUE(HostExists(host));
    // The size comes from the open call. Writing 3 bytes at the start of a 100-byte file leaves
    // its length at 100.
    EXPECT_EQ(ReadHostFile(host).size(), 100u);
    // 0222 covers the write bits of owner, group and others; a read-only file has none of them
    // set.
    EXPECT_EQ(HostMode(host) & 0222, 0u);
    // The value is the sum of the two attributes passed in: read-only 1 plus hidden 2 gives 0x3.
    EXPECT_EQ(HostXattr(host, "user.DOSATTRIB"), "0x3"); // read-only recorded too
}

TEST(OpenFile, ReadWriteSeekAndSize) {
    MachineFixture m;
    m.Drive('C');
    m.Load();
    FileHandle h;
    ASSERT_EQ(Open("C:\\DATA.BIN", OPEN_CREATE_IF_NEW, ACCESS_READWRITE | SHARE_DENY_NONE, &h),
              RC_OK);
    uint32_t done = 0, at = 0;
    ASSERT_EQ(WriteFile(h, "0123456789", 10, &done), RC_OK);
    EXPECT_EQ(done, 10u);
    // The rows form a chain, starting at position 10 after the write. 2 from the beginning gives
    // 2, 3 further gives 5, and -1 from the end of 10 bytes gives 9. Then 9 - 20 would be negative
    // and 7 is no valid origin; both are refused and leave the pointer at 9.
    struct Case {
        int32_t distance;
        uint16_t origin;
        Result rc;
        uint32_t position;
    } seeks[] = {
        {2, FROM_BEGIN, RC_OK, 2},      {3, FROM_CURRENT, RC_OK, 5},
        {-1, FROM_END, RC_OK, 9},       {-20, FROM_CURRENT, RC_NEGATIVE_SEEK, 9},
        {0, 7, RC_INVALID_FUNCTION, 9},
    };
    for (const Case& c : seeks) {
        EXPECT_EQ(MoveFilePointer(h, c.distance, c.origin, &at), c.rc) << c.distance;
        uint32_t here = 0;
        // A move by 0 from the current position reports the pointer without changing it. It uses
        // its own variable, so the check does not rest on what a refused move wrote to at.
        EXPECT_EQ(MoveFilePointer(h, 0, FROM_CURRENT, &here), RC_OK);
        EXPECT_EQ(here, c.position) << c.distance;
    }
    char byte = 0;
    // The pointer still stands at 9 after the two refused moves, so the last digit is what comes
    // back.
    ASSERT_EQ(ReadFile(h, &byte, 1, &done), RC_OK);
    EXPECT_EQ(byte, '9');
    ASSERT_EQ(SetFileSize(h, 4), RC_OK);
    // The read left the pointer at 10, beyond the new end of 4, so it has to go back to the start
    // before ReadAll can see the four remaining bytes.
    ASSERT_EQ(MoveFilePointer(h, 0, FROM_BEGIN, &at), RC_OK);
    EXPECT_EQ(ReadAll(h), "0123");
    EXPECT_EQ(CloseFile(h), RC_OK);
    // Nothing has been opened since the first close, so the handle's number is not in use again
    // and the second close must be refused.
    EXPECT_EQ(CloseFile(h), RC_INVALID_HANDLE);

    // Access as opened: a read handle does not write, a write handle does not read.
    ASSERT_EQ(Open("C:\\DATA.BIN", OPEN_IF_EXISTS, ACCESS_READ | SHARE_DENY_NONE, &h), RC_OK);
    EXPECT_EQ(WriteFile(h, "x", 1, &done), RC_ACCESS_DENIED);
    EXPECT_EQ(SetFileSize(h, 0), RC_ACCESS_DENIED);
    (void)CloseFile(h);
    ASSERT_EQ(Open("C:\\DATA.BIN", OPEN_IF_EXISTS, ACCESS_WRITE | SHARE_DENY_NONE, &h), RC_OK);
    EXPECT_EQ(ReadFile(h, &byte, 1, &done), RC_ACCESS_DENIED);
    (void)CloseFile(h);
}

// Runs without a fixture: both ends are plain host descriptors cast to FileHandle, which the layer
// did not open and so has no access mode for. Reads and writes on them must still work.
TEST(OpenFile, PipesAndForeignDescriptorsWorkWithoutARecord) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    uint32_t done = 0;
    EXPECT_EQ(WriteFile(static_cast<FileHandle>(ends[1]), "ping", 4, &done), RC_OK);
    char buffer[8];
    EXPECT_EQ(ReadFile(static_cast<FileHandle>(ends[0]), buffer, sizeof buffer, &done), RC_OK);
    EXPECT_EQ(std::string(buffer, done), "ping");
    EXPECT_EQ(CloseFile(static_cast<FileHandle>(ends[1])), RC_OK);
    // The writing end is closed by now, so the empty pipe answers end of data at once. With a
    // writer still open this read would block.
    EXPECT_EQ(ReadFile(static_cast<FileHandle>(ends[0]), buffer, sizeof buffer, &done), RC_OK);
    EXPECT_EQ(done, 0u); // end of the pipe
    EXPECT_EQ(CloseFile(static_cast<FileHandle>(ends[0])), RC_OK);
}

// The handle is opened for reading only. If the layer still applied that to the number after its
// descriptor was closed, the write to the pipe would answer RC_ACCESS_DENIED.
TEST(OpenFile, ARecordDoesNotOutliveItsDescriptor) {
    MachineFixture m;
    m.Drive('C').File("C:\\R.TXT", "r");
    m.Load();
    FileHandle h;
    ASSERT_EQ(Open("C:\\R.TXT", OPEN_IF_EXISTS, ACCESS_READ | SHARE_DENY_NONE, &h), RC_OK);
    // Closed behind the layer's back, then the number is reused by a pipe
    // (made first, so that its own ends take other numbers).
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(static_cast<int>(h));
    // dup2 places a copy of the pipe's writing end at exactly the old handle's number, so the
    // reuse does not depend on which number the host would hand out next.
    int writer = dup2(ends[1], static_cast<int>(h));
    ASSERT_EQ(writer, static_cast<int>(h));
    uint32_t done = 0;
    EXPECT_EQ(WriteFile(static_cast<FileHandle>(writer), "ok", 2, &done), RC_OK);
    close(writer);
    close(ends[0]);
    close(ends[1]);
}

// Root passes the host's permission bits, so those alone would not refuse a write when the tests
// run as root. The last row asks for read access, yet replacing would destroy the contents, so it
// is refused too.
TEST(OpenFile, ReadOnlyFilesRefuseWriteAccessEvenToRoot) {
    MachineFixture m;
    m.Drive('C').File("C:\\RO.TXT", "keep").Attributes("C:\\RO.TXT", ATTR_READONLY);
    m.Load();
    struct Case {
        uint16_t openAction;
        uint16_t openMode;
        Result rc;
    } cases[] = {
        {OPEN_IF_EXISTS, ACCESS_READ | SHARE_DENY_NONE, RC_OK},
        {OPEN_IF_EXISTS, ACCESS_WRITE | SHARE_DENY_NONE, RC_ACCESS_DENIED},
        {OPEN_IF_EXISTS, ACCESS_READWRITE | SHARE_DENY_NONE, RC_ACCESS_DENIED},
        {OPEN_REPLACE_IF_EXISTS, ACCESS_READ | SHARE_DENY_NONE, RC_ACCESS_DENIED},
    };
    for (const Case& c : cases) {
        FileHandle h;
        EXPECT_EQ(Open("C:\\RO.TXT", c.openAction, c.openMode, &h), c.rc) << c.openMode;
        if (c.rc == RC_OK)
            (void)CloseFile(h);
    }
    // Unchanged text shows that the refused replace was turned down before the file was emptied.
    EXPECT_EQ(ReadHostFile(m.HostPath("C:\\RO.TXT")), "keep");
}

// Two opens agree when neither one's access is denied by the other's share mode, checked in both
// directions. RW with deny-none followed by R with deny-write fails, because the second denies the
// writing the first already has. W with deny-write followed by R with deny-none passes, because
// the second does not write.
TEST(OpenFile, ConflictingShareModesAnswer32) {
    MachineFixture m;
    m.Drive('C').File("C:\\SHARED.TXT", "s");
    m.Load();
    constexpr uint16_t R = ACCESS_READ, W = ACCESS_WRITE, RW = ACCESS_READWRITE;
    struct Case {
        uint16_t first;
        uint16_t second;
        Result rc;
    } cases[] = {
        {R | SHARE_DENY_NONE, R | SHARE_DENY_NONE, RC_OK},
        {R | SHARE_DENY_NONE, RW | SHARE_DENY_NONE, RC_OK},
        {R | SHARE_DENY_WRITE, R | SHARE_DENY_NONE, RC_OK},
        {R | SHARE_DENY_WRITE, RW | SHARE_DENY_NONE, RC_SHARING_VIOLATION},
        {R | SHARE_DENY_WRITE, W | SHARE_DENY_NONE, RC_SHARING_VIOLATION},
        {RW | SHARE_DENY_NONE, R | SHARE_DENY_WRITE, RC_SHARING_VIOLATION},
        {R | SHARE_DENY_READWRITE, R | SHARE_DENY_NONE, RC_SHARING_VIOLATION},
        {W | SHARE_DENY_READ, R | SHARE_DENY_NONE, RC_SHARING_VIOLATION},
        {W | SHARE_DENY_READ, W | SHARE_DENY_NONE, RC_OK},
        {R | SHARE_DENY_NONE, W | SHARE_DENY_READ, RC_SHARING_VIOLATION},
        {W | SHARE_DENY_WRITE, R | SHARE_DENY_NONE, RC_OK}, // a log being read while written
        {R | SHARE_DENY_WRITE, R | SHARE_DENY_WRITE, RC_OK},
    };
    for (const Case& c : cases) {
        FileHandle a, b;
        ASSERT_EQ(Open("C:\\SHARED.TXT", OPEN_IF_EXISTS, c.first, &a), RC_OK);
        // The second open spells the name in lower case, so the conflict has to be found by the
        // file itself and not by comparing path strings.
        Result rc = Open("C:\\shared.txt", OPEN_IF_EXISTS, c.second, &b);
        EXPECT_EQ(rc, c.rc) << std::hex << c.first << " then " << c.second;
        if (rc == RC_OK)
            (void)CloseFile(b);
        (void)CloseFile(a);
        // Once the first is closed the second always opens.
        ASSERT_EQ(Open("C:\\SHARED.TXT", OPEN_IF_EXISTS, c.second, &b), RC_OK);
        (void)CloseFile(b);
    }
}

TEST(OpenFile, ShareModesHoldBetweenProcesses) {
    MachineFixture m;
    m.Drive('C').File("C:\\X.TXT", "x");
    m.Load();
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // The child inherits the loaded machine and opens the file through the layer as a second
    // process. The pipe must exist before the fork so that both sides share it.
    pid_t child = fork();
    if (child == 0) {
        FileHandle h;
        uint16_t action;
        Result rc =
            OpenFile("C:\\X.TXT", &h, &action, 0, 0, OPEN_IF_EXISTS, ACCESS_READ | SHARE_DENY_READ);
        char answer = rc == RC_OK ? 'y' : 'n';
        (void)!write(ready[1], &answer, 1);
        // Keeps the child alive, and with it the open file, until the parent kills it.
        pause();
        _exit(0);
    }
    char answer = 0;
    // Blocks until the child has reported on its open, so the parent's attempt cannot run before
    // the file is held.
    ASSERT_EQ(read(ready[0], &answer, 1), 1);
    ASSERT_EQ(answer, 'y');
    FileHandle h;
    // A read deny-none open is no write, so only the other program's share mode refuses it.
    EXPECT_EQ(Open("C:\\X.TXT", OPEN_IF_EXISTS, ACCESS_READ | SHARE_DENY_NONE, &h),
              RC_SHARING_VIOLATION);
    // SIGKILL gives the child no chance to close its handle, so the share mode has to lapse with
    // the process itself.
    kill(child, SIGKILL);
    // Waits for the child's end; opening again before that could still meet its hold on the file.
    waitpid(child, nullptr, 0);
    EXPECT_EQ(Open("C:\\X.TXT", OPEN_IF_EXISTS, ACCESS_READ | SHARE_DENY_NONE, &h), RC_OK);
    (void)CloseFile(h);
    close(ready[0]);
    close(ready[1]);
}

// The holder's use of the file counts as a conflict for opens that write, that replace or that
// deny writing to others. A plain deny-none read is let through, as the last row shows.
TEST(OpenFile, AFileHeldByAnotherProgramRefusesWriting) {
    MachineFixture m;
    m.Drive('C').File("C:\\BUSY.DLL", "code");
    m.Load();
    struct Case {
        uint16_t openAction;
        uint16_t openMode;
        Result rc;
    } cases[] = {
        {OPEN_IF_EXISTS, ACCESS_READWRITE | SHARE_DENY_NONE, RC_SHARING_VIOLATION},
        {OPEN_IF_EXISTS, ACCESS_WRITE | SHARE_DENY_NONE, RC_SHARING_VIOLATION},
        {OPEN_IF_EXISTS, ACCESS_READ | SHARE_DENY_WRITE, RC_SHARING_VIOLATION},
        {OPEN_REPLACE_IF_EXISTS, ACCESS_READ | SHARE_DENY_NONE, RC_SHARING_VIOLATION},
        {OPEN_IF_EXISTS, ACCESS_READ | SHARE_DENY_NONE, RC_OK},
    };
    for (bool mapped : {false, true}) {
        Holder holder(m.HostPath("C:\\BUSY.DLL"), mapped);
        for (const Case& c : cases) {
            FileHandle h;
            EXPECT_EQ(Open("C:\\BUSY.DLL", c.openAction, c.openMode, &h), c.rc)
                << (mapped ? "mapped " : "open ") << std::hex << c.openMode;
            if (c.rc == RC_OK)
                (void)CloseFile(h);
        }
        // With the holder gone the same read-write open must succeed, which shows that the
        // refusals came from the holder and were not left over from the rows before.
        holder.Stop();
        FileHandle h;
        EXPECT_EQ(Open("C:\\BUSY.DLL", OPEN_IF_EXISTS, ACCESS_READWRITE | SHARE_DENY_NONE, &h),
                  RC_OK);
        (void)CloseFile(h);
    }
    // The refused replace must not have emptied the file, and the successful opens wrote nothing.
    EXPECT_EQ(ReadHostFile(m.HostPath("C:\\BUSY.DLL")), "code");
}

// The census is kept for a while; a file its holder has let go meanwhile
// must not still count as in use.
TEST(OpenFile, AFileLetGoSinceTheLastCensusIsFree) {
    MachineFixture m;
    m.Drive('C').File("C:\\BUSY.DLL", "code");
    m.Load();
    for (bool mapped : {false, true}) {
        Holder holder(m.HostPath("C:\\BUSY.DLL"), mapped);
        FileHandle h;
        // This refused open shows that the holder is noticed and gives the layer a census in which
        // the file is in use. Without it the second open would have no outdated answer to be
        // misled by.
        EXPECT_EQ(Open("C:\\BUSY.DLL", OPEN_IF_EXISTS, ACCESS_READWRITE | SHARE_DENY_NONE, &h),
                  RC_SHARING_VIOLATION);
        holder.LetGo();
        ASSERT_EQ(Open("C:\\BUSY.DLL", OPEN_IF_EXISTS, ACCESS_READWRITE | SHARE_DENY_NONE, &h),
                  RC_OK)
            << (mapped ? "mapped" : "open");
        (void)CloseFile(h);
    }
}

// A read that denies writers, asked with no census kept, first asks the
// host whether its own open is the file's only one: a holder open or mapped
// must still refuse it, a second descriptor of this process must not, and
// nothing of that question may be left on the file for others to trip over.
TEST(OpenFile, AReadDenyingWritersWithoutACensusStillSeesEveryHolder) {
    MachineFixture m;
    m.Drive('C').File("C:\\BUSY.DLL", "code");
    m.Load();
    std::string host = m.HostPath("C:\\BUSY.DLL");
    enum class Holding { Nobody, AnotherProgramOpen, AnotherProgramMapped, ThisProcess };
    struct Case {
        Holding holding;
        Result rc;
    } cases[] = {
        {Holding::Nobody, RC_OK},
        {Holding::AnotherProgramOpen, RC_SHARING_VIOLATION},
        {Holding::AnotherProgramMapped, RC_SHARING_VIOLATION},
        {Holding::ThisProcess, RC_OK},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Holder> holder;
        if (c.holding == Holding::AnotherProgramOpen || c.holding == Holding::AnotherProgramMapped)
            holder = std::make_unique<Holder>(host, c.holding == Holding::AnotherProgramMapped);
        // Opened by a plain host call, so the layer has no record of it and sees just one more
        // descriptor on the file. -1 marks the rows that have none.
        int own = c.holding == Holding::ThisProcess ? open(host.c_str(), O_RDONLY) : -1;
        // Has to come after the holder and the extra descriptor are in place and directly before
        // the open, so that no census from an earlier row answers in place of the host.
        ForgetFileCensus();
        FileHandle h;
        EXPECT_EQ(Open("C:\\BUSY.DLL", OPEN_IF_EXISTS, ACCESS_READ | SHARE_DENY_WRITE, &h), c.rc)
            << static_cast<int>(c.holding);
        if (c.rc == RC_OK) {
            // A lease left standing would make this open wait, or refuse it.
            int writer = open(host.c_str(), O_WRONLY | O_NONBLOCK);
            // O_NONBLOCK makes an open that meets a lease fail at once instead of waiting, so a
            // leftover lease fails the test and does not hang it. The open succeeds although h
            // denies writers: that share mode does not stop a direct host open.
            EXPECT_GE(writer, 0) << static_cast<int>(c.holding) << ": " << std::strerror(errno);
            if (writer >= 0)
                close(writer);
            EXPECT_EQ(CloseFile(h), RC_OK);
        }
        if (own >= 0)
            close(own);
    }
    EXPECT_EQ(ReadHostFile(host), "code");
}

// With a limit of 10 bytes, a write of 20 stores the first 10. The layer must answer RC_DISK_FULL
// and still report those 10 in done, so that the caller knows how much arrived.
TEST(WriteFile, AShortWriteAnswersDiskFull) {
    MachineFixture m;
    m.Drive('C');
    m.Load();
    FileHandle h;
    ASSERT_EQ(Open("C:\\BIG.BIN", OPEN_CREATE_IF_NEW, ACCESS_WRITE | SHARE_DENY_NONE, &h), RC_OK);
    // A file-size limit makes the host store only part of the write.
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit small = old;
    // Just the soft limit is lowered; the hard limit stays, so the old value can be restored
    // without special rights.
    small.rlim_cur = 10;
    // A write that starts at the limit raises SIGXFSZ, whose default action ends the process.
    // Ignored, it turns into an ordinary write error.
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    uint32_t done = 0;
    Result rc = WriteFile(h, "0123456789ABCDEFGHIJ", 20, &done);
    // The limit and the signal handler belong to the whole process, so both are put back before
    // the checks, which may themselves write output.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(rc, RC_DISK_FULL);
    EXPECT_EQ(done, 10u);
    (void)CloseFile(h);
}

// The same OpenFile call reaches devices by name and, with OPEN_DRIVE, a drive as a whole, where
// the root folder as a path is refused. A drive that is not ready and a device that does not exist
// must give different codes.
TEST(OpenFile, DevicesAndDrivesGoToTheDeviceSide) {
    MachineFixture m;
    m.Drive('C').Diskette('A', {"DISK 0"}, 0).Toml("[machine]\nmodel = 0xF8");
    m.Load();
    struct Case {
        const char* path;
        uint16_t openMode;
        Result rc;
    } cases[] = {
        {"\\DEV\\OEMHLP$", ACCESS_READWRITE | SHARE_DENY_NONE, RC_OK},
        {"C:", ACCESS_READ | SHARE_DENY_NONE | OPEN_DRIVE, RC_OK},
        {"A:", ACCESS_READ | SHARE_DENY_NONE | OPEN_DRIVE, RC_NOT_READY},
        {"\\DEV\\NOSUCH$", ACCESS_READ | SHARE_DENY_NONE, RC_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        FileHandle h = NO_HANDLE;
        EXPECT_EQ(Open(c.path, OPEN_IF_EXISTS, c.openMode, &h), c.rc) << c.path;
        if (c.rc == RC_OK) {
            EXPECT_EQ(CloseFile(h), RC_OK) << c.path;
            // Device and drive handles follow the rule for files: the first close ends them and a
            // second is refused.
            EXPECT_EQ(CloseFile(h), RC_INVALID_HANDLE) << c.path;
        }
    }
}
