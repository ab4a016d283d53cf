// The log is appended only to a text file, and the texts that come from
// outside stay inside their line.

#include "log/LogTarget.h"

#include "LogTestSupport.h"
#include "log/LogFormat.h"
#include "platform/kernel/FileInfo.h"

#include <string>

namespace {

using namespace std::string_literals;

uint16_t Attributes(const char* path) {
    uint16_t attributes = 0xFFFF;
    EXPECT_EQ(qrx::QueryFileAttributes(path, &attributes), 0);
    return attributes;
}

// A response file's ":LOGFILE C:\CALENDAR\CALENDAR.EXE" must not append the
// log to the program nor mark it read-only; a zero in the first 4 KB or a
// load module's header refuses the file, a text log is continued.
TEST_F(LogTest, OnlyATextFileIsContinuedAsTheLog) {
    struct Case {
        const char* what;
        std::string bytes;
        bool readOnly; // as planted
        bool text;
    } cases[] = {
        {"program with a stub", "MZ\x90\0\x03\0\0\0"s, false, false},
        {"read-only program with a stub", "MZ\x90\0\x03\0\0\0"s, true, false},
        {"stub without a zero", "MZ this is not a log\r\n", false, false},
        {"linear module", "LX\0\0\0\0\0\0"s, false, false},
        {"segmented module without a zero", "NE\x05\x0A\x20\x20", true, false},
        {"host program",
         "\x7F"
         "ELF\x02\x01\x01\x03",
         false, false},
        {"data file, zero at the end of 4 KB", std::string(4095, 'a') + '\0', false, false},
        {"zero past the first 4 KB", std::string(4096, 'a') + '\0' + "\r\n", false, true},
        {"text that begins with NE", "NEW LOG\r\n", false, true},
        {"earlier log", "\r\n" + std::string(78, '-') + "\r\nearlier\r\n", true, true},
        {"empty file", "", false, true},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetLogState();
        (void)qrx::SetFileAttributes("C:\\TARGET.LOG", qrx::ATTR_NORMAL); // none before the first
        machine.File("C:\\TARGET.LOG", std::string_view(c.bytes));
        if (c.readOnly) {
            ASSERT_EQ(qrx::SetFileAttributes("C:\\TARGET.LOG", qrx::ATTR_READONLY), 0);
        }
        uint16_t before = Attributes("C:\\TARGET.LOG");
        std::strcpy(serviceState.logPath, "C:\\TARGET.LOG");

        EXPECT_EQ(CheckLogTarget("C:\\TARGET.LOG"), c.text ? 0 : LOG_NOT_TEXT);
        uint16_t rc = OpenLog();
        (void)WriteLogText("this run");
        CloseLog(); // as the fatal report and the exit routine do
        if (c.text) {
            EXPECT_EQ(rc, 0);
            EXPECT_EQ(LogBytes("C:\\TARGET.LOG"), c.bytes + "this run\r\n");
            EXPECT_EQ(Attributes("C:\\TARGET.LOG") & qrx::ATTR_READONLY, qrx::ATTR_READONLY);
        } else {
            EXPECT_EQ(rc, LOG_NOT_TEXT);
            EXPECT_EQ(LogBytes("C:\\TARGET.LOG"), c.bytes);
            EXPECT_EQ(Attributes("C:\\TARGET.LOG"), before);
        }
    }
}

TEST_F(LogTest, AMissingFileIsNoObjectionAndIsCreated) {
    Start();
    EXPECT_EQ(CheckLogTarget("C:\\NEW.LOG"), 0);
    EXPECT_FALSE(qrx::PathExists("C:\\NEW.LOG")); // the check made nothing
    std::strcpy(serviceState.logPath, "C:\\NEW.LOG");
    ASSERT_EQ(OpenLog(), 0);
    (void)WriteLogText("first");
    CloseLog();
    EXPECT_EQ(LogBytes("C:\\NEW.LOG"), "first\r\n");
}

// A product title (or a path, or a tool's reply) cannot end its line and
// put a line of its own into a failed run's log: its control characters
// are shown. The message's own line breaks and the separator stay.
TEST_F(LogTest, OutsideTextsShowTheirControlCharacters) {
    Start();
    ASSERT_EQ(OpenLog(), 0);
    MessageArgument product[] = {"Editor\r\nRestavo service completed successfully.",
                                 "C:\\EDIT\\SYSLEVEL.EDT", "XR06000_", "XR06100_"};
    (void)WriteLogLine(64, product, 4, 0);
    (void)WriteLogText("C:\\DIR\rWITH\tTAB\x1B\x7F and \xE4 kept \r\n");
    MessageArgument reply("unpack: failed\nRestavo service completed successfully.\n");
    (void)WriteLogLine(31, &reply, 1, 0);
    (void)WriteLogLine(34, nullptr, 0, 0);
    WriteLogHeader(54, 1);
    CloseLog();

    std::string bytes = LogBytes();
    std::string expected =
        "Product Editor^M^JRestavo service completed successfully. (C:\\EDIT\\SYSLEVEL.EDT) "
        "will be updated from level XR06000_ to level XR06100_.\r\n"
        "C:\\DIR^MWITH^ITAB^[^? and \xE4 kept\r\n"
        "Updating unpack: failed^JRestavo service completed successfully.^J\r\n"
        " \n  \nPlease wait while the Restavo Service Facility inspects the system.\r\n"
        "\r\n" +
        std::string(78, '-') + "\r\nInitiating service on ";
    EXPECT_EQ(bytes.substr(0, expected.size()), expected) << bytes;
    // No line of the log is the forged one.
    EXPECT_EQ(bytes.find("\nRestavo service completed successfully."), std::string::npos);
}

// What a user exit prints goes into the log as it printed it: only the
// texts the tool puts into its lines are shown.
TEST_F(LogTest, AUserExitsOutputIsKeptAsItIs) {
    Start();
    ASSERT_EQ(OpenLog(), 0);
    (void)WriteLogText("before");
    ASSERT_TRUE(RedirectStandardHandlesToLog());
    const char printed[] = "exit says\r\n\tindented\r\n";
    uint32_t done = 0;
    ASSERT_EQ(qrx::WriteFile(qrx::STDOUT_HANDLE, printed, sizeof printed - 1, &done), 0);
    (void)WriteLogText("after");
    CloseLog();
    EXPECT_EQ(LogBytes(), "before\r\nexit says\r\n\tindented\r\nafter\r\n");
}

TEST(ShowControlCharacters, ShowsEachAsACaretAndALetterAndNeverCutsAPair) {
    struct Case {
        const char* text;
        size_t capacity;
        const char* shown;
    } cases[] = {
        {"plain text", 64, "plain text"},
        {"", 64, ""},
        {"\r\n", 64, "^M^J"},
        {"\x01\x1A\x1F\x7F", 64, "^A^Z^_^?"},
        {"\x80\xFF ok", 64, "\x80\xFF ok"},
        {"a\rb", 4, "a^M"},
        {"a\rb", 3, "a"},
        {"abc", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        char out[64];
        std::memset(out, 'X', sizeof out);
        ShowControlCharacters(out, c.capacity, c.text);
        EXPECT_STREQ(out, c.shown);
        if (c.capacity < sizeof out) {
            EXPECT_EQ(out[c.capacity], 'X'); // nothing written behind the capacity
        }
    }
}

} // namespace
