// The unpack protocol against the real tool on a fixture machine, against
// stand-in tools that answer oddly, and the stored name of packed files.

#include "engine/UnpackTool.h"
#include "base/PersonPort.h"
#include "base/ServiceState.h"
#include "log/Log.h"
#include "platform/kernel/FileInfo.h"
#include "tests/support/FakePerson.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/MachineFixture.h"
#include "tools/mkpkg/ByteWriter.h"
#include "tools/unpack/PackedWriter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Holds what the tests compare about a report: its code, its flags and the text of its first
// argument.
struct Report {
    uint16_t code;
    uint16_t flags;
    std::string text;
};

std::vector<Report> reports;

// Records the report and answers 0. The count is tested before the argument is read, so a report
// without arguments gives an empty text.
uint16_t NoteReport(uint16_t code, uint16_t, uint16_t, const MessageArgument* arguments,
                    uint16_t count, uint16_t flags, uint32_t) {
    reports.push_back({code, flags, count && arguments[0].text ? arguments[0].text : ""});
    return 0;
}

std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Fills in the header fields for a packed file, by default deflated and of the FFFF variant. Tests
// name the other variant or method where they want to cover it.
PackedFileFields Packed(const char* storedPath, uint16_t variant = PACKED_VARIANT_FFFF,
                        uint8_t method = PACKED_METHOD_DEFLATE) {
    PackedFileFields fields;
    fields.storedPath = storedPath;
    fields.variant = variant;
    fields.method = method;
    return fields;
}

// The names of the temporary files the tool leaves in a host folder.
std::vector<std::string> Leftovers(const std::string& hostFolder) {
    std::vector<std::string> names;
    // A search from position 0 that must match at position 0 is a "starts with" test, so other
    // files in the folder are ignored.
    for (const auto& entry : fs::directory_iterator(hostFolder))
        if (entry.path().filename().string().rfind("UNP", 0) == 0)
            names.push_back(entry.path().filename().string());
    return names;
}

class UnpackToolTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetServiceState();
        ResetLogState();
        reports.clear();
        ConnectFakePerson(NoteReport);
        m.Drive('C').Drive('D').Diskette('B', {"DISK 0"}, 0).Folder("D:\\FIX\\P");
    }
    void TearDown() override {
        StopUnpackTool();
        ConnectPersonPort(nullptr);
        ResetLogState();
        ResetServiceState();
    }
    // The machine with UNPACK.EXE standing for `program`.
    void Load(const std::string& program = TENDRAK_UNPACK_PROGRAM) {
        m.Toml("[programs]\n'UNPACK.EXE' = '" + program + "'\n");
        m.Load();
        std::strcpy(serviceState.unpackToolPath, "UNPACK.EXE");
    }
    std::string Read(const std::string& target) const {
        std::ifstream in(m.HostPath(target), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // A stand-in tool: `body` runs after the first request line was read.
    std::string StandIn(const std::string& body) {
        std::string path = m.Root() + "/standin.sh";
        std::ofstream script(path, std::ios::binary | std::ios::trunc);
        script << "#!/bin/sh\nIFS= read -r request\n" << body << "\n";
        script.close();
        chmod(path.c_str(), 0755);
        return path;
    }

    MachineFixture m;
};

} // namespace

