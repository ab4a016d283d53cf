/*
 * Opens existing files and reads whole records, handing the platform's errors back unchanged.
 */
#include "products/BinaryRead.h"

qrx::Result OpenForReading(const char* path, uint16_t share, qrx::FileHandle* file) {
    uint16_t action = 0;
    return qrx::OpenFile(path, file, &action, 0, 0, qrx::OPEN_IF_EXISTS | qrx::OPEN_FAIL_IF_NEW,
                         qrx::ACCESS_READ | share);
}

qrx::Result ReadExactly(qrx::FileHandle file, void* buffer, uint32_t count) {
    uint32_t done = 0;
    uint16_t rc = qrx::ReadFile(file, buffer, count, &done);
    if (rc != 0)
        return rc;
    // A read that meets the file's end still succeeds: 100 of 128 bytes answers 1.
    return done == count ? 0 : 1;
}
