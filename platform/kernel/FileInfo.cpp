#include "platform/kernel/FileInfo.h"
#include "platform/kernel/ReadOnlyMode.h"

#include "platform/kernel/Drives.h"
#include "platform/kernel/HostAttributes.h"
#include "platform/kernel/HostErrors.h"
#include "platform/kernel/InUse.h"
#include "platform/kernel/TargetPath.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace qrx {

namespace {

constexpr uint16_t FIRST_DATE = (0 << 9) | (1 << 5) | 1;    // 1980-01-01
constexpr uint16_t LAST_DATE = (127 << 9) | (12 << 5) | 31; // 2107-12-31
constexpr uint16_t LAST_TIME = (23 << 11) | (59 << 5) | 29; // 23:59:58

bool HasStamp(uint16_t date, uint16_t time) {
    return date != 0 || time != 0;
}

// Opens what `path` names (O_PATH) with its status; `resolved`, when given,
// receives the resolved path.
Result OpenForInfo(const char* path, HostFd* file, struct stat* st,
                   ResolvedPath* resolved = nullptr) {
    ResolvedPath own;
    if (!resolved)
        resolved = &own;
    Result rc = ResolveTargetPath(path, resolved, LastName::Plain, LookupFor::Query);
    if (rc != RC_OK)
        return rc;
    rc = OpenExisting(*resolved, O_PATH, file);
    if (rc != RC_OK)
        return rc;
    if (fstat(file->Get(), st) != 0)
        return ResultFromErrno(errno);
    return RC_OK;
}

// Opens what `path` names for a change of its stamps or attributes: not the
// root, and not a file whose other opens or programs forbid the change.
Result OpenForChange(const char* path, HostFd* file, struct stat* st) {
    ResolvedPath resolved;
    Result rc = OpenForInfo(path, file, st, &resolved);
    if (rc != RC_OK)
        return rc;
    if (resolved.IsRoot())
        return RC_ACCESS_DENIED;
    rc = CheckNotInUse(resolved, *st, InUseBy::OpenDenyingWrite);
    // Past the checks that change nothing: read-only mode refuses here.
    if (rc == RC_OK && InReadOnlyMode())
        return RC_WRITE_PROTECT;
    return rc;
}

Result SetTimes(int file, const struct stat& st, const FileStatus& status) {
    // The host cannot set a creation time and moves the access time on its
    // own: both are kept as given, before the host times change, where the
    // host keeps extended attributes (creation in the file server's record,
    // so that its clients see the same). Elsewhere creation is not kept and
    // last access is the host's own.
    if (KeepsExtendedAttributes(file)) {
        if (HasStamp(status.creationDate, status.creationTime)) {
            Result rc = WriteCreation(file, st, status.creationDate, status.creationTime);
            if (rc != RC_OK)
                return rc;
        }
        if (HasStamp(status.lastAccessDate, status.lastAccessTime)) {
            Result rc =
                WriteStamp(file, ACCESSED_NAME, status.lastAccessDate, status.lastAccessTime);
            if (rc != RC_OK)
                return rc;
        }
    }
    std::string proc = "/proc/self/fd/" + std::to_string(file);
    struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
    if (HasStamp(status.lastAccessDate, status.lastAccessTime))
        times[0] = {UnpackFatDateTime(status.lastAccessDate, status.lastAccessTime), 0};
    if (HasStamp(status.lastWriteDate, status.lastWriteTime))
        times[1] = {UnpackFatDateTime(status.lastWriteDate, status.lastWriteTime), 0};
    if (utimensat(AT_FDCWD, proc.c_str(), times, 0) != 0)
        return ResultFromErrno(errno);
    return RC_OK;
}

} // namespace

