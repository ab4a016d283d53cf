#include "response/ResponseFile.h"

#include "base/HardErrorPopupsOff.h"
#include "base/MessageTable.h"
#include "base/PersonPort.h"
#include "base/PoolBlock.h"
#include "base/ServiceState.h"
#include "log/LogTarget.h"
#include "platform/kernel/Country.h"
#include "platform/kernel/Drives.h"
#include "platform/kernel/FileInfo.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr uint16_t REPORT_CODE = 1;
constexpr uint16_t NAME_CAPACITY = sizeof(DiskLabel::name);
constexpr uint16_t LEVEL_LENGTH = sizeof(DiskLabel::level);

constexpr uint16_t MEDIA_525 = 1;
constexpr uint16_t MEDIA_35 = 2;

struct ResponseReader {
    ResponseInput* input;
    char* line;
    char* tokens;
    uint16_t tokenCount;
    uint32_t lineNumber;
    uint16_t status;
    uint16_t namesAccepted;
    uint16_t levelsAccepted;
};

bool IsKeyword(const char* token, const char* keyword) {
    return qrx::CompareNoCase(token, keyword) == 0;
}

// Flag names fold only the letters A to Z.
bool IsFlagName(const char* token, const char* name) {
    for (;; ++token, ++name) {
        char a = *token;
        if (a >= 'a' && a <= 'z')
            a = static_cast<char>(a - 'a' + 'A');
        if (a != *name)
            return false;
        if (a == '\0')
            return true;
    }
}

const char* Token(const ResponseReader& r, uint16_t n) {
    return ResponseToken(r.tokens, n);
}

// Reports message `id` with `first` (when not null) before the line number
// and the file's path, and stops the reader.
void Fail(ResponseReader& r, uint16_t id, const char* first = nullptr) {
    char number[12];
    std::snprintf(number, sizeof number, "%lu", static_cast<unsigned long>(r.lineNumber));
    MessageArgument withFirst[] = {first, number, serviceState.responsePath};
    MessageArgument withoutFirst[] = {number, serviceState.responsePath};
    if (first)
        ReportError(REPORT_CODE, id, 0, withFirst, 3, ERR_FATAL | ERR_ALLOW_EXIT, 0);
    else
        ReportError(REPORT_CODE, id, 0, withoutFirst, 2, ERR_FATAL | ERR_ALLOW_EXIT, 0);
    r.status = 1;
}

bool IsComment(const char* tokens, uint16_t count) {
    return count == 0 || tokens[0] == '*';
}

// Reads the line into the reader; false at the end of the input. An
// over-long line is kept cut to the buffer and flagged in `*tooLong`. A read
// error ends the input with that error as the status: the line it cut short
// is never acted on.
bool NextLine(ResponseReader& r, bool* tooLong) {
    int16_t n = ReadResponseLine(r.input, r.line);
    if (n == RESPONSE_READ_ERROR)
        r.status = r.input->error;
    if (n == RESPONSE_END || n == RESPONSE_READ_ERROR)
        return false;
    *tooLong = n == RESPONSE_LINE_TOO_LONG;
    ++r.lineNumber;
    r.tokenCount = SplitResponseLine(r.line, r.tokens);
    return true;
}

// The lines of a block are only counted, up to the first ":ENDDIRLIST" that
// is not a comment, or the end of the input.
void SkipDirectoryListBlock(ResponseReader& r) {
    bool tooLong = false;
    while (NextLine(r, &tooLong)) {
        if (!IsComment(r.tokens, r.tokenCount) && IsKeyword(Token(r, 0), ":ENDDIRLIST"))
            return;
    }
}

void ReadService(ResponseReader& r) {
    if (r.tokenCount > 2) {
        Fail(r, MSG_RESPONSE_TOO_MANY_PARAMETERS);
        return;
    }
    if (r.tokenCount < 2)
        return;
    const char* directory = Token(r, 1);
    if (std::strlen(directory) >= qrx::MAX_PATH_LENGTH) {
        Fail(r, MSG_RESPONSE_SYNTAX);
        return;
    }
    // The directory may be on a drive without a medium.
    bool exists = false;
    {
        HardErrorPopupsOff popupsOff;
        exists = qrx::PathExists(directory);
    }
    if (!exists) {
        Fail(r, MSG_RESPONSE_NO_DIRECTORY, directory);
        return;
    }
    std::strcpy(serviceState.sourcePath, directory);
    serviceState.flags |= SERVICE_FROM_DIRECTORY;
}

void ReadLogFile(ResponseReader& r) {
    if (r.tokenCount != 2) {
        Fail(r, MSG_RESPONSE_SYNTAX);
        return;
    }
    const char* path = Token(r, 1);
    if (std::strlen(path) >= qrx::MAX_PATH_LENGTH) {
        Fail(r, MSG_RESPONSE_SYNTAX);
        return;
    }
    // The log is appended to and marked read-only: a program or a data
    // file named here is refused before anything is written to it.
    uint16_t check = 0;
    {
        HardErrorPopupsOff popupsOff;
        check = CheckLogTarget(path);
    }
    if (check == LOG_NOT_TEXT) {
        Fail(r, MSG_RESPONSE_NOT_A_LOG, path);
        return;
    }
    std::strcpy(serviceState.logPath, path);
}

