#include "log/Log.h"

#include "LogTestSupport.h"
#include "log/LogFormat.h"
#include "platform/kernel/FileInfo.h"
#include "tests/support/FileSizeLimit.h"

#include <atomic>
#include <chrono>
#include <regex>
#include <set>
#include <thread>
#include <vector>

namespace {

const std::string HYPHENS(78, '-');

// A failed query marks the test as failed but does not stop it, so the value is still returned to
// the caller's own check.
uint16_t Attributes(const char* path) {
    uint16_t attributes = 0xFFFF;
    EXPECT_EQ(qrx::QueryFileAttributes(path, &attributes), 0);
    return attributes;
}

TEST_F(LogTest, HeaderIsAnEmptyLineHyphensAndTheStartLine) {
    // The country must be set before Start, because Start loads the machine.
    machine.Toml("[country]\ndate-format = 1\ndate-separator = \"/\"\ntime-separator = \":\"\n");
    Start("earlier run\r\n");
    ASSERT_EQ(OpenLog(), 0);
    // Message 54 is the start line with its date and time. The second argument asks for the empty
    // line and the row of hyphens before it.
    WriteLogHeader(54, 1);
    CloseLog();

    std::string bytes = LogBytes();
    std::smatch match;
    ASSERT_TRUE(
        std::regex_match(bytes, match,
                         std::regex("earlier run\r\n\r\n(-+)\r\nInitiating service on "
                                    R"(([1-9]\d?)/([1-9]\d?)/(\d{4}) at (\d{1,2}):(\d\d):(\d\d)\.)"
                                    "\r\n")))
        << bytes;
    // The pattern accepts a row of any length, so the exact 78 hyphens are checked here.
    EXPECT_EQ(match[1].str(), HYPHENS);
    EXPECT_LE(std::stoi(match[2].str()), 31); // day first
    EXPECT_LE(std::stoi(match[3].str()), 12);
    // Group 5 is the hour; the groups before it are the hyphens, day, month and year.
    EXPECT_LE(std::stoi(match[5].str()), 23);
}

TEST_F(LogTest, HeaderWithoutSeparatorIsTheStartLineAlone) {
    Start();
    ASSERT_EQ(OpenLog(), 0);
    WriteLogHeader(54, 0);
    CloseLog();
    EXPECT_TRUE(
        std::regex_match(LogBytes(), std::regex("Initiating service on \\S+ at \\S+\\.\r\n")))
        << LogBytes();
}

TEST_F(LogTest, LinesLoseTrailingSpaceAndGetOneLineEnd) {
    Start();
    ASSERT_EQ(OpenLog(), 0);
    // The blanks, the tab and both line ends at the end go away, and one line end is added.
    EXPECT_EQ(WriteLogText("raw text \t \r\n\r\n"), 0);
    MessageArgument path("C:\\KVT$_SEL.000");
    EXPECT_EQ(WriteLogLine(63, &path, 1, 0), 0);
    // Trimming works at the end of the text alone, so the blanks and bare line feeds at the start
    // of message 34 reach the file unchanged.
    EXPECT_EQ(WriteLogLine(34, nullptr, 0, 0), 0); // its text begins with blanks and breaks
    // An empty text is still a line: it adds a bare line end.
    EXPECT_EQ(WriteLogText(""), 0);
    CloseLog();
    EXPECT_EQ(LogBytes(), "raw text\r\n"
                          "Writing selections to response file C:\\KVT$_SEL.000.\r\n"
                          " \n  \nPlease wait while the Restavo Service Facility inspects the "
                          "system.\r\n"
                          "\r\n");
}

TEST_F(LogTest, OverLongRawTextIsCutToFitWithItsLineEnd) {
    Start();
    ASSERT_EQ(OpenLog(), 0);
    std::string text(5000, 'x');
    EXPECT_EQ(WriteLogText(text.c_str()), 0);
    EXPECT_EQ(WriteLogText("next"), 0);
    CloseLog();
    // The text keeps LOG_LINE_SIZE - 3 bytes, so with its two-byte line end the line comes to one
    // byte less than LOG_LINE_SIZE. The following line starts cleanly after it.
    EXPECT_EQ(LogBytes(), std::string(LOG_LINE_SIZE - 3, 'x') + "\r\nnext\r\n");
}

// A full disk: a line that fits only in part, or not at all, answers 112
// (disk full) and keeps what was stored; the log stays usable, and once there
// is room the next line follows at the current position.
TEST_F(LogTest, ShortWriteAnswersDiskFull) {
    // The limit is the largest size the file may reach. With 20, ten bytes are already there and
    // ten of the new line fit, "a line tha"; with 10, none fit.
    struct Case {
        const char* log;
        size_t limit;
        const char* stored;
    } cases[] = {
        {"C:\\PART.LOG", 20, "0123456789a line tha"},
        {"C:\\NONE.LOG", 10, "0123456789"},
    };
    // Both logs must exist before Start loads the machine.
    for (const Case& c : cases)
        machine.File(c.log, "0123456789");
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log);
        // Without the reset the second log would be opened with the position remembered from the
        // first.
        ResetLogState();
        std::strcpy(serviceState.logPath, c.log);
        ASSERT_EQ(OpenLog(), 0);
        uint16_t rc = 0;
        {
            // The limit lasts until the end of this block, so the later write finds room again.
            FileSizeLimit limit(c.limit);
            rc = WriteLogText("a line that does not fit");
        }
        EXPECT_EQ(rc, qrx::RC_DISK_FULL);
        EXPECT_EQ(LogBytes(c.log), c.stored);
        EXPECT_EQ(WriteLogText("fits again"), 0);
        CloseLog();
        // The stored part of the broken line is not taken back, so the next line joins it
        // directly: "a line thafits again".
        EXPECT_EQ(LogBytes(c.log), std::string(c.stored) + "fits again\r\n");
    }
}