// One running tool serves three requests: a packed file with a path in its stored name, one of the
// other variant stored without compression, and a plain file that is copied under its media name.
// The first also replaces an existing target.
TEST_F(UnpackToolTest, RealToolWritesEachFileUnderItsStoredName) {
    m.File("D:\\FIX\\P\\DISPLAY.DL_", BuildPackedFile(Packed("\\QRX\\DLL\\VGA.DLL"), Bytes("vga")));
    m.File("D:\\FIX\\P\\KERNEL.SY_",
           BuildPackedFile(Packed("KERNEL.SYS", PACKED_VARIANT_FFFE, PACKED_METHOD_STORED),
                           Bytes("kernel")));
    m.File("D:\\FIX\\P\\README.TXT", "plain");
    m.File("C:\\QRX\\DLL\\VGA.DLL", "old vga").Folder("C:\\QRX");
    Load();
    ASSERT_EQ(StartUnpackTool(), 0);
    EXPECT_NE(UnpackToolProcess(), 0u);
    struct Case {
        const char* media;
        const char* directory;
        const char* target;
        const char* content;
    } cases[] = {
        {"D:\\FIX\\P\\DISPLAY.DL_", "C:\\QRX\\DLL", "C:\\QRX\\DLL\\VGA.DLL", "vga"},
        {"D:\\FIX\\P\\KERNEL.SY_", "C:\\", "C:\\KERNEL.SYS", "kernel"},
        {"D:\\FIX\\P\\README.TXT", "C:\\QRX", "C:\\QRX\\README.TXT", "plain"},
    };
    for (const Case& c : cases) {
        // Starts with text so that the empty reply checked below must have been written by
        // UnpackFile.
        char reply[UNPACK_REPLY_SIZE] = "untouched";
        EXPECT_EQ(UnpackFile(c.media, c.directory, reply), 0) << c.media;
        EXPECT_STREQ(reply, "") << c.media; // informational lines are no message
        EXPECT_EQ(Read(c.target), c.content) << c.media;
        char name[STORED_NAME_SIZE];
        PackedStoredName(c.media, name);
        // Checks that PackedStoredName predicts where the tool wrote. "C:\" has three characters,
        // so index 3 is its terminating zero and no separator is added; in "C:\QRX" index 3 is Q,
        // and a backslash goes between.
        EXPECT_EQ(std::string(c.directory) + (c.directory[3] ? "\\" : "") + name, c.target);
    }
    StopUnpackTool();
    EXPECT_EQ(UnpackToolProcess(), 0u);
    EXPECT_TRUE(reports.empty());
    // The tool writes through temporary files, so none may remain once it has finished.
    for (const char* folder : {"C:\\", "C:\\QRX", "C:\\QRX\\DLL"})
        EXPECT_TRUE(Leftovers(m.HostPath(folder)).empty()) << folder;
}

