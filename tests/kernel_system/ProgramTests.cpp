/*
 * Starts a real child executable through the qrx process calls and checks its result codes, its
 * printed report and the handles that reach it. The fixture lays out drives C and D, copies the
 * child onto C and loads the machine; many tests then pack an argument block, pass it to
 * StartCapturing and examine the ChildRun it returns. The tests share the process's own handles 0
 * and 1, its environment and its children, so whatever a test redirects has to be put back, and a
 * started child has to be waited for. The handle and environment tests at the end call the layer
 * directly, without a child.
 */
#include "platform/kernel/Devices.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Programs.h"
#include "tests/support/MachineFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Puts the test child on a drive as an executable file.
void InstallChild(MachineFixture& m, const std::string& targetPath) {
    std::string host = m.HostPath(targetPath);
    fs::create_directories(fs::path(host).parent_path());
    fs::copy_file(TEST_CHILD, host, fs::copy_options::overwrite_existing);
    // Sets the owner's execute bit whatever mode the source file had; a file without it is
    // answered with RC_ACCESS_DENIED, as ProgramsThatCannotStart shows.
    fs::permissions(host, fs::perms::owner_all);
}

// The two-string argument form: name, zero, text, zero, zero.
std::string Arguments(const std::string& name, const std::string& text) {
    // The zeros are added as single characters, so the string keeps them: CHILD with "report 7"
    // gives 5 + 1 + 8 + 1 + 1 = 16 bytes. Building it from one C literal would stop at the first
    // zero.
    return name + '\0' + text + '\0' + '\0';
}

// Reads until the pipe reports its end or an error. The end comes only once no process holds a
// write end, so the caller must have given up its own copies first or this blocks.
std::string ReadAll(qrx::FileHandle handle) {
    std::string out;
    char buffer[4096];
    ssize_t n;
    while ((n = read(static_cast<int>(handle), buffer, sizeof buffer)) > 0)
        out.append(buffer, static_cast<size_t>(n));
    return out;
}

void Close(qrx::FileHandle handle) {
    close(static_cast<int>(handle));
}

// Starts `program` with its standard output on a pipe, as the system starts
// a tool whose output it reads: the pipe's write end is duplicated onto
// handle 1 for the start and the old handle put back afterwards.
struct ChildRun {
    qrx::Result rc = 0;
    qrx::ResultCodes codes{};
    // Stays empty when the start fails, since the pipe is read only after RC_OK.
    std::string output;
    char failName[64] = {};
};

// Null for `arguments` or `environment` is passed on as a null pointer. On success the child has
// ended and been waited for by the time this returns, so its process id no longer names a child of
// this process.
ChildRun StartCapturing(const char* program, const std::string* arguments,
                        const std::string* environment) {
    ChildRun run;
    qrx::FileHandle readEnd = 0, writeEnd = 0;
    EXPECT_EQ(qrx::CreatePipe(&readEnd, &writeEnd, 4096), qrx::RC_OK);
    // Keeps the reading end out of the child, which needs only the write end it gets as handle 1.
    EXPECT_EQ(qrx::SetHandleInherit(readEnd, false), qrx::RC_OK);
    // NO_HANDLE asks DuplicateHandle for a new number, while `out` below holds 1 and so names the
    // number to be replaced.
    qrx::FileHandle saved = qrx::NO_HANDLE;
    EXPECT_EQ(qrx::DuplicateHandle(qrx::STDOUT_HANDLE, &saved), qrx::RC_OK);
    EXPECT_EQ(qrx::SetHandleInherit(saved, false), qrx::RC_OK);
    qrx::FileHandle out = qrx::STDOUT_HANDLE;
    EXPECT_EQ(qrx::DuplicateHandle(writeEnd, &out), qrx::RC_OK);
    // Handle 1 now refers to the same pipe, so this number is no longer needed; left open, it
    // would keep ReadAll from ever seeing the end.
    Close(writeEnd);

    run.rc = qrx::ExecuteProgram(run.failName, sizeof run.failName, qrx::EXEC_ASYNC,
                                 arguments ? arguments->data() : nullptr,
                                 environment ? environment->data() : nullptr, &run.codes, program);

    // Putting the old output back also drops this process's last write end. It has to happen
    // before ReadAll, and also after a failed start, or later test output would go into the pipe.
    qrx::FileHandle back = qrx::STDOUT_HANDLE;
    EXPECT_EQ(qrx::DuplicateHandle(saved, &back), qrx::RC_OK);
    Close(saved);
    if (run.rc == qrx::RC_OK) {
        // Reading comes before waiting: a child that prints more than the pipe holds blocks until
        // someone reads, and a wait placed first would then never return.
        run.output = ReadAll(readEnd);
        uint32_t ended = 0;
        EXPECT_EQ(qrx::WaitForChild(qrx::WAIT_BLOCK, &run.codes, &ended, run.codes.processId),
                  qrx::RC_OK);
    }
    Close(readEnd);
    return run;
}