TEST_F(LogTest, LinesWhileClosedAreDroppedAndAnswerOne) {
    Start("kept\r\n");
    // Answer 1 means the line was dropped because the log is closed; raw text and message lines
    // behave alike, before the first open and after a close.
    EXPECT_EQ(WriteLogText("before opening"), 1);
    EXPECT_EQ(WriteLogLine(68, nullptr, 0, 0), 1);
    EXPECT_EQ(LogBytes(), "kept\r\n");
    ASSERT_EQ(OpenLog(), 0);
    CloseLog();
    EXPECT_EQ(WriteLogText("after closing"), 1);
    EXPECT_EQ(LogBytes(), "kept\r\n");
}

TEST_F(LogTest, ClosedLogIsReadOnlyAndOpensAgain) {
    Start("old\r\n");
    ASSERT_EQ(OpenLog(), 0);
    (void)WriteLogText("one");
    CloseLog();
    EXPECT_FALSE(LogIsOpen());
    EXPECT_EQ(Attributes("C:\\TENDRAK.LOG") & qrx::ATTR_READONLY, qrx::ATTR_READONLY);

    ASSERT_EQ(OpenLog(), 0);
    EXPECT_EQ(Attributes("C:\\TENDRAK.LOG") & qrx::ATTR_READONLY, 0);
    (void)WriteLogText("two");
    CloseLog();
    EXPECT_EQ(LogBytes(), "old\r\none\r\ntwo\r\n");
}

TEST_F(LogTest, NewLogIsCreated) {
    Start();
    ASSERT_EQ(OpenLog(), 0);
    EXPECT_EQ(LogRunStart(), 0u);
    (void)WriteLogText("first");
    CloseLog();
    EXPECT_EQ(LogBytes(), "first\r\n");
}

TEST_F(LogTest, OpenFailureAnswersThePlatformError) {
    Start(nullptr, "C:\\NO\\SUCH\\TENDRAK.LOG");
    EXPECT_EQ(OpenLog(), qrx::RC_PATH_NOT_FOUND);
    EXPECT_FALSE(LogIsOpen());
    // A failed open leaves the log closed, so later lines are dropped with answer 1 and do not
    // fail in some other way.
    EXPECT_EQ(WriteLogText("lost"), 1);
}