// The number in the message line is also the result: "UNP0005:" gives 5 and "UNP0112:" would give
// 112. All the cases go to one tool process, and the last one succeeds, which shows that a failed
// request does not end the service.
TEST_F(UnpackToolTest, RealToolAnswersEachFailureWithItsMessageLineAndKeepsTheTarget) {
    std::vector<uint8_t> good = BuildPackedFile(Packed("\\X\\NEW.DLL"), Bytes("new content"));
    std::vector<uint8_t> badCrc = BuildPackedFile(Packed("CRC.DLL"), Bytes("new content"));
    // The checksum follows the stored path, so the end of the path is where it is overwritten. The
    // packed data stays intact, which leaves the checksum as the one thing wrong.
    Put32(&badCrc, PackedPathEnd(Packed("CRC.DLL")), 0xDEADBEEF);
    std::vector<uint8_t> cut = BuildPackedFile(Packed("CUT.DLL"), Bytes("new content"));
    // Dropping the last three bytes makes the data end too soon, a failure that has to be told
    // apart from a wrong checksum.
    cut.resize(cut.size() - 3);
    m.File("D:\\FIX\\P\\NEW.DL_", good).File("D:\\FIX\\P\\CRC.DL_", badCrc);
    m.File("D:\\FIX\\P\\CUT.DL_", cut)
        .File("D:\\FIX\\P\\RO.DLL", "new")
        .File("D:\\FIX\\P\\HELD.DLL", "new");
    for (const char* name : {"NEW.DLL", "CRC.DLL", "CUT.DLL", "RO.DLL", "HELD.DLL"})
        m.File(std::string("C:\\T\\") + name, "old");
    m.Attributes("C:\\T\\RO.DLL", qrx::ATTR_READONLY);
    Load();
    // The stream stays in scope for the whole loop, as the file counts as in use just while it is
    // open.
    std::ifstream held(m.HostPath("C:\\T\\HELD.DLL")); // another program has it open
    ASSERT_EQ(StartUnpackTool(), 0);
    struct Case {
        const char* media;
        const char* directory;
        uint16_t result;
        const char* reply; // how the message line begins
        const char* target;
    } cases[] = {
        {"D:\\FIX\\P\\RO.DLL", "C:\\T", 5, "UNP0005: Access to C:\\T\\RO.DLL is denied.",
         "C:\\T\\RO.DLL"},
        {"D:\\FIX\\P\\HELD.DLL", "C:\\T", 32, "UNP0032: C:\\T\\HELD.DLL is in use",
         "C:\\T\\HELD.DLL"},
        {"B:\\FIX\\P\\NEW.DL_", "C:\\T", 21,
         "UNP0021: The drive of B:\\FIX\\P\\NEW.DL_ is not ready", "C:\\T\\NEW.DLL"},
        {"D:\\FIX\\P\\CRC.DL_", "C:\\T", 23, "UNP0023: D:\\FIX\\P\\CRC.DL_ is damaged: the CRC-32",
         "C:\\T\\CRC.DLL"},
        {"D:\\FIX\\P\\CUT.DL_", "C:\\T", 13, "UNP0013: D:\\FIX\\P\\CUT.DL_ is damaged: it ends",
         "C:\\T\\CUT.DLL"},
        {"D:\\FIX\\P\\GONE.DL_", "C:\\T", 2, "UNP0002: D:\\FIX\\P\\GONE.DL_ was not found.", ""},
        {"D:\\FIX\\P\\NEW.DL_", "C:\\NONE", 3, "UNP0003: The directory C:\\NONE was not found.",
         ""},
        {"D:\\FIX\\P\\NEW.DL_", "C:\\T", 0, "", "C:\\T\\NEW.DLL"}, // still serving
    };
    for (const Case& c : cases) {
        char reply[UNPACK_REPLY_SIZE];
        EXPECT_EQ(UnpackFile(c.media, c.directory, reply), c.result) << c.media;
        // Compares the beginning alone, since some messages go on with details not listed here. An
        // empty expected text matches every reply, so the last case is judged by its result and
        // the file's content.
        EXPECT_EQ(std::string(reply).rfind(c.reply, 0), 0u) << reply;
        // The cases without a target have no file to compare: the name is unknown when the media
        // is missing, and there is no directory in the other.
        if (*c.target) {
            EXPECT_EQ(Read(c.target), c.result ? "old" : "new content") << c.media;
        }
    }
    EXPECT_TRUE(reports.empty());
    EXPECT_TRUE(Leftovers(m.HostPath("C:\\T")).empty());
}

TEST_F(UnpackToolTest, RealToolAnswersDiskFullAndKeepsTheTarget) {
    // 200000 equal bytes pack down to very little, so the media file is small and it is the
    // unpacked output that runs past the limit of 65536 bytes.
    std::vector<uint8_t> content(200000, 'x');
    m.File("D:\\FIX\\P\\BIG.DL_", BuildPackedFile(Packed("BIG.DLL"), content));
    m.File("C:\\T\\BIG.DLL", "old");
    Load();
    {
        // The inner block ends the limit for this process as soon as the tool is started.
        FileSizeLimit limit(65536); // the tool keeps the limit it started with
        ASSERT_EQ(StartUnpackTool(), 0);
    }
    char reply[UNPACK_REPLY_SIZE];
    EXPECT_EQ(UnpackFile("D:\\FIX\\P\\BIG.DL_", "C:\\T", reply), 112);
    // The message names the final target and not the temporary file, so the person sees a file
    // they know.
    EXPECT_STREQ(reply, "UNP0112: The disk is full: C:\\T\\BIG.DLL cannot be written.");
    EXPECT_EQ(Read("C:\\T\\BIG.DLL"), "old");
    EXPECT_TRUE(Leftovers(m.HostPath("C:\\T")).empty());
}

