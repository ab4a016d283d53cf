/*
 * Feeds response files to the reader and checks what it leaves in the global serviceState and in
 * the list of captured reports. A test writes the text to a file, or hands it over from memory,
 * runs the reader, then compares fields, reports and the result: 0 when the text is accepted, 1
 * when a line is refused with a report, a platform code when the file isn't there. State and
 * reports are shared between reads, so a loop that reads repeatedly starts each pass from a reset
 * state, and any value planted beforehand goes in after that reset.
 */
#include "response/ResponseFile.h"

#include "ResponseTestSupport.h"

#include <cstring>
#include <functional>
#include <iterator>

namespace {

// Takes all eight bytes of the level field without looking for a terminator, since a full level
// such as "XR 1234_" occupies every one. An unset level would come back as eight characters
// including nulls, not as an empty string, so this suits only cases that set a level.
std::string Level() {
    return std::string(serviceState.packageLabel.level, 8);
}

// The worked example read one more line at a time: each line adds its
// effect and nothing else.
TEST_F(ResponseTest, WorkedExampleLineByLine) {
    // Each row holds the whole state expected after its line and all lines before it. The first
    // row, a lone comment, therefore shows the defaults. In flags, the SERVICE line brings 0x0004
    // and the FLAGS line adds 0x0108 to it, giving 0x010C. The DIRLIST row ends the file inside an
    // open block, which still reads with result 0.
    struct Row {
        const char* line;
        const char* sourcePath;
        const char* logPath;
        uint16_t flags;
        const char* name;
        const char* level;
        uint16_t mediaType;
    } rows[] = {
        {"* unattended service of the products on drive C", "A:\\", "", 0, "Restavo Service", "",
         0},
        {":SERVICE D:\\FIXPKG", "D:\\FIXPKG", "", 0x0004, "Restavo Service", "", 0},
        {":LOGFILE C:\\TENDRAK.LOG", "D:\\FIXPKG", "C:\\TENDRAK.LOG", 0x0004, "Restavo Service", "",
         0},
        {":FLAGS REPLACE_NEWER EXIT_WHEN_DONE", "D:\\FIXPKG", "C:\\TENDRAK.LOG", 0x010C,
         "Restavo Service", "", 0},
        {":NAME \"Restavo Service\"", "D:\\FIXPKG", "C:\\TENDRAK.LOG", 0x010C, "Restavo Service",
         "", 0},
        {":LEVEL XR01234_", "D:\\FIXPKG", "C:\\TENDRAK.LOG", 0x010C, "Restavo Service", "XR01234_",
         0},
        {":MEDIATYPE 35", "D:\\FIXPKG", "C:\\TENDRAK.LOG", 0x010C, "Restavo Service", "XR01234_",
         2},
        {":DIRLIST C:\\QRX\\INSTALL\\SYSLEVEL.QRX", "D:\\FIXPKG", "C:\\TENDRAK.LOG", 0x010C,
         "Restavo Service", "XR01234_", 2},
        {"C:\\QRX", "D:\\FIXPKG", "C:\\TENDRAK.LOG", 0x010C, "Restavo Service", "XR01234_", 2},
        {":ENDDIRLIST", "D:\\FIXPKG", "C:\\TENDRAK.LOG", 0x010C, "Restavo Service", "XR01234_", 2},
    };
    // Grows by one line a pass, so pass n reads the first n lines again from the top.
    std::string content;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        content += std::string(row.line) + "\r\n";
        // Every pass rereads the earlier lines, so values left by the previous pass would hide a
        // line that had stopped working.
        ResetServiceState();
        WriteResponse(content);
        EXPECT_EQ(ReadResponseFile(), 0);
        EXPECT_STREQ(serviceState.sourcePath, row.sourcePath);
        EXPECT_STREQ(serviceState.logPath, row.logPath);
        EXPECT_EQ(serviceState.flags, row.flags);
        EXPECT_STREQ(serviceState.packageLabel.name, row.name);
        // The length is bounded at 8 because "XR01234_" fills the field and leaves no room for a
        // null; an unset level gives length 0 and compares equal to "".
        EXPECT_EQ(std::string(serviceState.packageLabel.level,
                              strnlen(serviceState.packageLabel.level, 8)),
                  row.level);
        EXPECT_EQ(serviceState.mediaType, row.mediaType);
    }
    EXPECT_TRUE(CapturedReports().empty());
}

