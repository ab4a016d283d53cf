// A read error ends the response file as an error: the line it cut short is
// never acted on. The reader is made to fail at a 512-byte buffer edge.
#include "platform/kernel/Files.h"
#include "response/ResponseLine.h"
#include "tests/response/ResponseTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The platform's reads until `failingRead` (counted from 1), which answers
// RC_NOT_READY (a host I/O error) and nothing read.
int failingRead = 0;
// The count runs on over every call of FailingReader, so a test sets it back to 0 just before it
// starts to read.
int readsDone = 0;

qrx::Result FailingReader(qrx::FileHandle file, void* buffer, uint32_t count, uint32_t* done) {
    // Only the read whose number matches fails; with failingRead at 2, reads 1 and 3 both reach
    // the file.
    if (++readsDone == failingRead) {
        *done = 0;
        return qrx::RC_NOT_READY;
    }
    return qrx::ReadFile(file, buffer, count, done);
}

// Comment lines that fill the file up to `offset`.
std::string PadTo(size_t offset, const std::string& before) {
    std::string text = before;
    // A filler line has 40 bytes, so stopping at 42 leaves at least the 2 bytes that the last line
    // needs for its star and line end. For offset 510 from nothing, twelve fillers make 480 and
    // the last line has 30. The text in before must end at least 2 bytes short of offset, as the
    // subtraction below is unsigned.
    while (text.size() + 42 <= offset)
        text += "* " + std::string(37, '.') + "\n";
    text += "*" + std::string(offset - text.size() - 2, ' ') + "\n";
    return text;
}

class ResponseReadError : public ResponseTest {
  protected:
    // Reads `content` as the response file with read number `failAt` failing.
    uint16_t ReadFailingAt(const std::string& content, int failAt) {
        // The reset comes before WriteResponse, which stores the path to be opened in
        // serviceState.
        ResetServiceState();
        CapturedReports().clear();
        WriteResponse(content);
        qrx::FileHandle file = qrx::NO_HANDLE;
        uint16_t action = 0;
        EXPECT_EQ(qrx::OpenFile(serviceState.responsePath, &file, &action, 0, 0,
                                qrx::OPEN_IF_EXISTS | qrx::OPEN_FAIL_IF_NEW,
                                qrx::ACCESS_READ | qrx::SHARE_DENY_WRITE),
                  0);
        ResponseInput input;
        OpenResponseInput(&input, file);
        // Set after OpenResponseInput, so that the call cannot put another reader in its place.
        input.read = FailingReader;
        failingRead = failAt;
        readsDone = 0;
        uint16_t rc = ReadResponseInput(&input);
        (void)qrx::CloseFile(file);
        return rc;
    }
};

} // namespace

// The log line has 29 bytes. Begun at 500 it meets the edge after 12, and the first buffer ends in
// ":LOGFILE C:\", which could pass for a complete line; begun at 483 it ends exactly at 512 and
// takes effect. With failAt 9 the 541 bytes run out long before the ninth read.
TEST_F(ResponseReadError, ALineCutAtTheBufferEdgeIsNeverActedOn) {
    const std::string logLine = ":LOGFILE C:\\LOGS\\TENDRAK.LOG\n";
    struct Case {
        const char* what;
        std::string content;
        int failAt;
        uint16_t result;
        const char* name;    // the package name left
        const char* logPath; // the log path left
    } cases[] = {
        {"the log path cut at 512", PadTo(500, ":NAME first\n") + logLine + ":NAME later\n", 2,
         qrx::RC_NOT_READY, "first", ""},
        {"a line ending at 512 is whole", PadTo(512 - logLine.size(), ":NAME first\n") + logLine, 2,
         qrx::RC_NOT_READY, "first", "C:\\LOGS\\TENDRAK.LOG"},
        {"the first read", ":NAME first\n" + logLine, 1, qrx::RC_NOT_READY, "Restavo Service", ""},
        {"inside a block",
         PadTo(300, ":NAME first\n:DIRLIST x\n") + std::string(400, 'd') +
             "\n:ENDDIRLIST\n:NAME after\n",
         2, qrx::RC_NOT_READY, "first", ""},
        {"no failure before the end", PadTo(500, ":NAME first\n") + logLine + ":NAME later\n", 9, 0,
         "later", "C:\\LOGS\\TENDRAK.LOG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ReadFailingAt(c.content, c.failAt), c.result);
        // The error comes back as the result alone, with no fatal report on the way.
        EXPECT_TRUE(CapturedReports().empty());
        EXPECT_STREQ(serviceState.packageLabel.name, c.name);
        EXPECT_STREQ(serviceState.logPath, c.logPath);
    }
}

TEST_F(ResponseReadError, TheLineReaderAnswersTheErrorFromThenOn) {
    WriteResponse(PadTo(510, "") + ":LOGFILE C:\\X.LOG\n");
    qrx::FileHandle file = qrx::NO_HANDLE;
    uint16_t action = 0;
    ASSERT_EQ(qrx::OpenFile(serviceState.responsePath, &file, &action, 0, 0,
                            qrx::OPEN_IF_EXISTS | qrx::OPEN_FAIL_IF_NEW,
                            qrx::ACCESS_READ | qrx::SHARE_DENY_WRITE),
              0);
    ResponseInput input;
    OpenResponseInput(&input, file);
    input.read = FailingReader;
    failingRead = 2;
    readsDone = 0;
    std::vector<char> line(RESPONSE_LINE_SIZE);
    int16_t n = 0;
    // The first buffer holds just ":L" of the last line, so the lines that come out before the
    // error are the padding.
    while ((n = ReadResponseLine(&input, line.data())) >= 0)
        EXPECT_EQ(line[0], '*');
    EXPECT_EQ(n, RESPONSE_READ_ERROR);
    EXPECT_STREQ(line.data(), "");
    EXPECT_EQ(input.error, qrx::RC_NOT_READY);
    // Only read 2 fails and a third would reach the file, so this answer shows that the error is
    // kept and not met anew.
    EXPECT_EQ(ReadResponseLine(&input, line.data()), RESPONSE_READ_ERROR);
    (void)qrx::CloseFile(file);
}