// Rules for reading a reply: lines may end in LF or CR LF, an empty line ends the reply, and a
// message line is three letters, four digits and a colon. Of several such lines the last decides.
TEST_F(UnpackToolTest, RepliesAreReadToTheirEmptyLineAndTheLastMessageLineCounts) {
    // The script does not exist yet; each case writes it before starting the tool.
    Load(m.Root() + "/standin.sh");
    // 8 characters of prefix and 251 more make 259.
    std::string x259 = "UNP0005:" + std::string(251, 'x');
    // In the third case UNP0112 comes first but XYZ0032 comes later, so the result is 32. The
    // fourth holds near misses: a dash in place of a letter, no colon, a leading blank and a line
    // that is too short. None of them counts, so the reply is a plain success with no message.
    struct Case {
        std::string answer; // printf format of the stand-in's reply
        uint16_t result;
        std::string reply;
    } cases[] = {
        {"\\n", 0, ""},
        {"- working\\r\\n  detail\\r\\n\\r\\n", 0, ""},
        {"UNP0112: full\\r\\n- note\\r\\nXYZ0032: in use\\r\\n\\r\\n", 32, "XYZ0032: in use"},
        {"-NP0112: dash\\nABC0005 no colon\\n 12345678: blank\\nUN:\\n\\n", 0, ""},
        {"UNP0021:\\n\\n", 21, "UNP0021:"},
        {x259 + "\\n\\n", 5, x259}, // the longest line that fits
    };
    for (const Case& c : cases) {
        // The double dash stops printf from taking a reply that begins with a dash as an option.
        // The cat afterwards keeps the tool alive until its input is closed, so that it ends when
        // it is stopped and not before.
        StandIn("printf -- '" + c.answer + "'\ncat >/dev/null");
        ASSERT_EQ(StartUnpackTool(), 0);
        char reply[UNPACK_REPLY_SIZE];
        EXPECT_EQ(UnpackFile("D:\\A.DL_", "C:\\", reply), c.result) << c.answer;
        EXPECT_EQ(reply, c.reply) << c.answer;
        StopUnpackTool();
    }
    EXPECT_TRUE(reports.empty());
}

// A reply cut short gives 109, whether the tool stopped after a full line, inside one or before
// any. A line that cannot be held gives 111; 260 characters are already one too many, as 259 was
// the longest that fits.
TEST_F(UnpackToolTest, AReplyThatEndsEarlyOrOverflowsIsFatalAndNeverOverrun) {
    Load(m.Root() + "/standin.sh");
    struct Case {
        std::string body;
        uint16_t code;
        const char* text;
    } cases[] = {
        {"printf 'UNP0005: no empty line\\n'", 109, "ended before it finished its reply"},
        {"printf 'UNP00'", 109, "ended before it finished its reply"},
        {"exit 0", 109, "ended before it finished its reply"},
        {"printf '%300s\\n\\n' x", 111, "a line too long to hold"},
        {"printf '%260s\\n\\n' x", 111, "a line too long to hold"},
    };
    for (const Case& c : cases) {
        reports.clear();
        StandIn(c.body);
        ASSERT_EQ(StartUnpackTool(), 0);
        // Eight extra bytes behind the buffer are filled with a known character, so that a write
        // past UNPACK_REPLY_SIZE shows.
        char reply[UNPACK_REPLY_SIZE + 8];
        std::memset(reply, '#', sizeof reply);
        EXPECT_EQ(UnpackFile("D:\\A.DL_", "C:\\", reply), c.code) << c.body;
        EXPECT_NE(std::string(reply).find(c.text), std::string::npos) << reply;
        EXPECT_EQ(std::string(reply + UNPACK_REPLY_SIZE, 8), "########") << c.body;
        ASSERT_EQ(reports.size(), 1u) << c.body;
        EXPECT_EQ(reports[0].code, c.code);
        EXPECT_EQ(reports[0].flags, ERR_FATAL | ERR_ALLOW_EXIT);
        EXPECT_NE(reports[0].text.find("D:\\A.DL_"), std::string::npos);
        // Nothing more is said to a tool out of step.
        EXPECT_EQ(UnpackFile("D:\\B.DL_", "C:\\", nullptr), 109);
        EXPECT_EQ(reports.size(), 2u);
        StopUnpackTool();
    }
}

