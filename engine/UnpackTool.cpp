#include "engine/UnpackTool.h"

#include "base/PersonPort.h"
#include "base/ServiceState.h"
#include "engine/MediaFacts.h"
#include "engine/UnpackReply.h"
#include "log/Log.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Programs.h"

#include <cstdio>
#include <cstring>

using namespace qrx;

namespace {

constexpr uint8_t END_OF_INPUT = 0x1A;

// What one read of the reply pipe may take: the tool answers a request and
// then waits for the next, so a read holds no more than the reply, and
// anything behind its empty line waits here for the next reply.
constexpr uint32_t REPLY_PIECE = 1024;

// How long a reply may keep the run waiting (QRX_UNPACK_TIMEOUT, seconds):
// a tool that stops answering must not hold "Updating Files" for ever.
constexpr uint32_t DEFAULT_TIMEOUT_SECONDS = 600;
constexpr uint32_t MAX_TIMEOUT_SECONDS = 24 * 60 * 60;

struct UnpackToolState {
    FileHandle requestPipe = NO_HANDLE; // write end
    FileHandle replyPipe = NO_HANDLE;   // read end
    uint32_t processId = 0;
    bool broken = false; // a protocol fault closed the pipes
    uint8_t reply[REPLY_PIECE];
    uint32_t replyLength = 0; // bytes read into `reply`
    uint32_t replyAt = 0;     // of them, handed out
    uint32_t timeoutSeconds = DEFAULT_TIMEOUT_SECONDS;
    ReplyParser parser{};
};

UnpackToolState tool;

void ClosePipes() {
    if (tool.requestPipe != NO_HANDLE)
        (void)CloseFile(tool.requestPipe);
    if (tool.replyPipe != NO_HANDLE)
        (void)CloseFile(tool.replyPipe);
    tool.requestPipe = NO_HANDLE;
    tool.replyPipe = NO_HANDLE;
}

// The process's handles 0, 1 and 2 while the tool's ends stand in their
// place: copies of those it had open, NO_HANDLE for those it had closed.
struct KeptHandles {
    FileHandle copy[3] = {NO_HANDLE, NO_HANDLE, NO_HANDLE};
};

void RestoreStandardHandles(KeptHandles* kept) {
    for (FileHandle h = 0; h < 3; ++h) {
        if (kept->copy[h] == NO_HANDLE) {
            (void)CloseFile(h);
            continue;
        }
        // A kept copy onto its own low number: nothing there to refuse.
        FileHandle to = h;
        (void)DuplicateHandle(kept->copy[h], &to);
        (void)CloseFile(kept->copy[h]);
    }
}

// The two pipes, their ends above 2, and copies of the standard handles
// the process has open. New numbers are the lowest free ones, so the pipe
// ends first fill any of 0, 1 and 2 that the process had closed; copies
// made while they hold those numbers land above 2 as well.
uint16_t CreatePipes(FileHandle ends[4], KeptHandles* kept) {
    uint16_t rc = CreatePipe(&ends[0], &ends[1], 0);
    if (rc != 0)
        return rc;
    rc = CreatePipe(&ends[2], &ends[3], 0);
    if (rc != 0) {
        (void)CloseFile(ends[0]);
        (void)CloseFile(ends[1]);
        return rc;
    }
    FileHandle low[4] = {NO_HANDLE, NO_HANDLE, NO_HANDLE, NO_HANDLE};
    bool open[3] = {true, true, true};
    for (int i = 0; i < 4; ++i) {
        if (ends[i] > STDERR_HANDLE)
            continue;
        open[ends[i]] = false;
        low[i] = ends[i];
        FileHandle copy = NO_HANDLE;
        if (rc == 0)
            rc = DuplicateHandle(ends[i], &copy);
        ends[i] = copy;
    }
    // Our copies stay ours: the tool inherits none of them.
    for (FileHandle h = 0; h < 3; ++h) {
        if (!open[h] || rc != 0)
            continue;
        rc = DuplicateHandle(h, &kept->copy[h]);
        if (rc == 0)
            rc = SetHandleInherit(kept->copy[h], false);
    }
    for (int i = 0; i < 4; ++i)
        if (low[i] != NO_HANDLE)
            (void)CloseFile(low[i]);
    if (rc != 0) {
        for (int i = 0; i < 4; ++i)
            if (ends[i] != NO_HANDLE)
                (void)CloseFile(ends[i]);
        for (FileHandle h = 0; h < 3; ++h)
            if (kept->copy[h] != NO_HANDLE)
                (void)CloseFile(kept->copy[h]);
    }
    return rc;
}

// The tool's ends go onto 0, 1 and 2; ours are kept from it. Answers the
// first refusal: a tool started without its ends on 0, 1 and 2 would never
// hear a request, and one that inherits ours would keep its own input open.
uint16_t ConnectTool(FileHandle ends[4]) {
    tool.requestPipe = ends[1];
    tool.replyPipe = ends[2];
    Result rc = SetHandleInherit(tool.requestPipe, false);
    if (rc == 0)
        rc = SetHandleInherit(tool.replyPipe, false);
    FileHandle to = STDIN_HANDLE;
    if (rc == 0)
        rc = DuplicateHandle(ends[0], &to);
    to = STDOUT_HANDLE;
    if (rc == 0)
        rc = DuplicateHandle(ends[3], &to);
    to = STDERR_HANDLE;
    if (rc == 0)
        rc = DuplicateHandle(ends[3], &to);
    (void)CloseFile(ends[0]);
    (void)CloseFile(ends[3]);
    return rc;
}

uint16_t StartProcess() {
    const char* path = serviceState.unpackToolPath;
    // The program name, a zero, the argument text, two zeros.
    char arguments[sizeof serviceState.unpackToolPath + 16];
    size_t length = std::strlen(path);
    std::memcpy(arguments, path, length + 1);
    std::memcpy(arguments + length + 1, " /stdin\0", 9);
    char failName[MAX_PATH_LENGTH];
    ResultCodes codes{};
    uint16_t rc =
        ExecuteProgram(failName, sizeof failName, EXEC_ASYNC, arguments, nullptr, &codes, path);
    tool.processId = rc == 0 ? codes.processId : 0;
    return rc;
}

// Copies `text`, cut to fit `capacity` bytes with its zero.
void CopyCut(char* out, size_t capacity, const char* text) {
    size_t length = std::strlen(text);
    if (length >= capacity)
        length = capacity - 1;
    std::memcpy(out, text, length);
    out[length] = 0;
}

// Reports a fault of the tool's protocol as fatal, closes the pipes so that
// nothing more is said out of step, and answers `code`.
uint16_t FaultWithText(uint16_t code, const char* text, char* reply) {
    if (reply)
        CopyCut(reply, UNPACK_REPLY_SIZE, text);
    ClosePipes();
    tool.broken = true;
    MessageArgument argument(text);
    ReportError(code, 0, 0, &argument, 1, ERR_FATAL | ERR_ALLOW_EXIT, serviceState.frameWindow);
    return code;
}

uint16_t ProtocolFault(uint16_t code, const char* format, const char* mediaPath, char* reply) {
    char text[2 * UNPACK_REPLY_SIZE];
    std::snprintf(text, sizeof text, format, mediaPath, static_cast<unsigned>(code));
    return FaultWithText(code, text, reply);
}

// QRX_UNPACK_TIMEOUT in whole seconds, 1 to a day; anything else keeps
// the default.
uint32_t TimeoutSeconds() {
    const char* value = nullptr;
    if (ScanEnvironment("QRX_UNPACK_TIMEOUT", &value) != 0 || value == nullptr || *value == 0)
        return DEFAULT_TIMEOUT_SECONDS;
    uint32_t seconds = 0;
    for (const char* p = value; *p; ++p) {
        if (*p < '0' || *p > '9' || seconds > MAX_TIMEOUT_SECONDS)
            return DEFAULT_TIMEOUT_SECONDS;
        seconds = seconds * 10 + static_cast<uint32_t>(*p - '0');
    }
    return seconds >= 1 && seconds <= MAX_TIMEOUT_SECONDS ? seconds : DEFAULT_TIMEOUT_SECONDS;
}

// A tool that has not answered in time is ended at once: it may be past
// hearing a request to end, and the exit routine waits for it.
uint16_t ToolHung(const char* mediaPath, char* reply) {
    // A tool that has ended already is as good: neither answer changes what follows.
    if (tool.processId != 0) {
        (void)KillProcessAtOnce(tool.processId);
        ResultCodes codes{};
        uint32_t ended = 0;
        (void)WaitForChild(WAIT_BLOCK, &codes, &ended, tool.processId);
        tool.processId = 0;
    }
    char text[3 * UNPACK_REPLY_SIZE];
    std::snprintf(text, sizeof text,
                  "The unpack tool %s did not answer within %u seconds for %s; it was ended.",
                  serviceState.unpackToolPath, static_cast<unsigned>(tool.timeoutSeconds),
                  mediaPath);
    return FaultWithText(RC_SEM_TIMEOUT, text, reply);
}

uint16_t SendRequest(const char* mediaPath, const char* directory) {
    size_t mediaLength = std::strlen(mediaPath), directoryLength = std::strlen(directory);
    char line[2 * MAX_PATH_LENGTH + 3];
    if (mediaLength + directoryLength + 3 > sizeof line)
        return RC_BUFFER_OVERFLOW;
    std::memcpy(line, mediaPath, mediaLength);
    line[mediaLength] = ' ';
    std::memcpy(line + mediaLength + 1, directory, directoryLength);
    std::memcpy(line + mediaLength + 1 + directoryLength, "\r\n", 2);
    uint32_t length = static_cast<uint32_t>(mediaLength + directoryLength + 3), done = 0;
    return WriteFile(tool.requestPipe, line, length, &done);
}

// The next byte of the reply pipe into `byte`; `done` 0 at its end. A
// tool that sends nothing for the time limit answers 121.
uint16_t NextReplyByte(uint8_t* byte, uint32_t* done) {
    if (tool.replyAt == tool.replyLength) {
        tool.replyAt = tool.replyLength = 0;
        uint16_t rc = WaitForPipeInput(tool.replyPipe, tool.timeoutSeconds * 1000u);
        if (rc != 0) {
            *done = 0;
            return rc;
        }
        rc = ReadFile(tool.replyPipe, tool.reply, REPLY_PIECE, &tool.replyLength);
        if (rc != 0 || tool.replyLength == 0) {
            tool.replyLength = 0;
            *done = 0;
            return rc;
        }
    }
    *byte = tool.reply[tool.replyAt++];
    *done = 1;
    return 0;
}

} // namespace