void ReadName(ResponseReader& r) {
    if (r.tokenCount != 2) {
        Fail(r, MSG_RESPONSE_SYNTAX);
        return;
    }
    const char* name = Token(r, 1);
    if (std::strlen(name) >= NAME_CAPACITY) {
        Fail(r, MSG_RESPONSE_INVALID_NAME, name);
        return;
    }
    std::strcpy(serviceState.packageLabel.name, name);
    ++r.namesAccepted;
}

void ReadLevel(ResponseReader& r) {
    if (r.tokenCount != 2) {
        Fail(r, MSG_RESPONSE_SYNTAX);
        return;
    }
    const char* level = Token(r, 1);
    if (std::strlen(level) != LEVEL_LENGTH) {
        Fail(r, MSG_RESPONSE_INVALID_NAME, level);
        return;
    }
    std::memcpy(serviceState.packageLabel.level, level, LEVEL_LENGTH);
    ++r.levelsAccepted;
}

void ReadFlags(ResponseReader& r) {
    for (uint16_t i = 1; i < r.tokenCount; ++i) {
        const char* name = Token(r, i);
        if (IsFlagName(name, "REPLACE_NEWER")) {
            serviceState.flags |= REPLACE_NEWER;
        } else if (IsFlagName(name, "REPLACE_PROTECTED")) {
            serviceState.flags |= REPLACE_PROTECTED;
        } else if (IsFlagName(name, "EXIT_WHEN_DONE")) {
            serviceState.flags |= EXIT_WHEN_DONE;
        } else {
            Fail(r, MSG_RESPONSE_INVALID_FLAG, name);
            return;
        }
    }
}

void ReadMediaType(ResponseReader& r) {
    const char* value = r.tokenCount == 2 ? Token(r, 1) : "";
    if (std::strcmp(value, "35") == 0)
        serviceState.mediaType = MEDIA_35;
    else if (std::strcmp(value, "525") == 0)
        serviceState.mediaType = MEDIA_525;
    else
        Fail(r, MSG_RESPONSE_SYNTAX);
}

void ReadKeywordLine(ResponseReader& r, bool tooLong) {
    const char* keyword = Token(r, 0);
    if (IsKeyword(keyword, ":DIRLIST")) {
        // Its arguments are never examined, so an over-long line (the
        // selection file's product line can grow long) still opens a block.
        SkipDirectoryListBlock(r);
    } else if (tooLong) {
        Fail(r, MSG_RESPONSE_SYNTAX);
    } else if (IsKeyword(keyword, ":SERVICE")) {
        ReadService(r);
    } else if (IsKeyword(keyword, ":LOGFILE")) {
        ReadLogFile(r);
    } else if (IsKeyword(keyword, ":NAME")) {
        ReadName(r);
    } else if (IsKeyword(keyword, ":LEVEL")) {
        ReadLevel(r);
    } else if (IsKeyword(keyword, ":FLAGS")) {
        ReadFlags(r);
    } else if (IsKeyword(keyword, ":MEDIATYPE")) {
        ReadMediaType(r);
    } else {
        Fail(r, MSG_RESPONSE_SYNTAX);
    }
}

} // namespace

qrx::Result ReadResponseInput(ResponseInput* input) {
    PoolBlock<char> line(RESPONSE_LINE_SIZE);
    PoolBlock<char> tokens(RESPONSE_LINE_SIZE);
    ResponseReader r{};
    r.input = input;
    r.line = line.Get();
    r.tokens = tokens.Get();
    bool tooLong = false;
    while (r.status == 0 && NextLine(r, &tooLong)) {
        if (IsComment(r.tokens, r.tokenCount)) {
            if (tooLong)
                Fail(r, MSG_RESPONSE_SYNTAX);
            continue;
        }
        ReadKeywordLine(r, tooLong);
    }
    if (r.namesAccepted == 0)
        LoadMessage(MSG_DEFAULT_PACKAGE_NAME, NAME_CAPACITY, serviceState.packageLabel.name,
                    nullptr, 0);
    if (r.levelsAccepted == 0)
        serviceState.packageLabel.level[0] = '\0';
    return r.status;
}

qrx::Result ReadResponseFile() {
    qrx::FileHandle file = qrx::NO_HANDLE;
    uint16_t action = 0;
    uint16_t rc = qrx::OpenFile(serviceState.responsePath, &file, &action, 0, qrx::ATTR_NORMAL,
                                qrx::OPEN_IF_EXISTS | qrx::OPEN_FAIL_IF_NEW,
                                qrx::ACCESS_READ | qrx::SHARE_DENY_WRITE);
    if (rc != 0)
        return rc;
    ResponseInput input;
    OpenResponseInput(&input, file);
    uint16_t status = ReadResponseInput(&input);
    (void)qrx::CloseFile(file);
    return status;
}