// The script copies what it receives into host files: the request line into one and all later
// input into the other. This pins down the exact bytes, which a tool would depend on.
TEST_F(UnpackToolTest, SendsOneRequestLineAndEndsTheInputWithOneByte) {
    Load(m.Root() + "/standin.sh");
    std::string seen = m.Root() + "/request", rest = m.Root() + "/rest";
    StandIn("printf '%s' \"$request\" > '" + seen + "'\nprintf '\\n'\ncat > '" + rest + "'");
    struct stat before[3], after[3];
    // Remembers which file each standard handle refers to. Starting the tool may redirect them for
    // the child, and the inode comparison below shows that this process has its own back.
    for (int fd = 0; fd < 3; ++fd)
        fstat(fd, &before[fd]);
    std::strcpy(serviceState.logPath, "C:\\TENDRAK.LOG");
    // The log is opened first to show that starting the tool leaves it open.
    ASSERT_EQ(OpenLog(), 0);
    ASSERT_EQ(StartUnpackTool(), 0);
    EXPECT_TRUE(LogIsOpen());
    for (int fd = 0; fd < 3; ++fd) {
        fstat(fd, &after[fd]);
        EXPECT_EQ(before[fd].st_ino, after[fd].st_ino) << "handle " << fd << " is put back";
    }
    EXPECT_EQ(UnpackFile("D:\\FIX\\P\\A.DL_", "C:\\QRX\\DLL", nullptr), 0);
    StopUnpackTool(); // returns only once the tool has ended
    std::ifstream request(seen, std::ios::binary), tail(rest, std::ios::binary);
    // The shell's read removes the line feed and nothing else, so the carriage return is still
    // there: the request line ends in CR LF.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(request), {}),
              "D:\\FIX\\P\\A.DL_ C:\\QRX\\DLL\r");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(tail), {}), "\x1A");
}

// With handles 0 and 2 free, the new pipes can land on the very numbers that the child needs for
// its input and error. Redirecting them without care would then close or overwrite a pipe end that
// is still needed.
TEST_F(UnpackToolTest, StartsTheToolWhenTheProcessHasNoStandardInputOrError) {
    m.File("D:\\FIX\\P\\NEW.DL_", BuildPackedFile(Packed("NEW.DLL"), Bytes("new")));
    m.File("C:\\T\\NEW.DLL", "old");
    Load();
    // Pipe ends take the lowest free numbers: here those of 0 and 2.
    int input = dup(0), error = dup(2);
    close(0);
    close(2);
    // Results are kept in variables and checked after the handles are restored, so that a failed
    // check cannot leave the later tests without standard input and error.
    uint16_t started = StartUnpackTool();
    uint16_t result = UnpackFile("D:\\FIX\\P\\NEW.DL_", "C:\\T", nullptr);
    StopUnpackTool();
    // fcntl fails on a closed handle, so this confirms that both numbers are free again and that
    // the start did not leave something open there.
    bool stillClosed = fcntl(0, F_GETFD) < 0 && fcntl(2, F_GETFD) < 0;
    dup2(input, 0);
    dup2(error, 2);
    close(input);
    close(error);
    EXPECT_EQ(started, 0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Read("C:\\T\\NEW.DLL"), "new");
    EXPECT_TRUE(stillClosed);
    EXPECT_TRUE(reports.empty());
}

// A failed start answers its error code, here 3 for a directory that does not exist, and makes no
// report. The report comes with the first request, which is refused with 109 because no tool is
// running.
TEST_F(UnpackToolTest, AToolThatCannotStartAnswersItsCodeAndIsNotAskedAnything) {
    Load();
    std::strcpy(serviceState.unpackToolPath, "C:\\NOTHERE\\UNPACK.EXE");
    struct stat before, after;
    // Handle 1 is compared before and after, because a redirection must be undone on the failure
    // path too.
    fstat(1, &before);
    EXPECT_EQ(StartUnpackTool(), 3);
    fstat(1, &after);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(UnpackToolProcess(), 0u);
    EXPECT_EQ(UnpackFile("D:\\A.DL_", "C:\\", nullptr), 109);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].text.find("not running"), std::string::npos);
    StopUnpackTool(); // harmless
}

