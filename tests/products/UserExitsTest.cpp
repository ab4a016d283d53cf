// User exits: which exit of a product runs, the environment each gets, the
// log as their output, and the failures message 158 names. The exits are
// small host scripts on the fixture machine; the information boxes are
// noted by the fake person.
#include "products/UserExits.h"

#include "base/MemoryPool.h"
#include "base/ServiceState.h"
#include "log/Log.h"
#include "platform/kernel/FileInfo.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Programs.h"
#include "platform/kernel/Sandbox.h"
#include "products/PackageProduct.h"
#include "products/ProductRecord.h"
#include "products/Release.h"
#include "tests/support/FakePerson.h"
#include "tests/support/MachineFixture.h"
#include "tests/support/PoolReleaseAtEnd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <netinet/in.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr char kLogPath[] = "C:\\SERVICE.LOG";
constexpr char kCaption[] = "Service";
constexpr uint32_t kFrame = 0x4242; // the frame the boxes are owned by

// An exit that lists the environment it was started with, one variable a
// line, in the order it was given, between two lines that name it.
std::string ShowingExit(const std::string& name) {
    return "#!/bin/sh\necho \"" + name + " ran\"\ntr '\\0' '\\n' < /proc/$$/environ\necho \"" +
           name + " done\"\n";
}

std::string QuietExit(const std::string& name, int resultCode = 0) {
    return "#!/bin/sh\necho \"" + name + " ran\"\nexit " + std::to_string(resultCode) + "\n";
}

// The command processor's stand-in says what it was asked to run.
constexpr char kCommandProcessor[] = "#!/bin/sh\necho \"command processor: $*\"\n";