// Picks the arguments out of the child's report lines: in "argv[1]=<report>" the search stops at
// "]=<", skips those three characters and takes the text up to ">" and the line end. An argument
// that itself holds ">" before a line end would be cut there.
std::vector<std::string> ReportedArguments(const std::string& output) {
    std::vector<std::string> args;
    size_t at = 0;
    while ((at = output.find("]=<", at)) != std::string::npos) {
        size_t end = output.find(">\n", at);
        args.push_back(output.substr(at + 3, end - at - 3));
        at = end;
    }
    return args;
}

// The test framework builds a new object for each test, so files and drives one test adds to `m`
// are not there in the next.
class Programs : public testing::Test {
  protected:
    void SetUp() override {
        m.Drive('C').Drive('D');
        InstallChild(m, "C:\\BIN\\CHILD.EXE");
        m.Load();
    }
    MachineFixture m;
};

TEST_F(Programs, ArgumentTextIsSplitAsTheRuntimeSplitsIt) {
    struct Case {
        const char* text;
        std::vector<std::string> words; // after "report"
    } cases[] = {
        {"report one two  three", {"one", "two", "three"}},
        {"report \"with  blank\" x", {"with  blank", "x"}},
        {"report a\\\\b c\\d", {"a\\\\b", "c\\d"}},
        {"report \\\"quoted\\\"", {"\"quoted\""}},
        {"report \"a\\\\\" b", {"a\\", "b"}},
        {"report \"\" end", {"", "end"}},
        {"report x\"y z\"w", {"xy zw"}},
        {"\treport   ", {}},
    };
    for (const Case& c : cases) {
        std::string args = Arguments("C:\\BIN\\CHILD.EXE", c.text);
        ChildRun run = StartCapturing("C:\\BIN\\CHILD.EXE", &args, nullptr);
        ASSERT_EQ(run.rc, qrx::RC_OK) << c.text;
        // The first string of the block arrives as argv[0], ahead of the words split from the
        // text.
        std::vector<std::string> expected = {"C:\\BIN\\CHILD.EXE", "report"};
        expected.insert(expected.end(), c.words.begin(), c.words.end());
        EXPECT_EQ(ReportedArguments(run.output), expected) << c.text;
    }
}

