#include "engine/FirmwareList.h"

#include "base/MessageIds.h"
#include "base/PoolBlock.h"
#include "log/Log.h"
#include "platform/kernel/Country.h"
#include "platform/kernel/DurableWrites.h"
#include "platform/kernel/FileInfo.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/PathText.h"
#include "platform/kernel/Paths.h"
#include "response/ResponseLine.h"

#include <cstring>

namespace {

constexpr uint8_t END_OF_FILE = 0x1A;
constexpr uint32_t COPY_CHUNK = 512;

// Whether a line of the open list equals `name` without case.
uint16_t ListHolds(qrx::FileHandle list, const char* name, bool* holds) {
    *holds = false;
    PoolBlock<ResponseInput> input;
    OpenResponseInput(input.Get(), list);
    PoolBlock<char> line(RESPONSE_LINE_SIZE);
    uint16_t rc = 0;
    for (;;) {
        int16_t read = ReadResponseLine(input.Get(), line.Get());
        if (read == RESPONSE_READ_ERROR)
            rc = input->error;
        if (read == RESPONSE_END || read == RESPONSE_READ_ERROR)
            break;
        // The whole line: one with a zero inside is not the name.
        if (read == static_cast<int16_t>(std::strlen(name)) &&
            qrx::CompareNoCase(line.Get(), name) == 0) {
            *holds = true;
            break;
        }
    }
    return rc;
}

// Copies the list from its start up to its end or its Ctrl-Z: a name
// behind a Ctrl-Z would never be read.
uint16_t CopyList(qrx::FileHandle list, qrx::FileHandle to) {
    uint32_t position = 0;
    uint16_t rc = qrx::MoveFilePointer(list, 0, qrx::FROM_BEGIN, &position);
    uint8_t chunk[COPY_CHUNK];
    while (rc == 0) {
        uint32_t got = 0;
        if ((rc = qrx::ReadFile(list, chunk, sizeof chunk, &got)) != 0 || got == 0)
            break;
        const void* end = std::memchr(chunk, END_OF_FILE, got);
        uint32_t keep = end ? static_cast<uint32_t>(static_cast<const uint8_t*>(end) - chunk) : got;
        uint32_t done = 0;
        if (keep > 0)
            rc = qrx::WriteFile(to, chunk, keep, &done);
        if (end)
            break;
    }
    return rc;
}

// Writes the new list under `tempPath` and puts it on the disk.
uint16_t WriteNewList(qrx::FileHandle list, const char* name, const char* tempPath) {
    qrx::FileHandle out = qrx::NO_HANDLE;
    uint16_t action = 0;
    uint16_t rc = qrx::OpenFile(tempPath, &out, &action, 0, qrx::ATTR_NORMAL,
                                qrx::OPEN_REPLACE_IF_EXISTS | qrx::OPEN_CREATE_IF_NEW,
                                qrx::ACCESS_WRITE | qrx::SHARE_DENY_READWRITE);
    if (rc != 0)
        return rc;
    rc = CopyList(list, out);
    uint32_t done = 0;
    if (rc == 0)
        rc = qrx::WriteFile(out, name, static_cast<uint32_t>(std::strlen(name)), &done);
    if (rc == 0)
        rc = qrx::WriteFile(out, "\r\n", 2, &done);
    uint16_t closed = qrx::CloseFile(out);
    if (rc == 0)
        rc = closed;
    if (rc == 0)
        rc = qrx::FlushDrive(tempPath);
    if (rc != 0)
        (void)qrx::DeleteFile(tempPath); // the failed step's code is the answer
    return rc;
}

// The new list takes the old one's place in one step.
uint16_t PutInPlace(const char* tempPath, const char* listPath) {
    uint16_t rc = qrx::SetFileAttributes(listPath, qrx::ATTR_NORMAL);
    if (rc == 0)
        rc = qrx::RenameOver(tempPath, listPath);
    if (rc != 0)
        (void)qrx::DeleteFile(tempPath); // the failed step's code is the answer
    return rc;
}

} // namespace

qrx::Result AddToFirmwareList(const char* path, uint32_t window) {
    const char* name = qrx::LastComponent(path);
    char listPath[qrx::MAX_PATH_LENGTH];
    char tempPath[qrx::MAX_PATH_LENGTH];
    if (!qrx::SiblingPath(path, FIRMWARE_LIST_NAME, listPath, sizeof listPath) ||
        !qrx::SiblingPath(path, FIRMWARE_LIST_TEMP_NAME, tempPath, sizeof tempPath))
        return qrx::RC_FILENAME_TOO_LONG;
    qrx::FileHandle list = qrx::NO_HANDLE;
    uint16_t action = 0;
    // Deny writing while the new list is made from this one.
    uint16_t rc =
        qrx::OpenFile(listPath, &list, &action, 0, 0, qrx::OPEN_IF_EXISTS | qrx::OPEN_FAIL_IF_NEW,
                      qrx::ACCESS_READ | qrx::SHARE_DENY_WRITE);
    if (rc == qrx::RC_FILE_NOT_FOUND)
        return 0;
    if (rc != 0)
        return rc;
    bool holds = false;
    rc = ListHolds(list, name, &holds);
    if (rc == 0 && !holds) {
        MessageArgument argument(listPath);
        (void)WriteLogLine(MSG_UPDATING, &argument, 1, window);
        rc = WriteNewList(list, name, tempPath);
    }
    // Closed before the move: an open list refuses to be replaced.
    (void)qrx::CloseFile(list);
    if (rc == 0 && !holds)
        rc = PutInPlace(tempPath, listPath);
    return rc;
}
