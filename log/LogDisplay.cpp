#include "log/LogDisplay.h"

#include "base/MemoryPool.h"
#include "base/MessageIds.h"
#include "base/ServiceState.h"
#include "log/Log.h"
#include "log/LogFormat.h"
#include "platform/kernel/FileInfo.h"

#include <cstring>

namespace {

uint32_t CannotOpenText(char** text) {
    // A buffer of its own: the writers' line buffer may be in use by the
    // other thread.
    char line[LOG_LINE_SIZE];
    MessageArgument argument(serviceState.logPath);
    LoadMessage(MSG_CANNOT_OPEN_LOG, LOG_LINE_SIZE - 2, line, &argument, 1);
    TrimTrailingSpace(line);
    std::strcat(line, "\r\n");
    uint32_t size = static_cast<uint32_t>(std::strlen(line)) + 1;
    *text = static_cast<char*>(PoolTryAlloc(static_cast<uint16_t>(size)));
    if (*text == nullptr)
        return 0;
    std::memcpy(*text, line, size);
    return size;
}

// Reads `count` bytes at the current position into a new pool text. The
// pool is asked without its memory dialog: the view is opened from an error
// dialog, which says itself that the log cannot be shown.
uint32_t ReadInto(qrx::FileHandle file, uint32_t count, char** text) {
    char* buffer = static_cast<char*>(PoolTryAlloc(static_cast<uint16_t>(count + 1)));
    if (buffer == nullptr)
        return 0;
    uint32_t done = 0;
    if (qrx::ReadFile(file, buffer, count, &done) != 0) {
        PoolFree(buffer);
        return 0;
    }
    buffer[done] = '\0';
    *text = buffer;
    return done + 1;
}

} // namespace

uint32_t ReadLogForDisplay(char** text) {
    *text = nullptr;
    qrx::FileHandle file = qrx::NO_HANDLE;
    uint16_t action = 0;
    uint16_t rc = qrx::OpenFile(serviceState.logPath, &file, &action, 0, qrx::ATTR_NORMAL,
                                qrx::OPEN_IF_EXISTS | qrx::OPEN_FAIL_IF_NEW,
                                qrx::ACCESS_READ | qrx::SHARE_DENY_NONE);
    if (rc != 0)
        return CannotOpenText(text);
    qrx::FileStatus status{};
    uint32_t size = 0;
    if (qrx::QueryFileInfo(file, &status) == 0) {
        uint32_t grown = status.size - LogRunStart(); // wraps when the file is shorter
        uint32_t position = 0;
        // Shown whole only while the text fits one pool block.
        if (grown > LOG_VIEW_TAIL) {
            if (qrx::MoveFilePointer(file, -static_cast<int32_t>(LOG_VIEW_TAIL), qrx::FROM_END,
                                     &position) == 0)
                size = ReadInto(file, LOG_VIEW_TAIL, text);
        } else if (qrx::MoveFilePointer(file, static_cast<int32_t>(LogRunStart()), qrx::FROM_BEGIN,
                                        &position) == 0) {
            size = ReadInto(file, grown, text);
        }
    }
    (void)qrx::CloseFile(file);
    return size;
}