TEST_F(UnpackToolTest, AToolKilledWhileWritingABigFileLeavesTheOldTargetWhole) {
    std::vector<uint8_t> content(256u << 20, 0x5A);
    m.File("D:\\FIX\\P\\BIG.DA_", BuildPackedFile(Packed("BIG.DAT"), content));
    content = {};
    m.File("C:\\BIG\\BIG.DAT", "old content");
    Load();
    ASSERT_EQ(StartUnpackTool(), 0);
    uint16_t result = 0xFFFF;
    std::thread request([&] { result = UnpackFile("D:\\FIX\\P\\BIG.DA_", "C:\\BIG", nullptr); });
    // Killed once its temporary file holds a good part of the content.
    std::string temp = m.HostPath("C:\\BIG\\UNP00000.TMP");
    bool killed = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!killed && std::chrono::steady_clock::now() < deadline) {
        std::error_code ec;
        if (fs::file_size(temp, ec) >= (4u << 20) && !ec)
            killed = kill(static_cast<pid_t>(UnpackToolProcess()), SIGKILL) == 0;
        else
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    request.join();
    ASSERT_TRUE(killed) << "the tool was not caught writing";
    EXPECT_EQ(result, 109);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].flags, ERR_FATAL | ERR_ALLOW_EXIT);
    EXPECT_EQ(Read("C:\\BIG\\BIG.DAT"), "old content");
    EXPECT_LT(fs::file_size(temp), 256u << 20); // the partial file is the temporary one

    // The resumed run's tool takes it away when it writes into the folder.
    StopUnpackTool();
    m.File("D:\\FIX\\P\\BIG.DA_", BuildPackedFile(Packed("BIG.DAT"), Bytes("new content")));
    ASSERT_EQ(StartUnpackTool(), 0);
    EXPECT_EQ(UnpackFile("D:\\FIX\\P\\BIG.DA_", "C:\\BIG", nullptr), 0);
    StopUnpackTool();
    EXPECT_EQ(Read("C:\\BIG\\BIG.DAT"), "new content");
    EXPECT_EQ(Leftovers(m.HostPath("C:\\BIG")), std::vector<std::string>{});
}

// Covers each source of the name: the part behind the last backslash, the whole stored path when
// it has none, and the media name when the file is not packed, cannot be read or has no usable
// path.
TEST(PackedStoredName, TakesTheNameBehindTheStoredPathsLastBackslashOrTheMediaName) {
    MachineFixture m;
    m.Drive('D');
    auto file = [&](const char* name, const std::vector<uint8_t>& bytes) {
        m.File(std::string("D:\\FIX\\P\\") + name, bytes);
    };
    file("PLAIN.DLL", Bytes("MZ plain program"));
    file("FFFF.DL_", BuildPackedFile(Packed("\\A\\B\\NAME1.DLL"), Bytes("x")));
    file("FFFE.SY_", BuildPackedFile(Packed("X\\N2.SYS", PACKED_VARIANT_FFFE), Bytes("x")));
    file("SOLO.EX_", BuildPackedFile(Packed("SOLO.EXE"), Bytes("x")));
    // The name has 20 letters and comes back as its first 12, ABCDEFGHIJKL, which with the
    // terminating zero is all that the result may hold here.
    file("LONG.DL_", BuildPackedFile(Packed("\\ABCDEFGHIJKLMNOPQRST"), Bytes("x")));
    std::vector<uint8_t> other = BuildPackedFile(Packed("OTHER.DLL"), Bytes("x"));
    // The magic number is right but the variant is neither of the two known ones, so the stored
    // path is not looked for and the media name is used.
    Put16(&other, PACKED_VARIANT_AT, 0x1234);
    file("OTHER.DL_", other);
    std::vector<uint8_t> endless;
    Put16(&endless, PACKED_MAGIC_AT, PACKED_MAGIC);
    Put16(&endless, PACKED_VARIANT_AT, PACKED_VARIANT_FFFF);
    PutFill(&endless, PACKED_PATH_AT_FFFF, 400, 'N'); // no zero in the first 292 bytes
    file("ENDLESS.DL_", endless);
    // Ends straight after the variant, so there is no path to read at all.
    std::vector<uint8_t> bare;
    Put16(&bare, PACKED_MAGIC_AT, PACKED_MAGIC);
    Put16(&bare, PACKED_VARIANT_AT, PACKED_VARIANT_FFFE);
    file("BARE.DL_", bare);
    m.Load();
    // The second case uses forward slashes, which must also separate the media name from its
    // folder. GONE.DL_ was not created: a file that cannot be opened still yields a name.
    struct Case {
        const char* media;
        const char* name;
    } cases[] = {
        {"D:\\FIX\\P\\PLAIN.DLL", "PLAIN.DLL"}, {"D:/FIX/P/PLAIN.DLL", "PLAIN.DLL"},
        {"D:\\FIX\\P\\FFFF.DL_", "NAME1.DLL"},  {"D:\\FIX\\P\\FFFE.SY_", "N2.SYS"},
        {"D:\\FIX\\P\\SOLO.EX_", "SOLO.EXE"},   {"D:\\FIX\\P\\LONG.DL_", "ABCDEFGHIJKL"},
        {"D:\\FIX\\P\\OTHER.DL_", "OTHER.DL_"}, {"D:\\FIX\\P\\ENDLESS.DL_", "ENDLESS.DL_"},
        {"D:\\FIX\\P\\BARE.DL_", "BARE.DL_"},   {"D:\\FIX\\P\\GONE.DL_", "GONE.DL_"},
    };
    for (const Case& c : cases) {
        // Four guard bytes behind the buffer reveal a name written past STORED_NAME_SIZE, which
        // the long and the endless path would cause if they were copied unchecked.
        char name[STORED_NAME_SIZE + 4];
        std::memset(name, '#', sizeof name);
        PackedStoredName(c.media, name);
        EXPECT_STREQ(name, c.name) << c.media;
        EXPECT_EQ(std::string(name + STORED_NAME_SIZE, 4), "####") << c.media;
    }
}