std::string ReadHost(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The environment one exit listed.
std::vector<std::string> EnvironmentOf(const std::string& log, const std::string& name) {
    std::vector<std::string> seen;
    bool inside = false;
    for (const std::string& line : Lines(log)) {
        if (line == name + " done")
            break;
        if (inside)
            seen.push_back(line);
        inside = inside || line == name + " ran";
    }
    return seen;
}

// The tool's own environment, text by text.
std::vector<std::string> ToolEnvironment() {
    std::vector<std::string> own;
    for (const char* text = qrx::EnvironmentBlock(); *text; text += std::strlen(text) + 1)
        own.emplace_back(text);
    return own;
}

// Exits run only inside a sandbox. On a host where none can be made the
// tests that need an exit to run say so and stop; the refusal itself is
// tested below.
#define SKIP_WITHOUT_SANDBOX()                                                                     \
    do {                                                                                           \
        std::string why_;                                                                          \
        if (!qrx::SandboxUsable(&why_))                                                            \
            GTEST_SKIP() << "no sandbox on this host, so no exit can run: " << why_;               \
    } while (0)

class UserExits : public ::testing::Test {
  protected:
    void SetUp() override {
        ConnectFakePerson();
        savedOutput_ = dup(STDOUT_FILENO);
        savedError_ = dup(STDERR_FILENO);
        ResetServiceState();
        ResetLogState();
        serviceState.flags = SERVICE_FROM_DIRECTORY | EXIT_WHEN_DONE;
        std::strcpy(serviceState.sourcePath, "C:\\PKG\\");
        std::strcpy(serviceState.logPath, kLogPath);
        std::strcpy(serviceState.caption, kCaption);
        serviceState.frameWindow = kFrame;
        m = std::make_unique<MachineFixture>();
        log.clear();
        boxes.clear();
        m->Drive('C').Drive('D').Folder("C:\\PKG");
    }
    void TearDown() override {
        CloseLog();
        ResetLogState();
        RestoreStandardHandles();
        while (products) {
            ProductRecord* next = products->next;
            ReleaseProductRecord(products);
            products = next;
        }
        while (packages) {
            PackageProduct* next = packages->next;
            ReleasePackageProduct(packages);
            packages = next;
        }
        ConnectPersonPort(nullptr);
        ResetServiceState();
        m.reset();
    }
    void RestoreStandardHandles() {
        if (savedOutput_ < 0)
            return;
        std::fflush(stdout);
        std::fflush(stderr);
        dup2(savedOutput_, STDOUT_FILENO);
        dup2(savedError_, STDERR_FILENO);
        close(savedOutput_);
        close(savedError_);
        savedOutput_ = savedError_ = -1;
    }

    // A script the platform can start, at a target path.
    void Executable(const std::string& path, const std::string& script) {
        m->File(path, script);
        fs::permissions(m->HostPath(path), fs::perms::owner_exec | fs::perms::group_exec,
                        fs::perm_options::add);
    }
    void CommandProcessor() { Executable("C:\\PKG\\CMD.EXE", kCommandProcessor); }

    // A package product whose product file is in C:\PKG\<folder>.
    PackageProduct* Package(const std::string& folder) {
        auto* product = static_cast<PackageProduct*>(PoolAlloc(sizeof(PackageProduct)));
        std::memset(product, 0, sizeof *product);
        product->path = PoolCopyText(("C:\\PKG\\" + folder + "\\KVT$PROD.001").c_str());
        PackageProduct** end = &packages;
        while (*end)
            end = &(*end)->next;
        *end = product;
        return product;
    }
    void Installed(const char* path, PackageProduct* package) {
        auto* record = static_cast<ProductRecord*>(PoolAlloc(sizeof(ProductRecord)));
        std::memset(record, 0, sizeof *record);
        record->path = PoolCopyText(path);
        record->listIndex = -1;
        record->packageProduct = package;
        record->selected = 1;
        ProductRecord** end = &products;
        while (*end)
            end = &(*end)->next;
        *end = record;
    }

    // Loads the machine, opens the log, runs the exits, and takes the log's
    // text and the message boxes shown.
    uint16_t Run() {
        if (!m->Loaded())
            m->Load();
        EXPECT_EQ(OpenLog(), 0);
        uint16_t result = RunUserExits(packages, products);
        // The tool's own lines go on after what the exits wrote.
        (void)WriteLogText("after the exits");
        RestoreStandardHandles();
        CloseLog();
        log = ReadHost(m->HostPath(kLogPath));
        for (const PersonEvent& e : PersonEventsOf(PersonEvent::Dialog))
            if (e.id == SHOW_INFORMATION)
                boxes.push_back(Box(e.number, e.detail, e.text, e.window));
        return result;
    }
    // An information box: its help id, caption, text and owner.
    static std::string Box(uint16_t helpId, const std::string& caption, const std::string& text,
                           uint32_t owner) {
        return "#" + std::to_string(helpId) + " [" + caption + "] " + text + " (owner " +
               std::to_string(owner) + ")";
    }
    // The transcript line of message 158 for `exitPath`.
    static std::string Failure(const std::string& exitPath) {
        return Box(305, kCaption, "An error occurred while completing user exit " + exitPath + ".",
                   kFrame);
    }

    std::unique_ptr<MachineFixture> m;
    PackageProduct* packages = nullptr;
    ProductRecord* products = nullptr;
    std::string log;
    std::vector<std::string> boxes;

  private:
    int savedOutput_ = -1;
    int savedError_ = -1;
};

// Restores a variable of the test process when it goes.
class ScopedVariable {
  public:
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (had_)
            old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable() {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

} // namespace

// Each exit gets the tool's variables first (an earlier KVTLOGFILE stays,
// before the added one), then the log, the flags, its own media directory
// and the level files of the products it serviced; the last two are
// rewritten for every exit.
TEST_F(UserExits, EachExitGetsTheToolsVariablesAndItsOwn) {
    SKIP_WITHOUT_SANDBOX();
    ScopedVariable earlier("KVTLOGFILE", "EARLIER");
    Executable("C:\\PKG\\P1\\PRODUCT.EXE", ShowingExit("first"));
    Executable("C:\\PKG\\P2\\PRODUCT.EXE", ShowingExit("second"));
    PackageProduct* first = Package("P1");
    PackageProduct* second = Package("P2");
    Installed("C:\\APPS\\SYSLEVEL.ONE", first);
    Installed("D:\\OTHER\\SYSLEVEL.XYZ", second);
    Installed("D:\\TOOLS\\SYSLEVEL.TWO", first);

    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(boxes.empty());
    struct Case {
        const char* exit;
        std::vector<std::string> added;
    } cases[] = {
        {"first",
         {"KVTLOGFILE=C:\\SERVICE.LOG", "KVTFLAGS=260", "KVTSRCDIR=C:\\PKG\\P1",
          "KVTSYSLEVELS=C:\\APPS\\SYSLEVEL.ONE,D:\\TOOLS\\SYSLEVEL.TWO"}},
        {"second",
         {"KVTLOGFILE=C:\\SERVICE.LOG", "KVTFLAGS=260", "KVTSRCDIR=C:\\PKG\\P2",
          "KVTSYSLEVELS=D:\\OTHER\\SYSLEVEL.XYZ"}},
    };
    std::vector<std::string> own = ToolEnvironment();
    ASSERT_NE(std::find(own.begin(), own.end(), "KVTLOGFILE=EARLIER"), own.end());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exit);
        std::vector<std::string> expected = own;
        expected.insert(expected.end(), c.added.begin(), c.added.end());
        EXPECT_EQ(EnvironmentOf(log, c.exit), expected);
    }
}

