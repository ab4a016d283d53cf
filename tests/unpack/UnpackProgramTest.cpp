// The program tendrak-unpack run on a fixture machine with its whole input
// given at once: its requests, its answers line by line, the files it
// writes and its exit status.

#include "platform/kernel/ExtendedAttributes.h"
#include "platform/kernel/FileInfo.h"
#include "platform/kernel/Paths.h"
#include "tests/support/MachineFixture.h"
#include "tools/unpack/PackedWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// What one run leaves behind. A status of -1 means that no run has filled it in, because RunUnpack
// stores 0 or more.
struct ProgramRun {
    int status = -1;
    std::string out;
    std::string errors;
};

// Reads until the other end of the pipe is closed in every process. A pipe hands over its data in
// pieces, so the text grows read by read; 0 (end) and -1 (error) both end the loop.
std::string ReadAll(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    return text;
}

// Runs the tool with `arguments` and `input` as its standard input.
ProgramRun RunUnpack(const std::string& input, std::vector<std::string> arguments = {"/stdin"}) {
    // In each pair [0] is the reading end and [1] the writing end. The results are joined with |
    // and not ||, so all three pipes are made and one -1 is enough to make the sum differ from 0.
    int in[2], out[2], err[2];
    EXPECT_EQ(pipe(in) | pipe(out) | pipe(err), 0);
    pid_t child = fork();
    if (child == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        // The duplicates on 0, 1 and 2 stay open. A copy of in[1] left in the child would keep its
        // own standard input from ever reaching its end.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
            close(fd);
        // The pointers lead into the strings of `arguments`, which is a copy owned by this call,
        // so they hold until execv replaces the program.
        std::vector<char*> argv{const_cast<char*>("UNPACK.EXE")};
        for (std::string& a : arguments)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // execv passes on the current environment, so a QRX_MACHINE set by a test reaches the
        // tool.
        execv(TENDRAK_UNPACK_PROGRAM, argv.data());
        // Reached when execv fails. _exit leaves out the exit handlers and the buffered output
        // that the child copied from the test program; a test then sees status 127.
        _exit(127);
    }
    // The parent gives up the child's ends. With out[1] or err[1] still open here, ReadAll would
    // wait for an end that cannot come.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    EXPECT_EQ(write(in[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    // Closing the last writing end is what the tool sees as the end of its input.
    close(in[1]);
    ProgramRun run;
    run.out = ReadAll(out[0]);
    run.errors = ReadAll(err[0]);
    close(out[0]);
    close(err[0]);
    // A normal exit gives the exit code, a signal gives 128 plus its number as in a shell: signal
    // 11 becomes 139. So a crash cannot pass for status 0.
    int status = 0;
    waitpid(child, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

// Reads the file past the host layer, byte for byte. A file that cannot be opened gives an empty
// string, which still fails a comparison with the text a test expects.
std::string HostText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The value is a std::string with an explicit length, so zero bytes inside or at its end count in
// the comparison, as do the flags.
struct Attribute {
    std::string value;
    uint8_t flags = 0;
    bool operator==(const Attribute&) const = default;
};

// Expects the attribute to exist; a failed read is reported here, and the caller's comparison then
// works on what is left in `a`. The value is cut by the returned length, not at its first zero
// byte.
Attribute ReadAttribute(const char* path, const char* name) {
    char value[512];
    uint16_t length = 0;
    Attribute a;
    EXPECT_EQ(qrx::ReadExtendedAttribute(path, name, value, sizeof value, &length, &a.flags), 0);
    a.value.assign(value, length);
    return a;
}

// Packed as years since 1980, month and day: 1996 is 16, so 8192 + 64 + 29 = 0x205D.
constexpr uint16_t DATE_1996_02_29 = (16 << 9) | (2 << 5) | 29;
// Hours, minutes and seconds in steps of two: 15 stands for 30 seconds, and 16384 + 480 + 15 =
// 0x41EF.
constexpr uint16_t TIME_08_15_30 = (8 << 11) | (15 << 5) | 15;

} // namespace

TEST(UnpackProgram, ExpandsEachRequestAndAnswersTheEndAfterItsFlush) {
    MachineFixture m;
    PackedFileFields fields;
    // The answers below take the last part of this path, FILE.DLL, as the name to write. The
    // folder comes from the request, not from \QRX\DLL.
    fields.storedPath = "\\QRX\\DLL\\FILE.DLL";
    fields.date = DATE_1996_02_29;
    fields.time = TIME_08_15_30;
    fields.attributes = qrx::ATTR_ARCHIVE;
    m.Drive('C').Drive('D');
    // Both folders of the first request have a blank in their names, so neither the first nor the
    // last blank of that line is where the target begins.
    m.File("D:\\MY FIX\\FILE.DL_", BuildPackedFile(fields, Bytes("new library")));
    m.File("D:\\MY FIX\\PLAIN.TXT", "plain text").Modified("D:\\MY FIX\\PLAIN.TXT", 1994, 3, 4);
    m.File("C:\\PROGRAM FILES\\APP\\FILE.DLL", "old library");
    m.Load();
    // The 0x1A stands in a literal of its own because a hex escape takes every hex digit that
    // follows: joined with the next text it would read \x1AD.
    ProgramRun run = RunUnpack("D:\\MY FIX\\FILE.DL_ C:\\PROGRAM FILES\\APP\r\n"
                               "D:\\MY FIX\\PLAIN.TXT C:\\\r\n"
                               "\x1A"
                               "D:\\MY FIX\\PLAIN.TXT C:\\PROGRAM FILES\r\n");
    EXPECT_EQ(run.status, 0) << run.errors;
    // Each answer ends with an empty line. The count of 2 comes last and leaves out the request
    // behind 0x1A.
    EXPECT_EQ(run.out, "- D:\\MY FIX\\FILE.DL_ -> C:\\PROGRAM FILES\\APP\\FILE.DLL\r\n\r\n"
                       "- D:\\MY FIX\\PLAIN.TXT -> C:\\PLAIN.TXT\r\n\r\n"
                       "- 2 files expanded and on disk\r\n\r\n");
    EXPECT_EQ(HostText(m.HostPath("C:\\PROGRAM FILES\\APP\\FILE.DLL")), "new library");
    EXPECT_EQ(HostText(m.HostPath("C:\\PLAIN.TXT")), "plain text");
    qrx::FileStatus st{};
    ASSERT_EQ(qrx::QueryPathInfo("C:\\PROGRAM FILES\\APP\\FILE.DLL", &st), 0);
    // The stamp and attributes must be those of the packed file's fields, not those of the library
    // it replaced.
    EXPECT_EQ(st.lastWriteDate, DATE_1996_02_29);
    EXPECT_EQ(st.lastWriteTime, TIME_08_15_30);
    EXPECT_EQ(st.attributes, qrx::ATTR_ARCHIVE);
    qrx::FileStatus plain{}, media{};
    ASSERT_EQ(qrx::QueryPathInfo("C:\\PLAIN.TXT", &plain), 0);
    ASSERT_EQ(qrx::QueryPathInfo("D:\\MY FIX\\PLAIN.TXT", &media), 0);
    EXPECT_EQ(plain.lastWriteDate, media.lastWriteDate); // copied with its stamp
    EXPECT_EQ(plain.lastWriteTime, media.lastWriteTime);
    EXPECT_FALSE(qrx::PathExists("C:\\PROGRAM FILES\\PLAIN.TXT")); // behind 0x1A: not read
}

// The media file is read in pieces and its end is known from a read that
// fills less than asked: files shorter than the header, files of several
// pieces, plain and packed, come out whole, and a packed file with a byte
// behind its data is refused.
TEST(UnpackProgram, ReadsMediaFilesOfEverySizeToTheirEnd) {
    // The same size gives the same bytes on each call, as x starts from a fixed value and wraps
    // modulo 2^32. The check at the end can therefore build the expected text again instead of
    // keeping it.
    auto content = [](size_t size) {
        std::string text(size, '\0');
        uint32_t x = 12345;
        for (char& c : text) {
            x = x * 1103515245u + 12345u;
            c = static_cast<char>(x >> 16 & 0x3F); // deflates a little, not to nothing
        }
        return text;
    };
    // One row is one media file and one request. Five rows have no reply text, which is the 5 in
    // the expected last line; a row added here changes that number.
    struct Case {
        const char* name;
        bool packed;
        size_t size;
        bool trailingByte;
        const char* reply; // null: written whole
    } cases[] = {
        {"TINY.TXT", false, 5, false, nullptr},
        {"TINY.DLL", true, 5, false, nullptr},
        {"LARGE.TXT", false, 2'500'000, false, nullptr},
        {"LARGE.DLL", true, 2'500'000, false, nullptr},
        {"PIECE.DLL", true, 1 << 18, false, nullptr},
        {"TAIL.DLL", true, 70'000, true,
         "UNP0013: D:\\FIX\\TAIL.DLL is damaged: bytes follow its data."},
    };
    MachineFixture m;
    m.Drive('C').Drive('D');
    m.Folder("C:\\OUT");
    std::string input, expected;
    for (const Case& c : cases) {
        std::string media = std::string("D:\\FIX\\") + c.name;
        if (c.packed) {
            PackedFileFields fields;
            fields.storedPath = c.name;
            fields.method = PACKED_METHOD_DEFLATE;
            std::vector<uint8_t> file = BuildPackedFile(fields, Bytes(content(c.size)));
            // Added after the file is built, so the packed data itself is intact and the extra
            // byte is the sole reason for the refusal.
            if (c.trailingByte)
                file.push_back(0);
            m.File(media, file);
        } else {
            m.File(media, content(c.size));
        }
        // All requests go into a single run, and `expected` grows in the same order as the input.
        input += media + " C:\\OUT\r\n";
        expected +=
            (c.reply ? std::string(c.reply) : "- " + media + " -> C:\\OUT\\" + c.name) + "\r\n\r\n";
    }
    m.Load();
    ProgramRun run = RunUnpack(input);
    // A refused file is told in the answers; the exit status stays 0.
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.out, expected + "- 5 files expanded and on disk\r\n\r\n");
    // The refused file must leave nothing under its name. The others are compared with == inside
    // EXPECT_TRUE, so that a mismatch prints the name and not megabytes of content.
    for (const Case& c : cases) {
        std::string written = m.HostPath(std::string("C:\\OUT\\") + c.name);
        if (c.reply)
            EXPECT_FALSE(std::filesystem::exists(written)) << c.name;
        else
            EXPECT_TRUE(HostText(written) == content(c.size)) << c.name;
    }
}