// A tool that stops answering is ended once QRX_UNPACK_TIMEOUT has passed
// without a byte, whether it said nothing or stopped half-way; the report
// names the tool and the file, and stopping the tool afterwards does not
// wait for it. A tool that answers within the limit is not disturbed.
TEST_F(UnpackToolTest, AToolThatStopsAnsweringIsEndedAfterTheTimeLimit) {
    Load(m.Root() + "/standin.sh");
    setenv("QRX_UNPACK_TIMEOUT", "1", 1);
    struct Case {
        const char* body;
        uint16_t code;
    } cases[] = {
        {"exec sleep 600", 121},
        {"printf -- '- working\\n'\nexec sleep 600", 121},
        {"trap '' TERM\nexec sleep 600", 121}, // one that would not hear a request to end
        {"sleep 0.3\nprintf '\\n'\nexec sleep 600", 0},
    };
    for (const Case& c : cases) {
        reports.clear();
        StandIn(c.body);
        ASSERT_EQ(StartUnpackTool(), 0);
        uint32_t process = UnpackToolProcess();
        char reply[UNPACK_REPLY_SIZE];
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(UnpackFile("D:\\FIX\\P\\A.DL_", "C:\\", reply), c.code) << c.body;
        auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_LT(waited, std::chrono::seconds(30)) << c.body;
        if (c.code == 0) {
            EXPECT_TRUE(reports.empty()) << c.body;
            kill(static_cast<pid_t>(process), SIGKILL);
            StopUnpackTool();
            continue;
        }
        ASSERT_EQ(reports.size(), 1u) << c.body;
        EXPECT_EQ(reports[0].code, 121);
        EXPECT_EQ(reports[0].flags, ERR_FATAL | ERR_ALLOW_EXIT);
        EXPECT_EQ(reports[0].text, "The unpack tool UNPACK.EXE did not answer within 1 seconds for "
                                   "D:\\FIX\\P\\A.DL_; it was ended.");
        EXPECT_EQ(UnpackToolProcess(), 0u);
        EXPECT_NE(kill(static_cast<pid_t>(process), 0), 0) << "the tool still runs: " << c.body;
        StopUnpackTool();
    }
    unsetenv("QRX_UNPACK_TIMEOUT");
}