void PackFatDateTime(std::time_t hostTime, uint16_t* date, uint16_t* time) {
    std::tm local{};
    localtime_r(&hostTime, &local);
    int year = local.tm_year + 1900;
    if (year < 1980) {
        *date = FIRST_DATE;
        *time = 0;
        return;
    }
    if (year > 2107) {
        *date = LAST_DATE;
        *time = LAST_TIME;
        return;
    }
    *date = static_cast<uint16_t>((year - 1980) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
    *time = static_cast<uint16_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
}

std::time_t UnpackFatDateTime(uint16_t date, uint16_t time) {
    std::tm local{};
    local.tm_year = 80 + (date >> 9);
    local.tm_mon = ((date >> 5) & 0x0F) - 1;
    local.tm_mday = date & 0x1F;
    if (local.tm_mon < 0)
        local.tm_mon = 0;
    if (local.tm_mday == 0)
        local.tm_mday = 1;
    local.tm_hour = time >> 11;
    local.tm_min = (time >> 5) & 0x3F;
    local.tm_sec = (time & 0x1F) * 2;
    local.tm_isdst = -1;
    // Away from a change of the zone's offset the time is the fields read
    // as universal time less that offset; localtime_r reads the zone once,
    // where mktime looks at the zone file at every call. Near a change
    // (within three hours) mktime decides, as it always did.
    std::tm fields = local;
    std::time_t asUniversal = timegm(&fields);
    std::tm at{};
    localtime_r(&asUniversal, &at);
    long offset = at.tm_gmtoff;
    std::time_t guess = asUniversal - offset;
    constexpr std::time_t NEAR = 3 * 3600;
    for (std::time_t probe : {guess - NEAR, guess, guess + NEAR}) {
        if (!localtime_r(&probe, &at) || at.tm_gmtoff != offset)
            return std::mktime(&local);
    }
    return guess;
}

Result QueryFileInfo(FileHandle handle, FileStatus* status) {
    if (!status)
        return RC_INVALID_PARAMETER;
    struct stat st;
    if (fstat(static_cast<int>(handle), &st) != 0)
        return RC_INVALID_HANDLE;
    return StatusOf(static_cast<int>(handle), status);
}

namespace {

// The folder holding the last component of `path` when that component is
// there and is no root: what answers a query without opening the entry.
bool EntryInFolder(const ResolvedPath& path, int* folder) {
    return !path.IsRoot() && path.Exists() && path.root.Valid() &&
           OpenParent(path, folder) == RC_OK;
}

} // namespace

Result QueryPathInfo(const char* path, FileStatus* status) {
    if (!status)
        return RC_INVALID_PARAMETER;
    ResolvedPath resolved;
    Result rc = ResolveTargetPath(path, &resolved, LastName::Plain, LookupFor::Query);
    if (rc != RC_OK)
        return rc;
    // A plain entry is asked in its folder; a link (or an entry gone
    // meanwhile) is opened, which follows it inside the root.
    int folder;
    struct statx sx;
    if (EntryInFolder(resolved, &folder) && resolved.StatLast(&sx) && !S_ISLNK(sx.stx_mode)) {
        StatusOfEntryFrom(folder, resolved.hostNames.back(), sx, status);
        return RC_OK;
    }
    HostFd file;
    rc = OpenExisting(resolved, O_PATH, &file);
    if (rc != RC_OK)
        return rc;
    return StatusOf(file.Get(), status);
}

Result SetPathInfo(const char* path, const FileStatus& status) {
    HostFd file;
    struct stat st;
    Result rc = OpenForChange(path, &file, &st);
    if (rc != RC_OK)
        return rc;
    // Attributes the host cannot keep are refused before any stamp changes.
    rc = CheckAttributesKept(file.Get(), st, status.attributes);
    if (rc != RC_OK)
        return rc;
    // A read-only file takes its stamps before it loses its write bits.
    rc = SetTimes(file.Get(), st, status);
    if (rc != RC_OK)
        return rc;
    fstat(file.Get(), &st);
    return ApplyAttributes(file.Get(), st, status.attributes);
}

Result QueryFileAttributes(const char* path, uint16_t* attributes) {
    if (!attributes)
        return RC_INVALID_PARAMETER;
    ResolvedPath resolved;
    Result rc = ResolveTargetPath(path, &resolved, LastName::Plain, LookupFor::Query);
    if (rc != RC_OK)
        return rc;
    int folder;
    struct stat st;
    if (EntryInFolder(resolved, &folder) && resolved.StatLast(&st) && !S_ISLNK(st.st_mode)) {
        *attributes = EntryAttributesOf(folder, resolved.hostNames.back(), st);
        return RC_OK;
    }
    HostFd file;
    rc = OpenExisting(resolved, O_PATH, &file);
    if (rc != RC_OK)
        return rc;
    if (fstat(file.Get(), &st) != 0)
        return ResultFromErrno(errno);
    *attributes = AttributesOf(file.Get(), st);
    return RC_OK;
}

Result SetFileAttributes(const char* path, uint16_t attributes) {
    HostFd file;
    struct stat st;
    Result rc = OpenForChange(path, &file, &st);
    if (rc != RC_OK)
        return rc;
    return ApplyAttributes(file.Get(), st, attributes);
}

Result CopyAttributeRecord(const char* from, const char* to) {
    HostFd source, target;
    struct stat st;
    Result rc = OpenForInfo(from, &source, &st);
    if (rc == RC_OK)
        rc = OpenForChange(to, &target, &st);
    if (rc != RC_OK)
        return rc;
    WritableForAttributes writable(target.Get());
    for (const char* name : {DOS_ATTRIBUTE_NAME, CREATED_NAME, ACCESSED_NAME}) {
        std::string value;
        bool done = GetHostAttribute(source.Get(), name, &value)
                        ? SetHostAttribute(target.Get(), name, value)
                        : errno == ENODATA && RemoveHostAttribute(target.Get(), name);
        if (!done)
            return errno == ENOTSUP ? RC_OK : ResultFromErrno(errno);
    }
    return RC_OK;
}

bool PathExists(const char* path) {
    // No query here ever shows a pop-up, so the process-wide switch is left
    // alone: saving and restoring it from two threads at once could leave it
    // off for good.
    uint16_t attributes = 0;
    return QueryFileAttributes(path, &attributes) == RC_OK;
}

} // namespace qrx