qrx::Result StartUnpackTool() {
    if (tool.processId != 0 || tool.requestPipe != NO_HANDLE)
        StopUnpackTool(); // one tool at a time
    tool = UnpackToolState{};
    tool.timeoutSeconds = TimeoutSeconds();
    std::fflush(nullptr); // nothing buffered may reach the tool's pipe
    FileHandle ends[4];
    KeptHandles kept;
    uint16_t rc = CreatePipes(ends, &kept);
    if (rc != 0)
        return rc;
    rc = ConnectTool(ends);
    if (rc != 0) {
        RestoreStandardHandles(&kept);
        ClosePipes();
        return rc;
    }
    // The tool inherits no handle of the log.
    bool logWasOpen = LogIsOpen();
    CloseLog();
    rc = StartProcess();
    // A log that does not open again drops the later lines, as a closed
    // log does; the service itself goes on without it.
    if (logWasOpen)
        (void)OpenLog();
    RestoreStandardHandles(&kept);
    if (rc != 0)
        ClosePipes();
    return rc;
}

qrx::Result UnpackFile(const char* mediaPath, const char* directory, char* reply) {
    if (reply)
        reply[0] = 0;
    if (tool.requestPipe == NO_HANDLE)
        return ProtocolFault(RC_BROKEN_PIPE,
                             tool.broken ? "The unpack tool failed earlier; %s was not expanded."
                                         : "The unpack tool is not running; %s was not expanded.",
                             mediaPath, reply);
    uint16_t rc = SendRequest(mediaPath, directory);
    if (rc != 0)
        return ProtocolFault(rc, "The unpack tool could not be sent %s (error %u).", mediaPath,
                             reply);
    StartReply(&tool.parser);
    for (;;) {
        uint8_t byte = 0;
        uint32_t done = 0;
        rc = NextReplyByte(&byte, &done);
        if (rc == RC_SEM_TIMEOUT)
            return ToolHung(mediaPath, reply);
        if (rc != 0)
            return ProtocolFault(rc, "The unpack tool's reply for %s could not be read (error %u).",
                                 mediaPath, reply);
        if (done == 0)
            return ProtocolFault(RC_BROKEN_PIPE,
                                 "The unpack tool ended before it finished its reply for %s.",
                                 mediaPath, reply);
        uint16_t step = FeedReply(&tool.parser, byte);
        if (step == REPLY_TOO_LONG)
            return ProtocolFault(RC_BUFFER_OVERFLOW,
                                 "The unpack tool replied for %s with a line too long to hold.",
                                 mediaPath, reply);
        if (step == REPLY_ENDED) {
            if (reply)
                std::memcpy(reply, tool.parser.message, std::strlen(tool.parser.message) + 1);
            return tool.parser.result;
        }
    }
}

void StopUnpackTool() {
    if (tool.requestPipe != NO_HANDLE) {
        uint32_t done = 0;
        // Closed before the wait: a tool that reads to the end of its input
        // ends too, whether or not it got the end mark.
        (void)WriteFile(tool.requestPipe, &END_OF_INPUT, 1, &done);
        (void)CloseFile(tool.requestPipe);
        tool.requestPipe = NO_HANDLE;
    }
    if (tool.processId != 0) {
        ResultCodes codes{};
        uint32_t ended = 0;
        (void)WaitForChild(WAIT_BLOCK, &codes, &ended, tool.processId); // how it ended is not asked
    }
    ClosePipes();
    tool = UnpackToolState{};
}

uint32_t UnpackToolProcess() {
    return tool.processId;
}

void PackedStoredName(const char* mediaPath, char* name) {
    (void)ReadStoredName(mediaPath, name, STORED_NAME_SIZE); // unread: the last component
}
