#include "log/Log.h"

#include "base/ServiceState.h"
#include "log/LogFormat.h"
#include "platform/kernel/FileInfo.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Programs.h"
#include "platform/kernel/Semaphore.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint16_t SEPARATOR_WIDTH = 78;

struct LogState {
    qrx::FileHandle logHandle = qrx::NO_HANDLE;
    qrx::RamSemaphore logLock;
    uint32_t runStart = 0;
    uint32_t resumePosition = 0; // 0 until the first opening
    char lineBuffer[LOG_LINE_SIZE];
    // Handles 1 and 2 as they were before they were pointed at the log.
    qrx::FileHandle keptOutput = qrx::NO_HANDLE;
    qrx::FileHandle keptError = qrx::NO_HANDLE;
};

LogState logState;
std::atomic<LogStatusHook> statusHook{nullptr};

// Fills the line buffer with the line's text, leaving room for CR LF and
// the zero, so that an over-long text is cut rather than written past it.
void BuildLine(int16_t id, const MessageArgument* arguments, uint16_t argumentCount) {
    constexpr uint16_t room = LOG_LINE_SIZE - 2;
    char* line = logState.lineBuffer;
    line[0] = '\0';
    if (id == LOG_RAW) {
        const char* text = arguments ? arguments[0].text : nullptr;
        if (text) {
            size_t length = strnlen(text, room - 1);
            std::memcpy(line, text, length);
            line[length] = '\0';
        }
    } else {
        LoadMessage(static_cast<uint16_t>(id), room, line, arguments, argumentCount);
    }
    TrimTrailingSpace(line);
}

} // namespace

uint16_t OpenLog() {
    if (logState.logHandle != qrx::NO_HANDLE)
        return 0;
    const char* path = serviceState.logPath;
    qrx::SetFileAttributes(path, qrx::ATTR_NORMAL); // fails harmlessly for a new file
    qrx::FileHandle handle = qrx::NO_HANDLE;
    uint16_t action = 0;
    uint16_t rc = qrx::OpenFile(path, &handle, &action, 0, qrx::ATTR_NORMAL,
                                qrx::OPEN_IF_EXISTS | qrx::OPEN_CREATE_IF_NEW,
                                qrx::ACCESS_WRITE | qrx::SHARE_DENY_WRITE);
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
        qrx::CloseFile(handle);
        return rc;
    }
    logState.runStart = position;
    logState.logHandle = handle;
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
    qrx::DuplicateHandle(logState.keptOutput, &output);
    qrx::DuplicateHandle(logState.keptError, &error);
    qrx::CloseFile(logState.keptOutput);
    qrx::CloseFile(logState.keptError);
    logState.keptOutput = logState.keptError = qrx::NO_HANDLE;
}

void CloseLog() {
    GiveBackStandardHandles();
    if (logState.logHandle != qrx::NO_HANDLE) {
        uint32_t position = 0;
        if (qrx::MoveFilePointer(logState.logHandle, 0, qrx::FROM_CURRENT, &position) == 0)
            logState.resumePosition = position;
        qrx::CloseFile(logState.logHandle);
        logState.logHandle = qrx::NO_HANDLE;
    }
    qrx::SetFileAttributes(serviceState.logPath, qrx::ATTR_READONLY);
}

uint16_t WriteLogLine(int16_t id, const MessageArgument* arguments, uint16_t argumentCount,
                      uint32_t window) {
    if (logState.logHandle == qrx::NO_HANDLE)
        return 1;
    qrx::RequestSemaphore(&logState.logLock);
    BuildLine(id, arguments, argumentCount);
    char* line = logState.lineBuffer;
    // The hook feeds another thread's dialog; it gets its own copy and runs
    // after the lock is released, so that thread can write a line meanwhile.
    LogStatusHook hook = window != 0 ? statusHook.load() : nullptr;
    char shown[LOG_LINE_SIZE];
    if (hook)
        std::memcpy(shown, line, std::strlen(line) + 1);
    size_t length = std::strlen(line);
    line[length++] = '\r';
    line[length++] = '\n';
    line[length] = '\0';
    uint32_t done = 0;
    uint16_t rc = qrx::WriteFile(logState.logHandle, line, static_cast<uint32_t>(length), &done);
    if (rc == 0 && done < length)
        rc = qrx::RC_DISK_FULL;
    qrx::ClearSemaphore(&logState.logLock);
    if (hook)
        hook(window, shown);
    return rc;
}

uint16_t WriteLogText(const char* text, uint32_t window) {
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
        WriteLogText(separator);
    }
    char date[LOG_DATE_TIME_SIZE];
    char time[LOG_DATE_TIME_SIZE];
    FormatDate(date);
    FormatTime(time);
    MessageArgument arguments[] = {date, time};
    WriteLogLine(static_cast<int16_t>(id), arguments, 2, 0);
}

void SetLogStatusHook(LogStatusHook hook) {
    statusHook.store(hook);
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
        qrx::CloseFile(logState.logHandle);
    logState.logHandle = qrx::NO_HANDLE;
    logState.runStart = 0;
    logState.resumePosition = 0;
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
            qrx::CloseFile(output);
            return false;
        }
        // Private: the programs started while the log is the standard
        // output must not inherit the tool's own output too.
        qrx::SetHandleInherit(output, false);
        qrx::SetHandleInherit(error, false);
        logState.keptOutput = output;
        logState.keptError = error;
    }
    qrx::FileHandle output = qrx::STDOUT_HANDLE;
    qrx::FileHandle error = qrx::STDERR_HANDLE;
    return qrx::DuplicateHandle(logState.logHandle, &output) == 0 &&
           qrx::DuplicateHandle(logState.logHandle, &error) == 0;
}
