/*
 * Covers a rename that takes the place of an existing file, and the flushing of a drive, a file or
 * a folder. The tests make the calls with target paths and then read the host's files, since a
 * refused rename must leave both sides as they were. For the flushes only the result code and the
 * unchanged content can be observed. One test forks a second process, because the conflict it
 * needs must come from outside this one.
 */
#include "platform/kernel/DurableWrites.h"
#include "platform/kernel/FileInfo.h"
#include "platform/kernel/Files.h"
#include "tests/kernel_files/HostFiles.h"
#include "tests/support/MachineFixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace qrx;

// The rows run in order on one tree. The file new2 is the source of four refused renames, so its
// content, checked at the end, shows that none of them moved or emptied it.
TEST(RenameOver, ReplacesAFileInOneStepAndRefusesWhatTheTargetNeverReplaces) {
    MachineFixture m;
    m.Drive('C').Drive('D');
    m.File("C:\\DIR\\new1", "n1").File("C:\\DIR\\Old.Dll", "o1");
    m.File("C:\\DIR\\new2", "n2")
        .File("C:\\DIR\\RO.DLL", "ro")
        .Attributes("C:\\DIR\\RO.DLL", ATTR_READONLY);
    m.Folder("C:\\DIR\\SUB").File("C:\\DIR\\new3", "n3").File("D:\\OTHER", "d");
    m.Load();
    struct Case {
        const char* from;
        const char* to;
        Result rc;
    } cases[] = {
        {"C:\\DIR\\NEW1", "C:\\DIR\\OLD.DLL", RC_OK},           // replaced, spelt as on disk
        {"C:\\DIR\\new2", "C:\\DIR\\RO.DLL", RC_ACCESS_DENIED}, // read-only stays
        {"C:\\DIR\\new2", "C:\\DIR\\SUB", RC_ACCESS_DENIED},    // a folder stays
        {"C:\\DIR\\SUB", "C:\\DIR\\X", RC_ACCESS_DENIED},       // only files move
        {"C:\\DIR\\new2", "D:\\OTHER", RC_NOT_SAME_DEVICE},
        {"C:\\DIR\\GONE", "C:\\DIR\\X", RC_FILE_NOT_FOUND},
        {"C:\\NO\\GONE", "C:\\DIR\\X", RC_PATH_NOT_FOUND},
        {"C:\\DIR\\new2", "C:\\NO\\X", RC_PATH_NOT_FOUND},
        {"C:\\DIR\\new3", "C:\\DIR\\Fresh.Txt", RC_OK}, // a new name as given
    };
    for (const Case& c : cases)
        EXPECT_EQ(RenameOver(c.from, c.to), c.rc) << c.from << " -> " << c.to;
    // The call named OLD.DLL, yet the content n1 is found under Old.Dll: a replaced file keeps the
    // spelling it had on disk.
    EXPECT_EQ(ReadHostFile(m.HostPath("C:\\DIR\\Old.Dll")), "n1");
    EXPECT_FALSE(HostExists(m.HostPath("C:\\DIR\\new1")));
    EXPECT_FALSE(HostExists(m.HostPath("C:\\DIR\\OLD.DLL"))); // no second spelling
    EXPECT_EQ(ReadHostFile(m.HostPath("C:\\DIR\\RO.DLL")), "ro");
    EXPECT_EQ(ReadHostFile(m.HostPath("C:\\DIR\\new2")), "n2");
    EXPECT_EQ(ReadHostFile(m.HostPath("C:\\DIR\\Fresh.Txt")), "n3");
    FileStatus st{};
    EXPECT_EQ(QueryPathInfo("C:\\DIR\\FRESH.TXT", &st), RC_OK); // the listing saw the change
}

// The holder opens the file with plain fopen, so the rename has to notice a host descriptor in
// another process, not a handle made by OpenFile. Both directions are tried, with the held file as
// target and as source.
TEST(RenameOver, AnswersSharingViolationForAFileAnotherProgramHolds) {
    MachineFixture m;
    m.Drive('C').File("C:\\NEW", "new").File("C:\\HELD.DLL", "held");
    m.Load();
    // The pipe puts the processes in order. The parent blocks in read until the child has opened
    // the file and sent its byte; without that, the rename could run before anything is held.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t holder = fork();
    if (holder == 0) {
        FILE* f = std::fopen(m.HostPath("C:\\HELD.DLL").c_str(), "r");
        (void)!write(ready[1], "x", 1);
        pause();
        std::fclose(f);
        _exit(0);
    }
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    EXPECT_EQ(RenameOver("C:\\NEW", "C:\\HELD.DLL"), RC_SHARING_VIOLATION);
    EXPECT_EQ(RenameOver("C:\\HELD.DLL", "C:\\OTHER"), RC_SHARING_VIOLATION);
    // The child sleeps in pause with the file open until this signal ends it, and waitpid then
    // collects it.
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    EXPECT_EQ(ReadHostFile(m.HostPath("C:\\HELD.DLL")), "held");
    EXPECT_EQ(ReadHostFile(m.HostPath("C:\\NEW")), "new");
}

// The path only has to name the drive: a file and the root both do. A drive without a disk, A, is
// told apart from one that does not exist, Q.
TEST(FlushDrive, AnswersForADriveAndAnEmptyDisketteDrive) {
    MachineFixture m;
    m.Drive('C').File("C:\\F", "f").Diskette('A', {"DISK 0"}, 0);
    m.Load();
    EXPECT_EQ(FlushDrive("C:\\F"), RC_OK);
    EXPECT_EQ(FlushDrive("C:\\"), RC_OK);
    EXPECT_EQ(FlushDrive("A:\\"), RC_NOT_READY);
    EXPECT_EQ(FlushDrive("Q:\\"), RC_INVALID_DRIVE);
}

// A missing last name gives RC_FILE_NOT_FOUND, while a missing folder on the way gives
// RC_PATH_NOT_FOUND. Folders and the root can be flushed like files.
TEST(FlushFile, AnswersForAFileAFolderAndWhatIsMissing) {
    MachineFixture m;
    m.Drive('C').File("C:\\D\\F", "f").Diskette('A', {"DISK 0"}, 0);
    m.Load();
    struct Case {
        const char* path;
        Result rc;
    } cases[] = {
        {"C:\\D\\F", RC_OK},
        {"C:\\D", RC_OK},
        {"C:\\", RC_OK},
        {"C:\\D\\MISSING", RC_FILE_NOT_FOUND},
        {"C:\\NONE\\F", RC_PATH_NOT_FOUND},
        {"A:\\F", RC_NOT_READY},
        {"Q:\\F", RC_INVALID_DRIVE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FlushFile(c.path), c.rc) << c.path;
    EXPECT_EQ(ReadHostFile(m.HostPath("C:\\D\\F")), "f");
}
