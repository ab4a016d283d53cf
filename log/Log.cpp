#include "log/Log.h"

#include "base/PersonPort.h"
#include "base/ServiceState.h"
#include "log/LogFormat.h"
#include "log/LogTarget.h"
#include "platform/kernel/FileInfo.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Programs.h"
#include "platform/kernel/Semaphore.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr uint16_t SEPARATOR_WIDTH = 78;
constexpr uint16_t LINE_ROOM = LOG_LINE_SIZE - 2; // the CR LF always fits

// The most arguments a message takes.
constexpr uint16_t MESSAGE_ARGUMENTS = 9;

struct LogState {
    qrx::FileHandle logHandle = qrx::NO_HANDLE;
    qrx::RamSemaphore logLock;
    uint32_t runStart = 0;
    uint32_t resumePosition = 0; // 0 until the first opening
    char lineBuffer[LOG_LINE_SIZE];
    // The outside texts of the line being built, their control characters
    // shown (under the lock, like the line buffer).
    char shownText[MESSAGE_ARGUMENTS][LOG_LINE_SIZE];
    // Whether this process has opened the log: only then is the file its
    // log, and only then does closing mark it read-only.
    bool everOpened = false;
    // Handles 1 and 2 as they were before they were pointed at the log.
    qrx::FileHandle keptOutput = qrx::NO_HANDLE;
    qrx::FileHandle keptError = qrx::NO_HANDLE;
};

LogState logState;

// Whose text a line is: the log's own literal (its separator), or one a
// caller passes, whose texts come from outside and have their control
// characters shown.
enum class LineText { Own, Passed };

// Copies `text` into the line buffer, cut to leave room for CR LF.
void CopyCut(const char* text) {
    char* line = logState.lineBuffer;
    size_t length = text ? strnlen(text, LINE_ROOM - 1) : 0;
    if (length > 0)
        std::memcpy(line, text, length);
    line[length] = '\0';
}

// Fills the line buffer with the line's text, leaving room for CR LF and
// the zero, so that an over-long text is cut rather than written past it.
// Texts from outside (a raw text, a message's text arguments) have their
// control characters shown; a message's own line breaks stay.
void BuildLine(int16_t id, const MessageArgument* arguments, uint16_t argumentCount,
               LineText kind) {
    char* line = logState.lineBuffer;
    line[0] = '\0';
    if (id == LOG_RAW) {
        CopyCut(arguments ? arguments[0].text : nullptr);
        TrimTrailingSpace(line);
        if (kind == LineText::Passed) {
            std::memcpy(logState.shownText[0], line, std::strlen(line) + 1);
            ShowControlCharacters(line, LINE_ROOM, logState.shownText[0]);
        }
        return;
    }
    MessageArgument shown[MESSAGE_ARGUMENTS] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    uint16_t count = argumentCount < MESSAGE_ARGUMENTS ? argumentCount : MESSAGE_ARGUMENTS;
    for (uint16_t i = 0; i < count; ++i) {
        shown[i] = arguments[i];
        if (arguments[i].text) {
            ShowControlCharacters(logState.shownText[i], LINE_ROOM, arguments[i].text);
            shown[i].text = logState.shownText[i];
        }
    }
    LoadMessage(static_cast<uint16_t>(id), LINE_ROOM, line, count ? shown : nullptr, count);
    TrimTrailingSpace(line);
}

