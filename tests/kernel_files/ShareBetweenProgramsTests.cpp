// Share modes between two of our programs: an open that carries the layer's
// share marks is judged by the share table, in another program or a child
// just as in the same one; only plain host holders count as "in use".

#include "platform/kernel/FileCensus.h"
#include "platform/kernel/FileInfo.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Paths.h"
#include "platform/kernel/Programs.h"
#include "tests/support/MachineFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace qrx;

namespace {

constexpr uint16_t R = ACCESS_READ, W = ACCESS_WRITE, RW = ACCESS_READWRITE;

Result Open(const char* path, uint16_t openAction, uint16_t openMode, FileHandle* h) {
    uint16_t action = 0;
    return OpenFile(path, h, &action, 0, 0, openAction, openMode);
}

// Another process that holds `hostPath` until it is ended: through this
// layer with `openMode` (another of our programs), or as a plain host
// program that opens the file and keeps a whole-file flock on it.
class OtherProgram {
  public:
    static OtherProgram Ours(const char* path, uint16_t openMode) {
        return OtherProgram([&] {
            FileHandle h;
            return Open(path, OPEN_IF_EXISTS, openMode, &h) == RC_OK;
        });
    }
    static OtherProgram HostFlock(const std::string& hostPath) {
        return OtherProgram([&] {
            int fd = open(hostPath.c_str(), O_RDONLY);
            return fd >= 0 && flock(fd, LOCK_EX) == 0;
        });
    }
    OtherProgram(OtherProgram&& other) noexcept : pid_(other.pid_), took_(other.took_) {
        other.pid_ = -1;
    }
    ~OtherProgram() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool Took() const { return took_; }