TEST(UnpackProgram, AnswersRequestsItCannotReadWithAMessageLine) {
    MachineFixture m;
    m.Drive('C').File("C:\\F.TXT", "f");
    m.Load();
    // In order: no blank at all, nothing before the blank, a line of 700 letters, a target that
    // does not exist, and a target that is the file's own folder.
    ProgramRun run = RunUnpack("NOBLANK\r\n"
                               " C:\\\r\n" +
                               std::string(700, 'L') +
                               "\r\n"
                               "C:\\F.TXT C:\\NOWHERE\r\n"
                               "C:\\F.TXT C:\\"); // the end of input ends the last line
    EXPECT_EQ(run.status, 0) << run.errors;
    // Five lines give five answers. The long line gets one message and the request after it is
    // read from its start, so the rest of an overlong line is not taken for a new request.
    EXPECT_EQ(run.out, "UNP0087: The request names no media file and target directory.\r\n\r\n"
                       "UNP0087: The request names no media file and target directory.\r\n\r\n"
                       "UNP0206: The request line is too long.\r\n\r\n"
                       "UNP0003: The directory C:\\NOWHERE was not found.\r\n\r\n"
                       "UNP0005: C:\\F.TXT cannot be expanded onto itself.\r\n\r\n"
                       "- 0 files expanded and on disk\r\n\r\n");
}