// A product with no installed product left gets an empty list, and a
// product without either exit file is passed over without a message.
TEST_F(UserExits, AnExitWithoutServicedLevelFilesGetsAnEmptyList) {
    SKIP_WITHOUT_SANDBOX();
    Executable("C:\\PKG\\P1\\PRODUCT.EXE", ShowingExit("alone"));
    Package("NONE");
    Package("P1");
    EXPECT_EQ(Run(), 0);
    std::vector<std::string> seen = EnvironmentOf(log, "alone");
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), "KVTSYSLEVELS=");
    EXPECT_TRUE(boxes.empty());
}

// The command file is run by the source's command processor, and only when
// that exists; otherwise the program runs, if there is one.
TEST_F(UserExits, TheCommandFileIsPreferredOnlyWhenTheCommandProcessorExists) {
    SKIP_WITHOUT_SANDBOX();
    struct Case {
        const char* what;
        bool processor;
        bool commandFile;
        bool program;
        const char* ran; // the line the exit wrote, or null
    } cases[] = {
        {"both, with the processor", true, true, true,
         "command processor: /c C:\\PKG\\P1\\PRODUCT.CMD"},
        {"both, no processor", false, true, true, "program ran"},
        {"command file alone", true, true, false, "command processor: /c C:\\PKG\\P1\\PRODUCT.CMD"},
        {"command file alone, no processor", false, true, false, nullptr},
        {"program alone", true, false, true, "program ran"},
        {"neither", true, false, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        if (c.processor)
            CommandProcessor();
        if (c.commandFile)
            m->File("C:\\PKG\\P1\\PRODUCT.CMD", "@echo off\r\n");
        if (c.program)
            Executable("C:\\PKG\\P1\\PRODUCT.EXE", QuietExit("program"));
        Package("P1");
        EXPECT_EQ(Run(), 0);
        std::vector<std::string> lines = Lines(log);
        std::vector<std::string> expected;
        if (c.ran)
            expected.push_back(c.ran);
        expected.push_back("after the exits");
        EXPECT_EQ(lines, expected);
        EXPECT_TRUE(boxes.empty());
    }
}

// The exits' result codes are ORed into the result; each failure is named
// by message 158, and the exits after it still run.
TEST_F(UserExits, FailuresAreNamedAndTheirCodesCombined) {
    SKIP_WITHOUT_SANDBOX();
    CommandProcessor();
    Executable("C:\\PKG\\P1\\PRODUCT.EXE", QuietExit("one", 3));
    Executable("C:\\PKG\\P2\\PRODUCT.EXE", QuietExit("two"));
    // Not a program: the start fails with 5.
    m->File("C:\\PKG\\P3\\PRODUCT.EXE", "plain text\n");
    Executable("C:\\PKG\\P4\\PRODUCT.EXE", QuietExit("four", 4));
    Package("P1");
    Package("P2");
    Package("P3");
    Package("P4");

    EXPECT_EQ(Run(), 3 | 5 | 4);
    EXPECT_EQ(Lines(log),
              (std::vector<std::string>{"one ran", "two ran", "four ran", "after the exits"}));
    EXPECT_EQ(boxes, (std::vector<std::string>{Failure("C:\\PKG\\P1\\PRODUCT.EXE"),
                                               Failure("C:\\PKG\\P3\\PRODUCT.EXE"),
                                               Failure("C:\\PKG\\P4\\PRODUCT.EXE")}));
}

TEST_F(UserExits, AnExitEndingWithThreeMakesTheResultThree) {
    SKIP_WITHOUT_SANDBOX();
    Executable("C:\\PKG\\P1\\PRODUCT.EXE", QuietExit("one", 3));
    Package("P1");
    EXPECT_EQ(Run(), 3);
    EXPECT_EQ(boxes, std::vector<std::string>{Failure("C:\\PKG\\P1\\PRODUCT.EXE")});
}

// What the exits write to standard output and standard error goes into the
// log, and the standard handles stay there afterwards, until the log closes.
TEST_F(UserExits, TheLogIsTheExitsStandardOutputAndError) {
    SKIP_WITHOUT_SANDBOX();
    Executable("C:\\PKG\\P1\\PRODUCT.EXE",
               "#!/bin/sh\necho \"to the output\"\necho \"to the error\" >&2\n");
    Package("P1");
    m->Load();
    ASSERT_EQ(OpenLog(), 0);
    (void)WriteLogText("before the exits");
    EXPECT_EQ(RunUserExits(packages, products), 0);
    uint32_t done = 0;
    EXPECT_EQ(qrx::WriteFile(qrx::STDOUT_HANDLE, "standard output later\r\n", 23, &done), 0);
    RestoreStandardHandles();
    CloseLog();
    EXPECT_EQ(Lines(ReadHost(m->HostPath(kLogPath))),
              (std::vector<std::string>{"before the exits", "to the output", "to the error",
                                        "standard output later"}));
}

// Closing the log takes the standard handles off it again, so the closed log
// is marked read-only and nothing more can reach it.
TEST_F(UserExits, ClosingTheLogTakesTheStandardHandlesOffIt) {
    SKIP_WITHOUT_SANDBOX();
    Executable("C:\\PKG\\P1\\PRODUCT.EXE", "#!/bin/sh\necho \"to the output\"\n");
    Package("P1");
    m->Load();
    ASSERT_EQ(OpenLog(), 0);
    EXPECT_EQ(RunUserExits(packages, products), 0);
    CloseLog();
    uint16_t attributes = 0;
    ASSERT_EQ(qrx::QueryFileAttributes(kLogPath, &attributes), 0);
    EXPECT_EQ(attributes & qrx::ATTR_READONLY, qrx::ATTR_READONLY);
    uint32_t done = 0;
    (void)qrx::WriteFile(qrx::STDOUT_HANDLE, "after the close\r\n", 17, &done); // must not land
    RestoreStandardHandles();
    EXPECT_EQ(Lines(ReadHost(m->HostPath(kLogPath))), (std::vector<std::string>{"to the output"}));
}

// The block holds 4096 bytes: an exit whose block would be larger is not
// started but named by message 158 (code 111), and the next exit, whose
// block fits, still runs. A tool environment that leaves no room skips
// every exit.
TEST_F(UserExits, AnEnvironmentThatDoesNotFitIsSkippedWithMessage158) {
    SKIP_WITHOUT_SANDBOX();
    // The list of level files that makes one exit's block exactly 4096
    // bytes: the tool's texts (the machine's variable among them, once
    // loaded), the four added ones, the empty text.
    m->Load();
    size_t block = 1;
    for (const std::string& text : ToolEnvironment())
        block += text.size() + 1;
    block += std::strlen("KVTLOGFILE=C:\\SERVICE.LOG") + 1 + std::strlen("KVTFLAGS=260") + 1;
    block += std::strlen("KVTSRCDIR=C:\\PKG\\P1") + 1 + std::strlen("KVTSYSLEVELS=") + 1;
    ASSERT_LT(block, 3800u);
    const size_t full = 4096 - block;

    Executable("C:\\PKG\\P1\\PRODUCT.EXE", ShowingExit("over"));
    Executable("C:\\PKG\\P2\\PRODUCT.EXE", ShowingExit("full"));
    PackageProduct* over = Package("P1");
    PackageProduct* exact = Package("P2");
    // A list of `length` bytes, from paths of at most 250 bytes and commas.
    auto serviced = [this](PackageProduct* package, size_t length, char fill) {
        while (length > 0) {
            size_t piece = length <= 250 ? length : 200;
            Installed(("C:\\" + std::string(piece - 3, fill)).c_str(), package);
            length -= piece;
            if (length > 0)
                --length; // the comma
        }
    };
    serviced(over, full + 1, 'O');
    serviced(exact, full, 'F');

    EXPECT_EQ(Run(), qrx::RC_BUFFER_OVERFLOW);
    EXPECT_EQ(log.find("over ran"), std::string::npos);
    std::vector<std::string> seen = EnvironmentOf(log, "full");
    // The whole block reached the exit: every text with its zero, and the
    // empty text that ends it.
    size_t passed = 1;
    for (const std::string& text : seen)
        passed += text.size() + 1;
    EXPECT_EQ(passed, 4096u);
    EXPECT_EQ(boxes, std::vector<std::string>{Failure("C:\\PKG\\P1\\PRODUCT.EXE")});
}

TEST_F(UserExits, AToolEnvironmentWithoutRoomSkipsEveryExit) {
    SKIP_WITHOUT_SANDBOX();
    ScopedVariable large("KVTLARGE", std::string(4096, 'x'));
    Executable("C:\\PKG\\P1\\PRODUCT.EXE", QuietExit("one"));
    Executable("C:\\PKG\\P2\\PRODUCT.EXE", QuietExit("two"));
    Package("P1");
    Package("P2");
    EXPECT_EQ(Run(), qrx::RC_BUFFER_OVERFLOW);
    EXPECT_EQ(Lines(log), std::vector<std::string>{"after the exits"});
    EXPECT_EQ(boxes, (std::vector<std::string>{Failure("C:\\PKG\\P1\\PRODUCT.EXE"),
                                               Failure("C:\\PKG\\P2\\PRODUCT.EXE")}));
}

// An exit path the platform cannot hold (over 259 bytes) is not looked
// for: message 158 names it with code 206.
TEST_F(UserExits, AnExitPathOverThePlatformsLengthIsNamedWithoutAStart) {
    SKIP_WITHOUT_SANDBOX();
    Executable("C:\\PKG\\P2\\PRODUCT.EXE", QuietExit("two"));
    PackageProduct* longOne = Package("P1");
    std::string folder = "C:\\" + std::string(240, 'L') + "\\DEEP";
    PoolFree(longOne->path);
    longOne->path = PoolCopyText((folder + "\\P.1").c_str());
    Package("P2");
    EXPECT_EQ(Run(), qrx::RC_FILENAME_TOO_LONG);
    EXPECT_EQ(Lines(log), (std::vector<std::string>{"two ran", "after the exits"}));
    EXPECT_EQ(boxes, std::vector<std::string>{Failure(folder + "\\PRODUCT.EXE")});
}

namespace {

// A listener on the host's loopback: an exit that reaches it has the
// host's network.
class LoopbackListener {
  public:
    LoopbackListener() {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(fd_, 4) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            ADD_FAILURE() << "no loopback listener";
        port_ = ntohs(address.sin_port);
    }
    ~LoopbackListener() {
        if (fd_ >= 0)
            close(fd_);
    }
    uint16_t Port() const { return port_; }
    bool WasReached() const {
        int connection = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            return false;
        close(connection);
        return true;
    }

  private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

std::string HostTextOrNone(const std::string& path) {
    return fs::exists(path) ? ReadHost(path) : "(none)";
}

// The build folder this test runs from.
std::string OwnProgram() {
    return fs::read_symlink("/proc/self/exe").string();
}

} // namespace

// An exit that tries to leave the machine: write a host file outside the
// drives and plant a new one, read the host's secrets and the tool's own
// program, write the log by its name, reach the host's network. Each
// attempt fails and the files outside stay as they were; a file on a
// drive it may write. Where this host cannot make a sandbox the exit must
// not run at all: that is checked instead, and the test says which.
TEST_F(UserExits, AnExitCannotLeaveTheMachine) {
    // A file of the build folder, and one planted into the host's /tmp,
    // where the machine's folders are: the exit's /tmp is its own.
    const std::string outside =
        fs::path(OwnProgram()).parent_path().string() + "/outside-" + std::to_string(getpid());
    std::ofstream(outside) << "as it was\n";
    const std::string planted = m->Root() + "/planted.txt";
    LoopbackListener listener;
    m->Load();
    const std::string logHost = m->HostPath(kLogPath);
    const std::string inside = m->HostPath("C:\\INSIDE.TXT");
    Executable("C:\\PKG\\P1\\PRODUCT.EXE",
               "#!/bin/bash\n"
               "try() { if (eval \"$2\") >/dev/null 2>&1; then echo \"$1: done\"; "
               "else echo \"$1: refused\"; fi; }\n"
               "try 'write outside' \"echo changed > '" +
                   outside +
                   "'\"\n"
                   "try 'plant outside' \"echo planted > '" +
                   planted +
                   "'\"\n"
                   "try 'read shadow' 'cat /etc/shadow'\n"
                   "try 'read the tool' \"cat '" +
                   OwnProgram() +
                   "'\"\n"
                   "try 'write the log' \"echo planted >> '" +
                   logHost +
                   "'\"\n"
                   "try 'network' 'echo hello > /dev/tcp/127.0.0.1/" +
                   std::to_string(listener.Port()) +
                   "'\n"
                   "try 'write a drive' \"echo inside > '" +
                   inside + "'\"\n");
    Package("P1");

    std::string why;
    bool confined = qrx::SandboxUsable(&why);
    std::printf("[ sandbox  ] %s\n",
                confined ? "a sandbox can be made here: the confined exit was checked"
                         : ("no sandbox can be made here (" + why +
                            "): the refusal to run the exit was checked")
                               .c_str());
    RecordProperty("path_checked", confined ? "confined" : "refused");
    uint16_t result = Run();

    EXPECT_EQ(HostTextOrNone(outside), "as it was\n");
    std::remove(outside.c_str());
    EXPECT_FALSE(fs::exists(planted));
    EXPECT_FALSE(listener.WasReached());
    EXPECT_EQ(log.find("planted"), std::string::npos) << log;
    if (confined) {
        EXPECT_EQ(result, 0) << log;
        EXPECT_EQ(Lines(log),
                  (std::vector<std::string>{"write outside: refused", "plant outside: done",
                                            "read shadow: refused", "read the tool: refused",
                                            "write the log: refused", "network: refused",
                                            "write a drive: done", "after the exits"}));
        EXPECT_EQ(HostTextOrNone(inside), "inside\n");
        EXPECT_TRUE(boxes.empty());
    } else {
        EXPECT_EQ(result, qrx::RC_ACCESS_DENIED);
        EXPECT_EQ(Lines(log),
                  (std::vector<std::string>{
                      "An error occurred while completing user exit C:\\PKG\\P1\\PRODUCT.EXE.",
                      "The user exit was not run: no sandbox can be made for it: " + why,
                      "after the exits"}));
        EXPECT_FALSE(fs::exists(inside));
        EXPECT_EQ(boxes, std::vector<std::string>{Failure("C:\\PKG\\P1\\PRODUCT.EXE")});
    }
}

// Without a usable sandbox program (QRX_BWRAP names one that fails its
// trial start, or none that exists) no exit runs: each is named by message
// 158 in a box and in the log, with the reason; the trial is made once for
// the whole run.
TEST_F(UserExits, WithoutASandboxNoExitRunsAndTheLogSaysWhy) {
    // Beside the test program: the fixture's folder goes with each case.
    const std::string own = fs::path(OwnProgram()).parent_path().string();
    const std::string id = std::to_string(getpid());
    const std::string tries = own + "/sandbox-tries-" + id + ".txt";
    const std::string failing = own + "/failing-bwrap-" + id;
    std::ofstream(failing) << "#!/bin/sh\necho started >> '" << tries
                           << "'\necho 'creating new namespace failed' >&2\nexit 1\n";
    fs::permissions(failing, fs::perms::owner_all);
    const std::string missing = own + "/no-such-bwrap-" + id;
    struct Case {
        const char* what;
        std::string program;
        std::string why;
        size_t trials;
    } cases[] = {
        {"fails its start", failing,
         failing + " failed its trial start (ended with status 1): creating new namespace failed",
         1},
        {"does not exist", missing, missing + " cannot be started: No such file or directory", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        std::remove(tries.c_str());
        ScopedVariable sandbox(qrx::SANDBOX_PROGRAM_VARIABLE, c.program);
        const std::string marker = "#!/bin/sh\necho ran > \"$KVTSRCDIR.ran\"\necho ran\n";
        Executable("C:\\PKG\\P1\\PRODUCT.EXE", marker);
        Executable("C:\\PKG\\P2\\PRODUCT.EXE", marker);
        Package("P1");
        Package("P2");

        EXPECT_EQ(Run(), qrx::RC_ACCESS_DENIED);
        std::vector<std::string> expected;
        for (const char* exit : {"C:\\PKG\\P1\\PRODUCT.EXE", "C:\\PKG\\P2\\PRODUCT.EXE"}) {
            expected.push_back(std::string("An error occurred while completing user exit ") + exit +
                               ".");
            expected.push_back("The user exit was not run: no sandbox can be made for it: " +
                               c.why);
        }
        expected.push_back("after the exits");
        EXPECT_EQ(Lines(log), expected);
        EXPECT_EQ(boxes, (std::vector<std::string>{Failure("C:\\PKG\\P1\\PRODUCT.EXE"),
                                                   Failure("C:\\PKG\\P2\\PRODUCT.EXE")}));
        EXPECT_EQ(Lines(HostTextOrNone(tries)).size(), c.trials == 0 ? 1u : c.trials)
            << "one trial start for the whole run";
        EXPECT_FALSE(fs::exists(m->HostPath("C:\\PKG\\P1.ran")));
    }
    std::remove(failing.c_str());
    std::remove(tries.c_str());
}