TEST_F(LogTest, CloseWithoutOpenIsHarmless) {
    Start("text\r\n");
    CloseLog();
    EXPECT_FALSE(LogIsOpen());
    EXPECT_EQ(LogBytes(), "text\r\n");
}

// Reopening within one run continues where writing stopped, even when the
// file has grown meanwhile, and the run's part starts there.
TEST_F(LogTest, ReopenContinuesWhereWritingStopped) {
    Start("previous\r\n");
    ASSERT_EQ(OpenLog(), 0);
    EXPECT_EQ(LogRunStart(), 10u);
    (void)WriteLogText("before tool");
    CloseLog();
    ASSERT_EQ(qrx::SetFileAttributes("C:\\TENDRAK.LOG", qrx::ATTR_NORMAL), 0);
    AppendOnHost("XXXXXXXXXXXXXXXX");

    ASSERT_EQ(OpenLog(), 0);
    EXPECT_EQ(LogRunStart(), 23u);
    (void)WriteLogText("after tool");
    CloseLog();
    EXPECT_EQ(LogBytes().substr(0, 35), "previous\r\nbefore tool\r\nafter tool\r\n");
}

TEST_F(LogTest, StatusTextGetsTheLineWithoutItsLineEnd) {
    ConnectFakePerson();
    Start();
    ASSERT_EQ(OpenLog(), 0);
    MessageArgument file("C:\\QRX\\DLL\\A.DLL");
    (void)WriteLogLine(31, &file, 1, 0x4711);
    (void)WriteLogText("no window  ");
    (void)WriteLogText("raw for window  \r\n", 0x4711);
    CloseLog();
    std::vector<PersonEvent> seen = PersonEventsOf(PersonEvent::Text);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].window, 0x4711u);
    EXPECT_EQ(seen[0].text, "Updating C:\\QRX\\DLL\\A.DLL");
    EXPECT_EQ(seen[1].window, 0x4711u);
    EXPECT_EQ(seen[1].text, "raw for window");
}

// The status text goes to another thread, which may be writing a line of
// its own meanwhile: that writer must not wait for the status text to be
// taken.
TEST_F(LogTest, StatusTextGoesWithoutTheLogsLock) {
    static std::atomic<bool> otherWriterFinished;
    static std::thread otherWriter;
    otherWriterFinished = false;
    static constexpr PersonPort waitsForTheOtherWriter = {.postStatusText = [](uint32_t,
                                                                               const char*) {
        otherWriter = std::thread([] { otherWriterFinished = WriteLogText("other thread") == 0; });
        for (int i = 0; i < 500 && !otherWriterFinished; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }};
    ConnectPersonPort(&waitsForTheOtherWriter);
    Start();
    ASSERT_EQ(OpenLog(), 0);
    (void)WriteLogText("shown in a dialog", 0x4711);
    EXPECT_TRUE(otherWriterFinished) << "the other writer waited for the status text";
    otherWriter.join();
    ConnectPersonPort(nullptr);
    CloseLog();
    EXPECT_EQ(LogBytes(), "shown in a dialog\r\nother thread\r\n");
}

// Each line is one uninterrupted write while the other thread writes too.
TEST_F(LogTest, TwoWritersNeverInterleaveWithinALine) {
    Start();
    ASSERT_EQ(OpenLog(), 0);
    const std::string a(700, 'a');
    const std::string b(300, 'b');
    constexpr int lines = 400;
    auto writer = [](const std::string* text) {
        for (int i = 0; i < lines; ++i)
            (void)WriteLogText(text->c_str());
    };
    std::thread first(writer, &a);
    std::thread second(writer, &b);
    first.join();
    second.join();
    CloseLog();

    std::string bytes = LogBytes();
    int countA = 0;
    int countB = 0;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find("\r\n", start);
        ASSERT_NE(end, std::string::npos);
        std::string line = bytes.substr(start, end - start);
        if (line == a)
            ++countA;
        else if (line == b)
            ++countB;
        else
            FAIL() << "mixed line at " << start;
        start = end + 2;
    }
    EXPECT_EQ(countA, lines);
    EXPECT_EQ(countB, lines);
}

} // namespace