  private:
    template <typename Take> explicit OtherProgram(Take take) {
        int ready[2];
        if (pipe(ready) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            char answer = take() ? 'y' : 'n';
            (void)!write(ready[1], &answer, 1);
            for (;;)
                pause();
        }
        char answer = 0;
        took_ = read(ready[0], &answer, 1) == 1 && answer == 'y';
        close(ready[0]);
        close(ready[1]);
        ForgetFileCensus(); // a census taken before would not know this holder yet
    }
    pid_t pid_ = -1;
    bool took_ = false;
};

struct Pair {
    uint16_t first;  // held by the other open
    uint16_t action; // of the second open
    uint16_t second;
    Result rc;
};

// Each pair answers the same whether the first open is this program's own
// or another program's.
TEST(ShareBetweenPrograms, AnotherProgramsOpenIsJudgedByTheShareTable) {
    MachineFixture m;
    m.Drive('C').File("C:\\SHARED.DAT", "shared");
    m.Load();
    const Pair pairs[] = {
        {R | SHARE_DENY_NONE, OPEN_IF_EXISTS, W | SHARE_DENY_NONE, RC_OK},
        {R | SHARE_DENY_NONE, OPEN_IF_EXISTS, RW | SHARE_DENY_NONE, RC_OK},
        {RW | SHARE_DENY_NONE, OPEN_IF_EXISTS, RW | SHARE_DENY_NONE, RC_OK},
        {R | SHARE_DENY_WRITE, OPEN_IF_EXISTS, R | SHARE_DENY_WRITE, RC_OK},
        {W | SHARE_DENY_WRITE, OPEN_IF_EXISTS, R | SHARE_DENY_NONE, RC_OK},
        {R | SHARE_DENY_NONE, OPEN_REPLACE_IF_EXISTS, R | SHARE_DENY_NONE, RC_OK},
        {R | SHARE_DENY_WRITE, OPEN_IF_EXISTS, W | SHARE_DENY_NONE, RC_SHARING_VIOLATION},
        {RW | SHARE_DENY_NONE, OPEN_IF_EXISTS, R | SHARE_DENY_WRITE, RC_SHARING_VIOLATION},
        {R | SHARE_DENY_READWRITE, OPEN_IF_EXISTS, R | SHARE_DENY_NONE, RC_SHARING_VIOLATION},
        {W | SHARE_DENY_READ, OPEN_IF_EXISTS, R | SHARE_DENY_NONE, RC_SHARING_VIOLATION},
        {R | SHARE_DENY_NONE, OPEN_IF_EXISTS, W | SHARE_DENY_READ, RC_SHARING_VIOLATION},
    };
    for (const Pair& p : pairs) {
        for (bool sameProgram : {true, false}) {
            FileHandle first = NO_HANDLE, second = NO_HANDLE;
            std::optional<OtherProgram> other;
            if (sameProgram) {
                ASSERT_EQ(Open("C:\\SHARED.DAT", OPEN_IF_EXISTS, p.first, &first), RC_OK);
            } else {
                other.emplace(OtherProgram::Ours("C:\\SHARED.DAT", p.first));
                ASSERT_TRUE(other->Took());
            }
            Result rc = Open("C:\\shared.dat", p.action, p.second, &second);
            EXPECT_EQ(rc, p.rc) << std::hex << p.first << " then " << p.second << " "
                                << (sameProgram ? "in one program" : "in two programs");
            if (rc == RC_OK)
                (void)CloseFile(second);
            if (first != NO_HANDLE)
                (void)CloseFile(first);
        }
    }
}

// Removing a file takes it from every open, so another program's open still
// stands in the way; a change of attributes breaks only a promise not to write.
TEST(ShareBetweenPrograms, RemovingAndChangingFollowTheOtherProgramsShareMode) {
    MachineFixture m;
    m.Drive('C').File("C:\\HELD.DAT", "held");
    m.Load();
    {
        OtherProgram reader = OtherProgram::Ours("C:\\HELD.DAT", R | SHARE_DENY_NONE);
        ASSERT_TRUE(reader.Took());
        EXPECT_EQ(SetFileAttributes("C:\\HELD.DAT", ATTR_HIDDEN), RC_OK);
        EXPECT_EQ(DeleteFile("C:\\HELD.DAT"), RC_SHARING_VIOLATION);
    }
    {
        OtherProgram reader = OtherProgram::Ours("C:\\HELD.DAT", R | SHARE_DENY_WRITE);
        ASSERT_TRUE(reader.Took());
        EXPECT_EQ(SetFileAttributes("C:\\HELD.DAT", ATTR_NORMAL), RC_SHARING_VIOLATION);
    }
    EXPECT_EQ(DeleteFile("C:\\HELD.DAT"), RC_OK);
}

// A started program that inherited a handle holds it with the share mode
// of the open that made it, also after the parent has closed its own copy.
TEST(ShareBetweenPrograms, AChildsInheritedHandleKeepsItsShareMode) {
    MachineFixture m;
    m.Drive('C').File("C:\\LOG.TXT", "log").Toml("[programs]\n'WAIT.EXE' = '/bin/sleep'");
    m.Load();
    for (uint16_t inherited : {R | SHARE_DENY_NONE, R | SHARE_DENY_WRITE}) {
        FileHandle handle;
        ASSERT_EQ(Open("C:\\LOG.TXT", OPEN_IF_EXISTS, inherited, &handle), RC_OK);
        std::string arguments = std::string("WAIT.EXE") + '\0' + "30" + '\0' + '\0';
        ResultCodes codes{};
        ASSERT_EQ(
            ExecuteProgram(nullptr, 0, EXEC_ASYNC, arguments.data(), nullptr, &codes, "WAIT.EXE"),
            RC_OK);
        (void)CloseFile(handle);
        FileHandle writer;
        Result rc = Open("C:\\LOG.TXT", OPEN_IF_EXISTS, W | SHARE_DENY_NONE, &writer);
        EXPECT_EQ(rc, inherited == (R | SHARE_DENY_NONE) ? RC_OK : RC_SHARING_VIOLATION)
            << std::hex << inherited;
        if (rc == RC_OK)
            (void)CloseFile(writer);
        EXPECT_EQ(KillProcess(codes.processId), RC_OK);
        uint32_t ended = 0;
        EXPECT_EQ(WaitForChild(WAIT_BLOCK, &codes, &ended, codes.processId), RC_OK);
    }
}

// Two opens at the same moment that conflict never both pass, and the step
// back that a near miss takes still lets one of them through now and then.
TEST(ShareBetweenPrograms, TwoConflictingOpensAtOnceNeverBothPass) {
    MachineFixture m;
    m.Drive('C').File("C:\\RACE.DAT", "r");
    m.Load();
    constexpr int ROUNDS = 200;
    std::atomic<int> arrived{0};
    auto openAt = [&](int round, uint16_t mode, FileHandle* h) {
        arrived.fetch_add(1);
        while (arrived.load() < 2 * (round + 1)) {
        }
        return Open("C:\\RACE.DAT", OPEN_IF_EXISTS, mode, h);
    };
    int bothPassed = 0, onePassed = 0;
    for (int round = 0; round < ROUNDS; ++round) {
        FileHandle reader = NO_HANDLE, writer = NO_HANDLE;
        Result readerRc = RC_OK;
        std::thread other([&] { readerRc = openAt(round, R | SHARE_DENY_WRITE, &reader); });
        Result writerRc = openAt(round, W | SHARE_DENY_NONE, &writer);
        other.join();
        bothPassed += readerRc == RC_OK && writerRc == RC_OK;
        onePassed += (readerRc == RC_OK) != (writerRc == RC_OK);
        if (readerRc == RC_OK)
            (void)CloseFile(reader);
        if (writerRc == RC_OK)
            (void)CloseFile(writer);
    }
    EXPECT_EQ(bothPassed, 0);
    EXPECT_GT(onePassed, 0);
}

// A whole-file flock is a host program's own affair: it makes no share
// mode of ours, in this process or another. A host program that has the
// file open still holds it for writing.
TEST(ShareBetweenPrograms, AHostFlockDeniesNothing) {
    MachineFixture m;
    m.Drive('C').File("C:\\FLOCKED", "f");
    m.Load();
    std::string host = m.HostPath("C:\\FLOCKED");
    int own = open(host.c_str(), O_RDONLY);
    ASSERT_EQ(flock(own, LOCK_EX), 0);
    FileHandle h;
    for (uint16_t mode : {R | SHARE_DENY_NONE, RW | SHARE_DENY_WRITE}) {
        EXPECT_EQ(Open("C:\\FLOCKED", OPEN_IF_EXISTS, mode, &h), RC_OK) << std::hex << mode;
        (void)CloseFile(h);
    }
    close(own);

    OtherProgram other = OtherProgram::HostFlock(host);
    ASSERT_TRUE(other.Took());
    EXPECT_EQ(Open("C:\\FLOCKED", OPEN_IF_EXISTS, R | SHARE_DENY_NONE, &h), RC_OK);
    (void)CloseFile(h);
    EXPECT_EQ(Open("C:\\FLOCKED", OPEN_IF_EXISTS, RW | SHARE_DENY_NONE, &h), RC_SHARING_VIOLATION)
        << "open in a host program: in use";
}

} // namespace
