#include "log/LogTarget.h"

#include "platform/kernel/FileInfo.h"

#include <cstring>

namespace {

// A load module begins with its stub's "MZ", with a new-style header ("NE"
// or "LX", whose next byte is a small binary number), or is a host program.
bool IsLoadModuleHeader(const uint8_t* head, uint32_t count) {
    if (count >= 2 && head[0] == 'M' && head[1] == 'Z')
        return true;
    if (count >= 3 && ((head[0] == 'N' && head[1] == 'E') || (head[0] == 'L' && head[1] == 'X'))) {
        uint8_t next = head[2];
        return next < 0x20 && next != '\t' && next != '\r' && next != '\n';
    }
    return count >= 4 && std::memcmp(head,
                                     "\x7F"
                                     "ELF",
                                     4) == 0;
}

} // namespace

bool IsTextLogHead(const uint8_t* head, uint32_t count) {
    if (count == 0)
        return true; // an empty file: a log not yet written
    if (count > LOG_HEAD_SIZE)
        count = LOG_HEAD_SIZE;
    if (std::memchr(head, 0, count) != nullptr)
        return false;
    return !IsLoadModuleHeader(head, count);
}

qrx::Result CheckLogHead(qrx::FileHandle file) {
    uint32_t position = 0;
    uint16_t rc = qrx::MoveFilePointer(file, 0, qrx::FROM_BEGIN, &position);
    if (rc != 0)
        return rc;
    uint8_t head[LOG_HEAD_SIZE];
    uint32_t count = 0;
    // A read may bring less than asked before the end of the file.
    while (count < LOG_HEAD_SIZE) {
        uint32_t done = 0;
        rc = qrx::ReadFile(file, head + count, LOG_HEAD_SIZE - count, &done);
        if (rc != 0)
            return rc;
        if (done == 0)
            break;
        count += done;
    }
    return IsTextLogHead(head, count) ? 0 : LOG_NOT_TEXT;
}

qrx::Result CheckLogTarget(const char* path) {
    qrx::FileHandle file = qrx::NO_HANDLE;
    uint16_t action = 0;
    uint16_t rc = qrx::OpenFile(path, &file, &action, 0, qrx::ATTR_NORMAL,
                                qrx::OPEN_IF_EXISTS | qrx::OPEN_FAIL_IF_NEW,
                                qrx::ACCESS_READ | qrx::SHARE_DENY_NONE);
    if (rc == qrx::RC_FILE_NOT_FOUND)
        return 0;
    if (rc != 0)
        return rc;
    rc = CheckLogHead(file);
    (void)qrx::CloseFile(file);
    return rc;
}