// Opens the log for reading and writing, so that the file written to is
// the one whose head was checked. A file that is not a text log is closed
// again with its attributes as they were.
uint16_t OpenTextLog(const char* path, qrx::FileHandle* handle) {
    uint16_t rc = CheckLogTarget(path);
    if (rc == LOG_NOT_TEXT)
        return rc; // neither written nor marked
    uint16_t attributes = qrx::ATTR_NORMAL;
    bool existed = qrx::QueryFileAttributes(path, &attributes) == 0;
    (void)qrx::SetFileAttributes(path, qrx::ATTR_NORMAL); // fails harmlessly for a new file
    uint16_t action = 0;
    rc = qrx::OpenFile(path, handle, &action, 0, qrx::ATTR_NORMAL,
                       qrx::OPEN_IF_EXISTS | qrx::OPEN_CREATE_IF_NEW,
                       qrx::ACCESS_READWRITE | qrx::SHARE_DENY_WRITE);
    if (rc != 0)
        return rc;
    rc = CheckLogHead(*handle);
    if (rc != 0) {
        (void)qrx::CloseFile(*handle);
        *handle = qrx::NO_HANDLE;
        if (existed) // as far as it goes: the caller hears why the log was refused
            (void)qrx::SetFileAttributes(path, attributes);
    }
    return rc;
}

} // namespace

qrx::Result OpenLog() {
    if (logState.logHandle != qrx::NO_HANDLE)
        return 0;
    qrx::FileHandle handle = qrx::NO_HANDLE;
    uint16_t rc = OpenTextLog(serviceState.logPath, &handle);
    if (rc != 0)
        return rc;
    uint32_t position = 0;
    if (logState.resumePosition != 0) {
        rc = qrx::MoveFilePointer(handle, static_cast<int32_t>(logState.resumePosition),
                                  qrx::FROM_BEGIN, &position);
    } else {
        rc = qrx::MoveFilePointer(handle, 0, qrx::FROM_END, &position);
        if (rc == 0)
            logState.resumePosition = position;
    }
    if (rc != 0) {
        (void)qrx::CloseFile(handle);
        return rc;
    }
    logState.runStart = position;
    logState.logHandle = handle;
    logState.everOpened = true;
    return 0;
}

// Points handles 1 and 2 back where they were, so that nothing reaches the
// log once it is closed and its read-only mark is not refused.
static void GiveBackStandardHandles() {
    if (logState.keptOutput == qrx::NO_HANDLE)
        return;
    std::fflush(stdout);
    std::fflush(stderr);
    qrx::FileHandle output = qrx::STDOUT_HANDLE;
    qrx::FileHandle error = qrx::STDERR_HANDLE;
    // Onto handles that are open, from kept ones: nothing for these to refuse.
    (void)qrx::DuplicateHandle(logState.keptOutput, &output);
    (void)qrx::DuplicateHandle(logState.keptError, &error);
    (void)qrx::CloseFile(logState.keptOutput);
    (void)qrx::CloseFile(logState.keptError);
    logState.keptOutput = logState.keptError = qrx::NO_HANDLE;
}

void CloseLog() {
    GiveBackStandardHandles();
    if (logState.logHandle != qrx::NO_HANDLE) {
        uint32_t position = 0;
        if (qrx::MoveFilePointer(logState.logHandle, 0, qrx::FROM_CURRENT, &position) == 0)
            logState.resumePosition = position;
        (void)qrx::CloseFile(logState.logHandle);
        logState.logHandle = qrx::NO_HANDLE;
    }
    // A path this process never opened as its log (one that was refused,
    // or a report before the log was opened) is not its to mark.
    // The mark is a guard against accidents, not a step of the run: a
    // refusal leaves the log as it is and tells no one.
    if (logState.everOpened)
        (void)qrx::SetFileAttributes(serviceState.logPath, qrx::ATTR_READONLY);
}