TEST(UnpackProgram, RefusesToStartWithoutStdinOrMachine) {
    MachineFixture m;
    m.Drive('C');
    m.Load();
    // The empty list replaces the default argument, so the tool starts without /stdin.
    ProgramRun usage = RunUnpack("", {});
    EXPECT_EQ(usage.status, 2);
    EXPECT_NE(usage.errors.find("/stdin is missing"), std::string::npos) << usage.errors;
    // Kept as a copy, since setenv may change the text that getenv points to.
    std::string machine = std::getenv("QRX_MACHINE");
    setenv("QRX_MACHINE", (m.Root() + "/missing.toml").c_str(), 1);
    ProgramRun lost = RunUnpack("");
    // Put back before the checks, so the test program's own environment is right again whatever
    // they find.
    setenv("QRX_MACHINE", machine.c_str(), 1);
    EXPECT_EQ(lost.status, 1);
    EXPECT_NE(lost.errors.find("missing.toml"), std::string::npos);
    // Not even the closing count is written when the machine cannot be loaded.
    EXPECT_EQ(lost.out, "");
}

// What a killed run left in a folder goes before the next run writes
// there: only regular files named as the tool names its temporary files.
TEST(UnpackProgram, RemovesTheTemporaryFilesOfAKilledRunFromAFolderItWrites) {
    MachineFixture m;
    m.Drive('C').Drive('D');
    m.File("D:\\FIX\\APP.DLL", "new app");
    m.File("C:\\APP\\APP.DLL", "old app");
    // Both names have UNP, five digits and .TMP, the form that is removed.
    m.File("C:\\APP\\UNP00000.TMP", "a whole copy").File("C:\\APP\\UNP00007.TMP", "another");
    // Near misses that must stay: four digits, a letter in place of a digit, and below them a
    // longer ending and another name altogether.
    m.File("C:\\APP\\UNP0001.TMP", "short").File("C:\\APP\\UNPX0002.TMP", "letter");
    m.File("C:\\APP\\UNP00003.TMP.OLD", "longer").File("C:\\APP\\KEEP.TMP", "keep");
    // The name fits but it is a folder, so it stays.
    m.Folder("C:\\APP\\UNP00004.TMP");
    m.File("C:\\OTHER\\UNP00000.TMP", "not written to: kept");
    m.Load();
    // A leftover that is read-only must go as well.
    ASSERT_EQ(qrx::SetFileAttributes("C:\\APP\\UNP00007.TMP", qrx::ATTR_READONLY), 0);
    // The same request twice: the second one writes into a folder that was already cleared in this
    // run.
    ProgramRun run = RunUnpack("D:\\FIX\\APP.DLL C:\\APP\r\nD:\\FIX\\APP.DLL C:\\APP\r\n");
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(HostText(m.HostPath("C:\\APP\\APP.DLL")), "new app");
    // A set, because a directory is listed in no fixed order.
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(m.HostPath("C:\\APP")))
        names.insert(e.path().filename().string());
    // The whole listing is compared, so a temporary file left by this run itself would fail the
    // test too.
    EXPECT_EQ(names, (std::set<std::string>{"APP.DLL", "UNP0001.TMP", "UNPX0002.TMP",
                                            "UNP00003.TMP.OLD", "KEEP.TMP", "UNP00004.TMP"}));
    EXPECT_TRUE(qrx::PathExists("C:\\OTHER\\UNP00000.TMP"));
}