TEST_F(Programs, EnvironmentBlockIsPassedAsGivenWithTheMachineAdded) {
    std::string args = Arguments("CHILD", "report");
    // One zero ends the variable, the second ends the block.
    std::string env = std::string("TEST_VAR=hello world") + '\0' + '\0';
    // The path is in lower case although the file was installed in upper case, and it differs from
    // the name in the argument block; the child must still be found and see CHILD as argv[0].
    ChildRun run = StartCapturing("c:\\bin\\child.exe", &args, &env);
    ASSERT_EQ(run.rc, qrx::RC_OK);
    EXPECT_NE(run.output.find("TEST_VAR=hello world\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("QRX_MACHINE=" + m.DescriptionPath() + "\n"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("HOME=(none)\n"), std::string::npos)
        << "nothing of the caller's own environment: " << run.output;
    EXPECT_NE(run.output.find("argv[0]=<CHILD>"), std::string::npos) << run.output;
}

// EXEC_SYNC returns after the child has ended, so the codes are final without a WaitForChild. The
// child takes the 7 after "report" as its exit status.
TEST_F(Programs, SynchronousStartAnswersTheResultCode) {
    std::string args = Arguments("CHILD", "report 7");
    qrx::ResultCodes codes{};
    char failName[32] = {};
    // Its output goes to the test's own output, which is harmless.
    ASSERT_EQ(qrx::ExecuteProgram(failName, sizeof failName, qrx::EXEC_SYNC, args.data(), nullptr,
                                  &codes, "C:\\BIN\\CHILD.EXE"),
              qrx::RC_OK);
    EXPECT_EQ(codes.terminationCode, qrx::TERM_NORMAL);
    EXPECT_EQ(codes.resultCode, 7);
}

// The child sleeps until it is ended, so the first wait finds it running however slow the machine
// is, and only KillProcess lets the blocking wait finish.
TEST_F(Programs, AsynchronousStartAndWait) {
    std::string args = Arguments("CHILD", "sleep");
    qrx::ResultCodes codes{};
    ASSERT_EQ(qrx::ExecuteProgram(nullptr, 0, qrx::EXEC_ASYNC, args.data(), nullptr, &codes,
                                  "C:\\BIN\\CHILD.EXE"),
              qrx::RC_OK);
    uint32_t pid = codes.processId;
    ASSERT_NE(pid, 0u);
    // After an asynchronous start this field holds the low 16 bits of the process id: an id of
    // 70000 would give 70000 - 65536 = 4464.
    EXPECT_EQ(codes.terminationCode, static_cast<uint16_t>(pid));
    qrx::ResultCodes waited{};
    uint32_t ended = 0;
    EXPECT_EQ(qrx::WaitForChild(qrx::WAIT_NO_BLOCK, &waited, &ended, pid),
              qrx::RC_CHILD_NOT_COMPLETE);
    // An id past the host's range names no child (not "any child", nor a group).
    EXPECT_EQ(qrx::WaitForChild(qrx::WAIT_BLOCK, &waited, &ended, 0xFFFFFFFFu),
              qrx::RC_INVALID_PROCESS);
    ASSERT_EQ(qrx::KillProcess(pid), qrx::RC_OK);
    ASSERT_EQ(qrx::WaitForChild(qrx::WAIT_BLOCK, &waited, &ended, pid), qrx::RC_OK);
    EXPECT_EQ(ended, pid);
    EXPECT_EQ(waited.terminationCode, qrx::TERM_KILLED);
    // The wait above already collected the child, so the same id now names no child to wait for.
    EXPECT_EQ(qrx::WaitForChild(qrx::WAIT_BLOCK, &waited, &ended, pid), qrx::RC_NO_CHILD_PROCESS);
}

// Every case must reach a copy of the same child, whether by full path, current drive, a path with
// "..", a [programs] entry or a PATH search. Names differ in case from the files and the entry on
// purpose.
TEST_F(Programs, ProgramIsFoundByEveryRoute) {
    InstallChild(m, "D:\\TOOLS\\Helper.exe");
    std::string standIn = m.Root() + "/standin";
    fs::copy_file(TEST_CHILD, standIn);
    fs::permissions(standIn, fs::perms::owner_all);
    // The single quotes make both TOML strings literal, so nothing in the host path is read as an
    // escape.
    m.Toml("[programs]\n'chkdsk.com' = '" + standIn + "'");
    // SetUp loaded the machine before the [programs] entry existed, so it is loaded again.
    m.Load();
    struct Case {
        const char* program;
        const char* path; // PATH in the environment block
    } cases[] = {
        {"C:\\BIN\\CHILD.EXE", ""},
        {"\\BIN\\CHILD.EXE", ""}, // current drive
        {"D:\\TOOLS\\..\\TOOLS\\HELPER.EXE", ""},
        {"CHKDSK.COM", ""},                   // [programs]
        {"HELPER.EXE", "C:\\NONE;D:\\TOOLS"}, // PATH read as target paths
    };
    for (const Case& c : cases) {
        std::string args = Arguments(c.program, "report 3");
        // The search goes by the PATH in the block meant for the child. In the last case C:\NONE
        // does not exist, and the search has to go on to D:\TOOLS.
        std::string env = std::string("PATH=") + c.path + '\0' + '\0';
        ChildRun run = StartCapturing(c.program, &args, &env);
        ASSERT_EQ(run.rc, qrx::RC_OK) << c.program;
        EXPECT_EQ(run.codes.resultCode, 3) << c.program;
        // Three arguments: the name, "report" and "3".
        EXPECT_NE(run.output.find("argc=3"), std::string::npos) << c.program;
    }
}

TEST_F(Programs, ProgramsThatCannotStart) {
    m.File("C:\\BIN\\NOTES.TXT", "just text\n");
    m.File("C:\\BIN\\DATA.EXE", "no magic here\n");
    // With the execute bit set, the refusal of this file can only come from its content.
    fs::permissions(m.HostPath("C:\\BIN\\DATA.EXE"), fs::perms::owner_all);
    m.File("C:\\BIN\\SCRIPT.CMD", "#!/bin/sh\nexit 4\n");
    m.File("C:\\BIN\\ORPHAN.CMD", "#!/no/such/interpreter\nexit 4\n");
    fs::permissions(m.HostPath("C:\\BIN\\ORPHAN.CMD"), fs::perms::owner_all);
    struct Case {
        const char* program;
        qrx::Result rc;
    } cases[] = {
        {"C:\\BIN\\ABSENT.EXE", qrx::RC_FILE_NOT_FOUND},
        {"C:\\NOWHERE\\ABSENT.EXE", qrx::RC_PATH_NOT_FOUND},
        {"ABSENT.EXE", qrx::RC_FILE_NOT_FOUND},
        {"C:\\BIN\\NOTES.TXT", qrx::RC_ACCESS_DENIED},  // no execute bit
        {"C:\\BIN\\DATA.EXE", qrx::RC_ACCESS_DENIED},   // neither native nor script
        {"C:\\BIN\\SCRIPT.CMD", qrx::RC_ACCESS_DENIED}, // a script without execute bit
        {"C:\\BIN\\ORPHAN.CMD", qrx::RC_INVALID_EXE},   // its interpreter is missing
        {"C:\\BIN", qrx::RC_ACCESS_DENIED},             // a folder
    };
    for (const Case& c : cases) {
        char failName[64] = {};
        qrx::ResultCodes codes{};
        // Gives the bare name ABSENT.EXE a folder to be searched in, so that its case fails after
        // a real search.
        std::string env = std::string("PATH=C:\\BIN") + '\0' + '\0';
        EXPECT_EQ(qrx::ExecuteProgram(failName, sizeof failName, qrx::EXEC_SYNC, nullptr,
                                      env.data(), &codes, c.program),
                  c.rc)
            << c.program;
        // On failure the name comes back as the caller gave it, also for a bare name that was
        // searched for.
        EXPECT_STREQ(failName, c.program);
    }
    // Only the permissions change between the refused start and this one, which shows that the
    // missing execute bit was the reason.
    fs::permissions(m.HostPath("C:\\BIN\\SCRIPT.CMD"), fs::perms::owner_all);
    qrx::ResultCodes codes{};
    ASSERT_EQ(qrx::ExecuteProgram(nullptr, 0, qrx::EXEC_SYNC, nullptr, nullptr, &codes,
                                  "C:\\BIN\\SCRIPT.CMD"),
              qrx::RC_OK);
    EXPECT_EQ(codes.resultCode, 4) << "a script with #! starts";
}

TEST_F(Programs, PipeCarriesBytesToTheChildsStandardInput) {
    qrx::FileHandle inRead = 0, inWrite = 0;
    ASSERT_EQ(qrx::CreatePipe(&inRead, &inWrite, 0), qrx::RC_OK);
    // If the child inherited this write end, its own copy would keep its input from ending and
    // "copy" would never finish.
    ASSERT_EQ(qrx::SetHandleInherit(inWrite, false), qrx::RC_OK);
    qrx::FileHandle savedIn = qrx::NO_HANDLE;
    ASSERT_EQ(qrx::DuplicateHandle(qrx::STDIN_HANDLE, &savedIn), qrx::RC_OK);
    ASSERT_EQ(qrx::SetHandleInherit(savedIn, false), qrx::RC_OK);
    qrx::FileHandle in = qrx::STDIN_HANDLE;
    ASSERT_EQ(qrx::DuplicateHandle(inRead, &in), qrx::RC_OK);
    Close(inRead);

    const std::string payload = "bytes through the pipe\n";
    // The 23 bytes fit in the pipe's buffer, so the write completes although no child is reading
    // yet.
    ASSERT_EQ(write(static_cast<int>(inWrite), payload.data(), payload.size()),
              static_cast<ssize_t>(payload.size()));
    // With the last write end closed before the start, the child reads the payload and then the
    // end of its input.
    Close(inWrite);
    std::string args = Arguments("CHILD", "copy 5");
    ChildRun run = StartCapturing("C:\\BIN\\CHILD.EXE", &args, nullptr);

    // StartCapturing puts back only handle 1; handle 0 is this test's own to restore.
    qrx::FileHandle back = qrx::STDIN_HANDLE;
    ASSERT_EQ(qrx::DuplicateHandle(savedIn, &back), qrx::RC_OK);
    Close(savedIn);
    ASSERT_EQ(run.rc, qrx::RC_OK);
    EXPECT_EQ(run.output, payload);
    EXPECT_EQ(run.codes.resultCode, 5);
}

// A duplicate placed on a chosen number must be inherited under that same number. The child is
// told "fd 57" and copies whatever it can read there.
TEST_F(Programs, HandleDuplicatedOntoANumberReachesTheChild) {
    qrx::FileHandle readEnd = 0, writeEnd = 0;
    ASSERT_EQ(qrx::CreatePipe(&readEnd, &writeEnd, 0), qrx::RC_OK);
    ASSERT_EQ(qrx::SetHandleInherit(writeEnd, false), qrx::RC_OK);
    qrx::FileHandle numbered = 57;
    ASSERT_EQ(qrx::DuplicateHandle(readEnd, &numbered), qrx::RC_OK);
    ASSERT_EQ(numbered, 57u);
    Close(readEnd);
    ASSERT_EQ(write(static_cast<int>(writeEnd), "via 57", 6), 6);
    // Closed before the start so that the child's copy loop meets the end after the six bytes.
    Close(writeEnd);

    std::string args = Arguments("CHILD", "fd 57");
    ChildRun run = StartCapturing("C:\\BIN\\CHILD.EXE", &args, nullptr);
    Close(numbered);
    ASSERT_EQ(run.rc, qrx::RC_OK);
    EXPECT_EQ(run.output, "via 57");
}

// The child is told the number of a handle marked as not inherited. Its read on that number fails,
// its loop ends at once and nothing is printed; an inherited handle would show "secret".
TEST_F(Programs, PrivateHandleDoesNotReachTheChild) {
    qrx::FileHandle readEnd = 0, writeEnd = 0;
    ASSERT_EQ(qrx::CreatePipe(&readEnd, &writeEnd, 0), qrx::RC_OK);
    ASSERT_EQ(qrx::SetHandleInherit(readEnd, false), qrx::RC_OK);
    std::string args = Arguments("CHILD", "fd " + std::to_string(readEnd) + " 0");
    ASSERT_EQ(write(static_cast<int>(writeEnd), "secret", 6), 6);
    ChildRun run = StartCapturing("C:\\BIN\\CHILD.EXE", &args, nullptr);
    // Closed only after the run: while the number is in use here, the pipe StartCapturing creates
    // cannot be given the same one.
    Close(readEnd);
    Close(writeEnd);
    ASSERT_EQ(run.rc, qrx::RC_OK);
    EXPECT_EQ(run.output, "");
}

// A folder swapped for a link to a place outside the drive, while programs
// start from it, never starts the program out there.
TEST_F(Programs, AFolderSwappedForALinkNeverStartsAProgramOutsideTheDrive) {
    m.File("C:\\APP\\RUN.CMD", "#!/bin/sh\nexit 0\n");
    fs::permissions(m.HostPath("C:\\APP\\RUN.CMD"), fs::perms::owner_all);
    std::string outside = m.Root() + "/outside";
    std::string marker = m.Root() + "/escaped";
    fs::create_directories(outside);
    {
        std::ofstream script(outside + "/RUN.CMD");
        // The outside script's only effect is to create the marker file, so the marker's existence
        // tells whether it ever ran.
        script << "#!/bin/sh\n: > '" << marker << "'\nexit 0\n";
    }
    fs::permissions(outside + "/RUN.CMD", fs::perms::owner_all);

    // The folder and the link trade places in one step, over and over.
    std::string app = m.HostPath("C:\\APP"), link = app + ".LINK";
    // The link starts out under its own name beside the real folder; each exchange then leaves
    // C:\APP as either the folder or the link, and never absent.
    ASSERT_EQ(symlink(outside.c_str(), link.c_str()), 0);
    std::atomic<bool> stop{false};
    std::thread renamer([&] {
        while (!stop)
            renameat2(AT_FDCWD, app.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
    });
    int started = 0;
    std::map<int, int> refused; // result code: how often
    // At least 300 starts, and on a busy machine, where the swaps can win
    // many starts in a row, on until one start has gone through.
    for (int attempt = 0; attempt < 300 || (started == 0 && attempt < 5000); ++attempt) {
        qrx::ResultCodes codes{};
        // The synchronous start means a script that was started has finished before the loop goes
        // on, so no marker can appear after the final check.
        qrx::Result rc = qrx::ExecuteProgram(nullptr, 0, qrx::EXEC_SYNC, nullptr, nullptr, &codes,
                                             "C:\\APP\\RUN.CMD");
        if (rc == qrx::RC_OK)
            ++started;
        else
            ++refused[rc];
    }
    // Must come before the join, since the thread loops until it sees the flag.
    stop = true;
    renamer.join();
    std::string codes;
    for (auto [rc, count] : refused)
        codes += " " + std::to_string(rc) + " x" + std::to_string(count);
    EXPECT_GT(started, 0) << "refused:" << codes;
    EXPECT_FALSE(fs::exists(marker)) << "the program outside the drive ran";
}

// Only the program's own children take a termination request: a process
// it did not start (here a grandchild) is an invalid process id.
TEST_F(Programs, KillProcessSignalsOnlyOwnChildren) {
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    pid_t middle = fork();
    if (middle == 0) {
        pid_t grandchild = fork();
        if (grandchild == 0) {
            for (;;)
                pause();
        }
        (void)!write(report[1], &grandchild, sizeof grandchild);
        int status = 0;
        waitpid(grandchild, &status, 0);
        // Zero stands for an end without a signal.
        int signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        (void)!write(report[1], &signal, sizeof signal);
        // Leaves the forked copy without running the exit handlers and buffer flushes that belong
        // to the test process.
        _exit(0);
    }
    pid_t grandchild = 0;
    ASSERT_EQ(read(report[0], &grandchild, sizeof grandchild),
              static_cast<ssize_t>(sizeof grandchild));
    EXPECT_EQ(qrx::KillProcess(static_cast<uint32_t>(grandchild)), qrx::RC_INVALID_PROCESS);
    // The test ends the grandchild itself. Had another fatal signal arrived first, the middle
    // process would report that one instead of SIGKILL.
    kill(grandchild, SIGKILL);
    int signal = 0;
    ASSERT_EQ(read(report[0], &signal, sizeof signal), static_cast<ssize_t>(sizeof signal));
    EXPECT_EQ(signal, SIGKILL) << "the grandchild was ended by the layer's request";
    waitpid(middle, nullptr, 0);
    close(report[0]);
    close(report[1]);

    // A child already waited for is no longer ours either.
    std::string args = Arguments("CHILD", "report");
    ChildRun run = StartCapturing("C:\\BIN\\CHILD.EXE", &args, nullptr);
    ASSERT_EQ(run.rc, qrx::RC_OK);
    EXPECT_EQ(qrx::KillProcess(run.codes.processId), qrx::RC_INVALID_PROCESS);
}

// An unopened source is refused both when a new number is asked for and when 5 is named as the
// target. An id that fits the host's range but is no child gives RC_NO_CHILD_PROCESS, unlike the
// out-of-range id in AsynchronousStartAndWait.
TEST(Handles, DuplicateErrors) {
    qrx::FileHandle to = qrx::NO_HANDLE;
    EXPECT_EQ(qrx::DuplicateHandle(9999, &to), qrx::RC_INVALID_HANDLE);
    to = 5;
    EXPECT_EQ(qrx::DuplicateHandle(9999, &to), qrx::RC_INVALID_HANDLE);
    EXPECT_EQ(qrx::SetHandleInherit(9999, true), qrx::RC_INVALID_HANDLE);
    qrx::ResultCodes codes{};
    uint32_t ended = 0;
    EXPECT_EQ(qrx::WaitForChild(qrx::WAIT_NO_BLOCK, &codes, &ended, 999999),
              qrx::RC_NO_CHILD_PROCESS);
}

// A duplicate may do what its original may: read, write, device requests;
// and a number that gets a duplicate forgets what it was before.
TEST(Handles, ADuplicateMayDoWhatItsOriginalMay) {
    MachineFixture m;
    m.Drive('C').File("C:\\F.TXT", "f");
    m.Load();
    auto open = [](const char* path, uint16_t mode) {
        qrx::FileHandle h = qrx::NO_HANDLE;
        uint16_t action = 0;
        EXPECT_EQ(qrx::OpenFile(path, &h, &action, 0, 0, qrx::OPEN_IF_EXISTS, mode), qrx::RC_OK)
            << path;
        return h;
    };
    char byte = 0;
    uint32_t done = 0;
    // SHARE_DENY_NONE on both opens lets the reader and the writer hold the file at the same time.
    qrx::FileHandle reader = open("C:\\F.TXT", qrx::ACCESS_READ | qrx::SHARE_DENY_NONE);
    qrx::FileHandle writer = open("C:\\F.TXT", qrx::ACCESS_WRITE | qrx::SHARE_DENY_NONE);
    qrx::FileHandle drive = open("C:", qrx::OPEN_DRIVE | qrx::ACCESS_READ | qrx::SHARE_DENY_NONE);

    // New numbers.
    qrx::FileHandle copy = qrx::NO_HANDLE;
    ASSERT_EQ(qrx::DuplicateHandle(writer, &copy), qrx::RC_OK);
    EXPECT_EQ(qrx::ReadFile(copy, &byte, 1, &done), qrx::RC_ACCESS_DENIED) << "write-only";
    EXPECT_EQ(qrx::WriteFile(copy, "w", 1, &done), qrx::RC_OK);
    (void)qrx::CloseFile(copy);
    // Without this reset `copy` would still name the closed number, and the next duplicate would
    // be asked to land on it.
    copy = qrx::NO_HANDLE;
    ASSERT_EQ(qrx::DuplicateHandle(drive, &copy), qrx::RC_OK);
    // Starts at 0 so that the 1 expected below must come from the request.
    uint8_t fixed = 0;
    EXPECT_EQ(qrx::DeviceRequest(copy, qrx::DEVICE_CATEGORY_DISK, qrx::DISK_REMOVABLE_MEDIA,
                                 nullptr, 0, &fixed, 1),
              qrx::RC_OK);
    EXPECT_EQ(fixed, 1);
    (void)qrx::CloseFile(copy);

    // Onto numbers in use: the writer onto the reader's, a file onto the drive's.
    qrx::FileHandle onto = reader;
    ASSERT_EQ(qrx::DuplicateHandle(writer, &onto), qrx::RC_OK);
    EXPECT_EQ(qrx::WriteFile(reader, "x", 1, &done), qrx::RC_OK)
        << "the number is the writer's now";
    onto = drive;
    ASSERT_EQ(qrx::DuplicateHandle(writer, &onto), qrx::RC_OK);
    EXPECT_EQ(qrx::DeviceRequest(drive, qrx::DEVICE_CATEGORY_DISK, qrx::DISK_REMOVABLE_MEDIA,
                                 nullptr, 0, &fixed, 1),
              qrx::RC_INVALID_HANDLE)
        << "no drive behind the number any more";
    // By now all three numbers refer to the writer's file, yet each is a handle of its own and is
    // closed once.
    for (qrx::FileHandle h : {reader, writer, drive})
        EXPECT_EQ(qrx::CloseFile(h), qrx::RC_OK);
}

TEST(Environment, BlockAndOneVariable) {
    setenv("QRX_TEST_SCAN", "value one", 1);
    const char* value = nullptr;
    ASSERT_EQ(qrx::ScanEnvironment("QRX_TEST_SCAN", &value), qrx::RC_OK);
    EXPECT_STREQ(value, "value one");
    EXPECT_EQ(qrx::ScanEnvironment("QRX_TEST_NO_SUCH", &value), qrx::RC_ENVVAR_NOT_FOUND);

    const char* block = qrx::EnvironmentBlock();
    bool found = false;
    const char* p = block;
    // Each string ends with a zero and an empty string ends the block, so a step of length plus
    // one lands on the next variable.
    for (; *p; p += std::strlen(p) + 1)
        found = found || std::strcmp(p, "QRX_TEST_SCAN=value one") == 0;
    EXPECT_TRUE(found);
    // An earlier block stays readable after the environment changes.
    setenv("QRX_TEST_SCAN", "value two", 1);
    const char* newer = qrx::EnvironmentBlock();
    EXPECT_NE(newer, block);
    EXPECT_STRNE(block, "");
    // Removed so that later tests in this process do not inherit it.
    unsetenv("QRX_TEST_SCAN");
}

} // namespace

// By default the host also raises SIGPIPE for such a write, which would end the process; the test
// passes only if the caller survives and gets the result code.
TEST_F(Programs, WriteToAPipeWithoutReaderAnswersBrokenPipe) {
    qrx::FileHandle readEnd = qrx::NO_HANDLE;
    qrx::FileHandle writeEnd = qrx::NO_HANDLE;
    ASSERT_EQ(qrx::CreatePipe(&readEnd, &writeEnd, 4096), qrx::RC_OK);
    ASSERT_EQ(qrx::CloseFile(readEnd), qrx::RC_OK);
    uint32_t done = 0;
    EXPECT_EQ(qrx::WriteFile(writeEnd, "x", 1, &done), qrx::RC_BROKEN_PIPE);
    EXPECT_EQ(qrx::CloseFile(writeEnd), qrx::RC_OK);
}