namespace {

uint16_t WriteLine(int16_t id, const MessageArgument* arguments, uint16_t argumentCount,
                   uint32_t window, LineText kind) {
    if (logState.logHandle == qrx::NO_HANDLE)
        return 1;
    (void)qrx::RequestSemaphore(&logState.logLock);
    BuildLine(id, arguments, argumentCount, kind);
    char* line = logState.lineBuffer;
    // The status text feeds another thread's dialog; it gets its own copy
    // and goes after the lock is released, so that thread can write a line
    // meanwhile.
    char shown[LOG_LINE_SIZE];
    if (window != 0)
        std::memcpy(shown, line, std::strlen(line) + 1);
    size_t length = std::strlen(line);
    line[length++] = '\r';
    line[length++] = '\n';
    line[length] = '\0';
    uint32_t done = 0;
    uint16_t rc = qrx::WriteFile(logState.logHandle, line, static_cast<uint32_t>(length), &done);
    if (rc == 0 && done < length)
        rc = qrx::RC_DISK_FULL;
    (void)qrx::ClearSemaphore(&logState.logLock);
    if (window != 0)
        PostStatusText(window, shown);
    return rc;
}

} // namespace

qrx::Result WriteLogLine(int16_t id, const MessageArgument* arguments, uint16_t argumentCount,
                         uint32_t window) {
    return WriteLine(id, arguments, argumentCount, window, LineText::Passed);
}

qrx::Result WriteLogText(const char* text, uint32_t window) {
    MessageArgument argument(text);
    return WriteLogLine(LOG_RAW, &argument, 0, window);
}

void WriteLogHeader(uint16_t id, uint16_t withSeparator) {
    if (withSeparator) {
        // The trailing CR LF is trimmed and written again; the leading one
        // stays and gives the empty line before the hyphens.
        char separator[SEPARATOR_WIDTH + 5];
        separator[0] = '\r';
        separator[1] = '\n';
        std::memset(separator + 2, '-', SEPARATOR_WIDTH);
        std::memcpy(separator + 2 + SEPARATOR_WIDTH, "\r\n", 3);
        MessageArgument text(separator);
        WriteLine(LOG_RAW, &text, 1, 0, LineText::Own);
    }
    char date[LOG_DATE_TIME_SIZE];
    char time[LOG_DATE_TIME_SIZE];
    FormatDate(date);
    FormatTime(time);
    MessageArgument arguments[] = {date, time};
    (void)WriteLogLine(static_cast<int16_t>(id), arguments, 2, 0); // a run goes on without it
}

bool LogIsOpen() {
    return logState.logHandle != qrx::NO_HANDLE;
}

qrx::FileHandle LogFileHandle() {
    return logState.logHandle;
}

uint32_t LogRunStart() {
    return logState.runStart;
}

void ResetLogState() {
    GiveBackStandardHandles();
    if (logState.logHandle != qrx::NO_HANDLE)
        (void)qrx::CloseFile(logState.logHandle);
    logState.logHandle = qrx::NO_HANDLE;
    logState.runStart = 0;
    logState.resumePosition = 0;
    logState.everOpened = false;
}

bool RedirectStandardHandlesToLog() {
    if (logState.logHandle == qrx::NO_HANDLE)
        return false;
    std::fflush(stdout);
    std::fflush(stderr);
    if (logState.keptOutput == qrx::NO_HANDLE) {
        qrx::FileHandle output = qrx::NO_HANDLE;
        qrx::FileHandle error = qrx::NO_HANDLE;
        if (qrx::DuplicateHandle(qrx::STDOUT_HANDLE, &output) != 0)
            return false;
        if (qrx::DuplicateHandle(qrx::STDERR_HANDLE, &error) != 0) {
            (void)qrx::CloseFile(output);
            return false;
        }
        // Private: the programs started while the log is the standard
        // output must not inherit the tool's own output too.
        if (qrx::SetHandleInherit(output, false) != 0 || qrx::SetHandleInherit(error, false) != 0) {
            (void)qrx::CloseFile(output);
            (void)qrx::CloseFile(error);
            return false;
        }
        logState.keptOutput = output;
        logState.keptError = error;
    }
    qrx::FileHandle output = qrx::STDOUT_HANDLE;
    qrx::FileHandle error = qrx::STDERR_HANDLE;
    return qrx::DuplicateHandle(logState.logHandle, &output) == 0 &&
           qrx::DuplicateHandle(logState.logHandle, &error) == 0;
}