// Each keyword's effect, on a state reset before every case.
TEST_F(ResponseTest, KeywordsSetTheirFields) {
    // The check runs after the text has been read and looks at the global state, so each lambda
    // needs no captures and can test just the fields its keyword touches. Together the cases fix
    // that keywords and flag names ignore case while values keep theirs, that FLAGS lines add up,
    // and that a later NAME or MEDIATYPE replaces an earlier one.
    struct Case {
        std::string content;
        std::function<void()> check;
    } cases[] = {
        {":SERVICE D:\\FIXPKG\n",
         [] {
             EXPECT_STREQ(serviceState.sourcePath, "D:\\FIXPKG");
             EXPECT_EQ(serviceState.flags, SERVICE_FROM_DIRECTORY);
         }},
        {":SERVICE\n",
         [] {
             // SERVICE without a directory is valid: the source stays at the default drive and the
             // directory flag stays clear.
             EXPECT_STREQ(serviceState.sourcePath, "A:\\");
             EXPECT_EQ(serviceState.flags, 0);
         }},
        {":service d:\\fixpkg\n", [] { EXPECT_STREQ(serviceState.sourcePath, "d:\\fixpkg"); }},
        {":LogFile \"C:\\LOGS DIR\\RUN.LOG\"\n",
         [] { EXPECT_STREQ(serviceState.logPath, "C:\\LOGS DIR\\RUN.LOG"); }},
        {":FLAGS\n", [] { EXPECT_EQ(serviceState.flags, 0); }},
        {":FLAGS replace_protected\n:flags REPLACE_NEWER\n",
         [] { EXPECT_EQ(serviceState.flags, REPLACE_PROTECTED | REPLACE_NEWER); }},
        {":FLAGS EXIT_WHEN_DONE EXIT_WHEN_DONE\n",
         [] { EXPECT_EQ(serviceState.flags, EXIT_WHEN_DONE); }},
        {":NAME \"Restavo Service\"\n",
         [] { EXPECT_STREQ(serviceState.packageLabel.name, "Restavo Service"); }},
        {":NAME First\n:NAME Second\n",
         [] { EXPECT_STREQ(serviceState.packageLabel.name, "Second"); }},
        {":NAME \"\"\n", [] { EXPECT_STREQ(serviceState.packageLabel.name, ""); }},
        {":NAME " + std::string(79, 'n') + "\n",
         [] { EXPECT_EQ(std::string(serviceState.packageLabel.name), std::string(79, 'n')); }},
        {":LEVEL \"XR 1234_\"\n", [] { EXPECT_EQ(Level(), "XR 1234_"); }},
        {":MEDIATYPE 525\n", [] { EXPECT_EQ(serviceState.mediaType, 1); }},
        {":MEDIATYPE 525\n:MEDIATYPE \"35\"\n", [] { EXPECT_EQ(serviceState.mediaType, 2); }},
        {"",
         [] {
             EXPECT_STREQ(serviceState.packageLabel.name, "Restavo Service");
             // A null first byte is how an unset level shows.
             EXPECT_EQ(serviceState.packageLabel.level[0], '\0');
             EXPECT_EQ(serviceState.mediaType, 0);
         }},
        {"   \n\t\n* comment :NAME x\n   *indented comment\n",
         [] { EXPECT_STREQ(serviceState.packageLabel.name, "Restavo Service"); }},
        {":NAME before\x1A:NAME after\n:LEVEL 12345678\n",
         [] {
             // The byte 0x1A ends the text even in the middle of a line: the name is cut there,
             // and the LEVEL line after it is never read, although its eight characters would be
             // accepted.
             EXPECT_STREQ(serviceState.packageLabel.name, "before");
             EXPECT_EQ(serviceState.packageLabel.level[0], '\0');
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content.substr(0, 60));
        EXPECT_EQ(ReadFresh(c.content), 0);
        // Printing each unexpected report tells which line was refused and why, which a bare count
        // wouldn't.
        for (const CapturedReport& report : CapturedReports())
            ADD_FAILURE() << report.text;
        c.check();
    }
}

// Every error, with its message, line number and the file's path exactly.
TEST_F(ResponseTest, ErrorsNameTheLineAndTheFile) {
    // 3 + 257 = 260 characters, which with the terminating null need 261 bytes: one more than the
    // field has.
    const std::string longPath = "C:\\" + std::string(257, 'p');
    struct Case {
        std::string content;
        uint16_t id;
        std::string text;
    } cases[] = {
        {":SERVICE D:\\FIXPKG extra\n", 150,
         "Too many parameters on line 1 of response file C:\\RESPONSE.RSP."},
        {"* one\n\n:SERVICE D:\\MISSING\n", 151,
         "Directory D:\\MISSING on line 3 of response file C:\\RESPONSE.RSP."},
        {":LOGFILE\n", 152, "Syntax error on line 1 of response file C:\\RESPONSE.RSP."},
        {":LOGFILE A B\n", 152, "Syntax error on line 1 of response file C:\\RESPONSE.RSP."},
        {":NAME Restavo Service\n", 152,
         "Syntax error on line 1 of response file C:\\RESPONSE.RSP."},
        {":NAME\n", 152, "Syntax error on line 1 of response file C:\\RESPONSE.RSP."},
        {":LEVEL XR01234_ X\n", 152, "Syntax error on line 1 of response file C:\\RESPONSE.RSP."},
        {":MEDIATYPE\n", 152, "Syntax error on line 1 of response file C:\\RESPONSE.RSP."},
        {":MEDIATYPE 3.5\n", 152, "Syntax error on line 1 of response file C:\\RESPONSE.RSP."},
        {":MEDIATYPE 35 525\n", 152, "Syntax error on line 1 of response file C:\\RESPONSE.RSP."},
        {":ENDDIRLIST\n", 152, "Syntax error on line 1 of response file C:\\RESPONSE.RSP."},
        {":UNKNOWN\n", 152, "Syntax error on line 1 of response file C:\\RESPONSE.RSP."},
        {"NAME x\n", 152, "Syntax error on line 1 of response file C:\\RESPONSE.RSP."},
        {":FLAGS REPLACE_NEWER BOGUS REPLACE_PROTECTED\n", 153,
         "Invalid flag BOGUS on line 1 of response file C:\\RESPONSE.RSP."},
        {":NAME " + std::string(80, 'n') + "\n", 154,
         "Invalid FXL name " + std::string(80, 'n') + " on line 1 of response file " +
             "C:\\RESPONSE.RSP."},
        {":LEVEL XR0123_\n", 154,
         "Invalid FXL name XR0123_ on line 1 of response file "
         "C:\\RESPONSE.RSP."},
        {":LEVEL XR01234_9\n", 154,
         "Invalid FXL name XR01234_9 on line 1 of response file "
         "C:\\RESPONSE.RSP."},
        {":LEVEL \"\"\n", 154, "Invalid FXL name  on line 1 of response file C:\\RESPONSE.RSP."},
        // A path that its 260-byte field cannot hold is refused, never cut.
        {":LOGFILE " + longPath + "\n", 152,
         "Syntax error on line 1 of response file C:\\RESPONSE.RSP."},
        {":SERVICE " + longPath + "\n", 152,
         "Syntax error on line 1 of response file C:\\RESPONSE.RSP."},
        // Lines of a block are counted.
        {":DIRLIST x\nC:\\QRX\n:NAME inside\n:ENDDIRLIST\n:BAD\n", 152,
         "Syntax error on line 5 of response file C:\\RESPONSE.RSP."},
        {":NAME " + std::string(5000, 'x') + "\n", 152,
         "Syntax error on line 1 of response file C:\\RESPONSE.RSP."},
        {"* " + std::string(5000, 'x') + "\n", 152,
         "Syntax error on line 1 of response file C:\\RESPONSE.RSP."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content.substr(0, 60));
        EXPECT_EQ(ReadFresh(c.content), 1);
        // ASSERT, not EXPECT, because the next line takes element 0 and must not run on an empty
        // list; a failure here ends the whole test, later cases included.
        ASSERT_EQ(CapturedReports().size(), 1u);
        const CapturedReport& report = CapturedReports()[0];
        EXPECT_EQ(report.textId, c.id);
        EXPECT_EQ(report.text, c.text.substr(0, 259));
        EXPECT_EQ(report.code, 1);
        EXPECT_EQ(report.flags, ERR_FATAL | ERR_ALLOW_EXIT);
    }
}

// A planted selection file (or response file) that names a program or a
// data file as the log is refused before the log is opened: the log would
// be appended to it and mark it read-only.
TEST_F(ResponseTest, ALogFileThatIsNotATextFileIsRefused) {
    using namespace std::string_literals;
    // The s suffix keeps the zero bytes, so the content is all ten bytes; as a plain C string it
    // would end after the third.
    const std::string program = "MZ\x90\0\x03\0\0\0\x04\0"s;
    machine.File("C:\\CALENDAR\\CALENDAR.EXE", std::string_view(program));
    machine.File("D:\\DATA.DB", std::string_view("rows\0\0\x01"s));
    // The counterpart to the two refused files: an existing log of plain text must still be
    // accepted, as must C:\NEW.LOG, which isn't created here.
    machine.File("C:\\OLD.LOG", "earlier run\r\n");
    struct Case {
        const char* path;
        const char* refused; // the report, or null when the path is taken
    } cases[] = {
        {"C:\\CALENDAR\\CALENDAR.EXE", "Log file C:\\CALENDAR\\CALENDAR.EXE on line 2 of "
                                       "response file D:\\KVT$_SEL.000 is not a text file."},
        {"D:\\DATA.DB",
         "Log file D:\\DATA.DB on line 2 of response file D:\\KVT$_SEL.000 is not a text file."},
        {"C:\\OLD.LOG", nullptr},
        {"C:\\NEW.LOG", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ResetServiceState();
        CapturedReports().clear();
        // Planted after the reset, which would wipe it, so that a refusal can be seen to leave the
        // earlier log path in place.
        std::strcpy(serviceState.logPath, "C:\\QRX\\INSTALL\\TENDRAK.LOG");
        WriteResponse(":SERVICE\r\n:LOGFILE "s + c.path + "\r\n:NAME \"Package\"\r\n",
                      "D:\\KVT$_SEL.000");
        uint16_t rc = ReadResponseFile();
        if (c.refused == nullptr) {
            EXPECT_EQ(rc, 0);
            EXPECT_TRUE(CapturedReports().empty());
            EXPECT_STREQ(serviceState.logPath, c.path);
            continue;
        }
        EXPECT_EQ(rc, 1);
        ASSERT_EQ(CapturedReports().size(), 1u);
        EXPECT_EQ(CapturedReports()[0].textId, MSG_RESPONSE_NOT_A_LOG);
        EXPECT_EQ(CapturedReports()[0].text, c.refused);
        EXPECT_EQ(CapturedReports()[0].code, 1);
        EXPECT_EQ(CapturedReports()[0].flags, ERR_FATAL | ERR_ALLOW_EXIT);
        EXPECT_STREQ(serviceState.logPath, "C:\\QRX\\INSTALL\\TENDRAK.LOG");
        // The reading stopped there: the name line after it took no effect.
        EXPECT_STREQ(serviceState.packageLabel.name, "Restavo Service");
    }
    // Reads the program back in binary and compares every byte, to show that the refusal came
    // before anything was appended.
    std::ifstream in(machine.HostPath("C:\\CALENDAR\\CALENDAR.EXE"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), program);
}

// Lines before the error keep their effect, so the name is "first" and isn't rolled back. The
// single report shows that the second bad line was never reached.
TEST_F(ResponseTest, ReadingStopsAtTheFirstError) {
    WriteResponse(":NAME first\n:BAD\n:NAME second\n:ALSO_BAD\n");
    EXPECT_EQ(ReadResponseFile(), 1);
    ASSERT_EQ(CapturedReports().size(), 1u);
    EXPECT_STREQ(serviceState.packageLabel.name, "first");
}

TEST_F(ResponseTest, BlocksAreSkippedUnread) {
    // The package name serves as the probe: "inside" would mean a line of the block was obeyed,
    // "after" that reading resumed past its end, and the default name that no NAME line took
    // effect.
    struct Case {
        std::string content;
        std::string name; // what the file leaves as the package name
    } cases[] = {
        // Keywords and errors inside a block take no effect.
        {":DIRLIST\n:NAME inside\n:BOGUS words\n:ENDDIRLIST\n:NAME after\n", "after"},
        // A commented end does not end the block; blanks before the asterisk
        // do not matter.
        {":DIRLIST\n*:ENDDIRLIST\n  * :ENDDIRLIST\n:NAME inside\n:enddirlist\n:NAME after\n",
         "after"},
        // An unterminated block swallows the rest without an error.
        {":NAME before\n:DIRLIST\n:NAME inside\n:BOGUS\n", "before"},
        // The end keyword with more on its line still ends the block.
        {":DIRLIST a b\n:ENDDIRLIST trailing\n:NAME after\n", "after"},
        // Over-long lines inside a block are only counted.
        {":DIRLIST\n" + std::string(6000, 'd') + "\n:ENDDIRLIST\n:NAME after\n", "after"},
        // The tool's own product line may be long; it still opens the block.
        {":DIRLIST" + std::string(6000, ' ') + "C:\\X\n:NAME inside\n:ENDDIRLIST\n",
         "Restavo Service"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content.substr(0, 60));
        EXPECT_EQ(ReadFresh(c.content), 0);
        EXPECT_TRUE(CapturedReports().empty());
        EXPECT_STREQ(serviceState.packageLabel.name, c.name.c_str());
    }
}

// The result is the platform's own code, not the 1 that goes with a reported line, so a caller can
// tell that nothing has been reported yet.
TEST_F(ResponseTest, MissingFileAnswersThePlatformErrorWithoutAReport) {
    Load();
    std::strcpy(serviceState.responsePath, "C:\\NONE.RSP");
    EXPECT_EQ(ReadResponseFile(), qrx::RC_FILE_NOT_FOUND);
    EXPECT_TRUE(CapturedReports().empty());
}

TEST_F(ResponseTest, MemoryInputReadsLikeAFile) {
    Load();
    // No file is made at this path; it only supplies the name that the report quotes.
    std::strcpy(serviceState.responsePath, "C:\\MEMORY.RSP");
    const char text[] = ":NAME memory\r\n:FLAGS bad\r\n";
    ResponseInput input;
    // The size leaves out the literal's terminating null: 26 characters of text from an array of
    // 27.
    OpenResponseMemory(&input, text, sizeof text - 1);
    EXPECT_EQ(ReadResponseInput(&input), 1);
    ASSERT_EQ(CapturedReports().size(), 1u);
    EXPECT_EQ(CapturedReports()[0].text,
              "Invalid flag bad on line 2 of response file C:\\MEMORY.RSP.");
    EXPECT_STREQ(serviceState.packageLabel.name, "memory");
}

} // namespace