// A replaced file carries the package's attributes: a packed file's from
// its block, a plain file's from the media file itself; a damaged block
// leaves the target and its attributes as they were.
TEST(UnpackProgram, GivesTheWrittenFileItsExtendedAttributes) {
    // The length 9 takes in the zero byte after the eight characters; without it the string would
    // end at 8.
    const std::string version2("COMP:2.0\0", 9), version3("COMP:3.0\0", 9);
    MachineFixture m;
    m.Drive('C').Drive('D');
    PackedFileFields fields;
    fields.storedPath = "APP.DLL";
    fields.attributes = qrx::ATTR_READONLY; // made read-only only after its attributes
    // .VERSION names no flags and is expected back with 0x80; NOTE sets 0 itself, so the two show
    // that flags are carried for each attribute.
    fields.extendedAttributes = {{".VERSION", version3}, {"NOTE", "kept as it is", 0}};
    m.File("D:\\FIX\\APP.DL_", BuildPackedFile(fields, Bytes("new app")));
    std::vector<uint8_t> damaged = BuildPackedFile(fields, Bytes("new app"));
    // One flipped bit leaves the block's size as it was, so the damage shows in its checksum.
    damaged[PackedPathEnd(fields) + 18 + 4 + 8] ^= 0x20; // a byte of the version's value
    m.File("D:\\FIX\\BAD\\APP.DL_", damaged);
    m.File("D:\\FIX\\PLAIN.TXT", "plain text");
    for (const char* target : {"C:\\APP\\APP.DLL", "C:\\OLD\\APP.DLL"})
        m.File(target, "old app");
    m.File("C:\\APP\\PLAIN.TXT", "old text");
    m.Load();
    // The old version on both targets tells a replaced attribute from one left alone.
    for (const char* target : {"C:\\APP\\APP.DLL", "C:\\OLD\\APP.DLL"})
        ASSERT_EQ(qrx::WriteExtendedAttribute(target, ".VERSION", version2.data(), 9, 0x80), 0);
    ASSERT_EQ(
        qrx::WriteExtendedAttribute("D:\\FIX\\PLAIN.TXT", ".VERSION", version3.data(), 9, 0x80), 0);
    ASSERT_EQ(qrx::WriteExtendedAttribute("D:\\FIX\\PLAIN.TXT", "KVT.FILENAME", "PLAIN\0", 6, 0),
              0);

    ProgramRun run = RunUnpack("D:\\FIX\\APP.DL_ C:\\APP\r\n"
                               "D:\\FIX\\PLAIN.TXT C:\\APP\r\n"
                               "D:\\FIX\\BAD\\APP.DL_ C:\\OLD\r\n");
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_NE(run.out.find("UNP0023: D:\\FIX\\BAD\\APP.DL_ is damaged: the CRC-32 of its "
                           "attribute block"),
              std::string::npos)
        << run.out;
    // Two of three: the damaged file is not counted and does not stop the others.
    EXPECT_NE(run.out.find("- 2 files expanded"), std::string::npos) << run.out;

    EXPECT_EQ(HostText(m.HostPath("C:\\APP\\APP.DLL")), "new app");
    EXPECT_EQ(ReadAttribute("C:\\APP\\APP.DLL", ".VERSION"), (Attribute{version3, 0x80}));
    EXPECT_EQ(ReadAttribute("C:\\APP\\APP.DLL", "NOTE"), (Attribute{"kept as it is", 0}));
    qrx::FileStatus st{};
    ASSERT_EQ(qrx::QueryPathInfo("C:\\APP\\APP.DLL", &st), 0);
    EXPECT_EQ(st.attributes, qrx::ATTR_READONLY);

    EXPECT_EQ(HostText(m.HostPath("C:\\APP\\PLAIN.TXT")), "plain text");
    EXPECT_EQ(ReadAttribute("C:\\APP\\PLAIN.TXT", ".VERSION"), (Attribute{version3, 0x80}));
    EXPECT_EQ(ReadAttribute("C:\\APP\\PLAIN.TXT", "KVT.FILENAME"),
              (Attribute{std::string("PLAIN\0", 6), 0}));

    // Content and version are both the old ones, so the refusal came before the target was
    // touched.
    EXPECT_EQ(HostText(m.HostPath("C:\\OLD\\APP.DLL")), "old app");
    EXPECT_EQ(ReadAttribute("C:\\OLD\\APP.DLL", ".VERSION"), (Attribute{version2, 0x80}));
}
