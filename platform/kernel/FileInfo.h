#pragma once
// File information, attributes and packed FAT dates.

#include "platform/kernel/Files.h"

#include <cstdint>
#include <ctime>

namespace qrx {

constexpr uint16_t ATTR_NORMAL = 0x00;
constexpr uint16_t ATTR_READONLY = 0x01;
constexpr uint16_t ATTR_HIDDEN = 0x02;
constexpr uint16_t ATTR_SYSTEM = 0x04;
constexpr uint16_t ATTR_DIRECTORY = 0x10;
constexpr uint16_t ATTR_ARCHIVE = 0x20;

// Packed FAT forms: date = (year - 1980) << 9 | month << 5 | day,
// time = hours << 11 | minutes << 5 | seconds / 2.
struct FileStatus {
    uint16_t creationDate;
    uint16_t creationTime;
    uint16_t lastAccessDate;
    uint16_t lastAccessTime;
    uint16_t lastWriteDate;
    uint16_t lastWriteTime;
    uint32_t size;
    uint32_t allocation; // size rounded up to the drive's allocation unit
    uint16_t attributes;
};

Result QueryFileInfo(FileHandle handle, FileStatus* status);
Result QueryPathInfo(const char* path, FileStatus* status);

// Writes the dates, times and attributes of `status` (size and allocation are
// ignored). A zero date and time pair leaves that stamp unchanged.
Result SetPathInfo(const char* path, const FileStatus& status);

// Our own extension, for a writer whose new file `to` takes the place of
// `from`: gives `to` the record of `from`'s attributes and creation as the
// host keeps it, whole (the file server's record with every field and bit
// only it knows, and the private creation and last-access stamps), so that
// a SetPathInfo after it changes them in their own form. What `from` lacks,
// `to` loses; a host without extended attributes keeps none (0). Answers
// 32 when an open of `to` denies writing or another program holds it.
Result CopyAttributeRecord(const char* from, const char* to);

Result QueryFileAttributes(const char* path, uint16_t* attributes);
Result SetFileAttributes(const char* path, uint16_t attributes);

// The existence test: the attribute query with hard-error pop-ups off.
bool PathExists(const char* path);

// Conversions between host time and the packed forms, in the machine's local
// time. Years before 1980 pack as 1980-01-01 00:00:00, after 2107 as 2107-12-31 23:59:58.
void PackFatDateTime(std::time_t hostTime, uint16_t* date, uint16_t* time);
std::time_t UnpackFatDateTime(uint16_t date, uint16_t time);

} // namespace qrx
