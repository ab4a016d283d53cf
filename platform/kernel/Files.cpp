#include "platform/kernel/Files.h"
#include "platform/kernel/ReadOnlyMode.h"

#include "platform/kernel/DeviceHandles.h"
#include "platform/kernel/FileCensus.h"
#include "platform/kernel/FileInfo.h"
#include "platform/kernel/HandleRecords.h"
#include "platform/kernel/HostAttributes.h"
#include "platform/kernel/HostErrors.h"
#include "platform/kernel/ShareLocks.h"
#include "platform/kernel/TargetPath.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace qrx {

namespace {

// What an open through OpenFile may do. Handles without a record (standard
// handles, pipe ends, inherited or duplicated numbers) may do what the host
// descriptor allows.
struct OpenRecord {
    dev_t dev;
    ino_t ino;
    bool read;
    bool write;
};

struct HandleTable {
    std::mutex lock;
    std::map<int, OpenRecord> records;
};

HandleTable& Handles() {
    static HandleTable table;
    return table;
}

void Remember(int fd, const OpenRecord& record) {
    HandleTable& t = Handles();
    std::lock_guard<std::mutex> guard(t.lock);
    t.records[fd] = record;
}

void Forget(int fd) {
    HandleTable& t = Handles();
    std::lock_guard<std::mutex> guard(t.lock);
    t.records.erase(fd);
}

// The record of `fd`, if it still names the file it was made for (the
// number may have been closed and reused behind this layer's back).
bool RecordOf(int fd, OpenRecord* record) {
    HandleTable& t = Handles();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.records.find(fd);
    if (it == t.records.end())
        return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_dev != it->second.dev || st.st_ino != it->second.ino) {
        t.records.erase(it);
        return false;
    }
    *record = it->second;
    return true;
}

// Gives `to` the record of `from` (checked as RecordOf checks it), or none.
void CopyRecord(int from, int to) {
    OpenRecord record;
    bool known = RecordOf(from, &record);
    HandleTable& t = Handles();
    std::lock_guard<std::mutex> guard(t.lock);
    if (known)
        t.records[to] = record;
    else
        t.records.erase(to);
}

// Whether the record of `fd`, if any, allows reading (or writing). Only a
// record that refuses is checked against the file: one that allows says
// what no record says, so a number reused behind this layer's back is then
// of no concern, and the common case costs no host call.
bool RecordAllows(int fd, bool OpenRecord::*access) {
    {
        HandleTable& t = Handles();
        std::lock_guard<std::mutex> guard(t.lock);
        auto it = t.records.find(fd);
        if (it == t.records.end() || it->second.*access)
            return true;
    }
    OpenRecord r;
    return !RecordOf(fd, &r) || r.*access;
}

bool MayRead(int fd) {
    return RecordAllows(fd, &OpenRecord::read);
}

bool MayWrite(int fd) {
    return RecordAllows(fd, &OpenRecord::write);
}

struct OpenRequest {
    uint16_t ifExists;
    uint16_t ifNew;
    ShareRequest share;
    int hostFlags; // inheritance, write-through
    uint32_t size;
    uint16_t attributes;
};

Result ValidateRequest(uint16_t openAction, uint16_t openMode, OpenRequest* request) {
    uint16_t access = openMode & 0x0007;
    uint16_t share = openMode & 0x0070;
    if (access > ACCESS_READWRITE || share > SHARE_DENY_NONE)
        return RC_INVALID_ACCESS;
    request->ifExists = openAction & 0x000F;
    request->ifNew = openAction & 0x00F0;
    if (request->ifExists > OPEN_REPLACE_IF_EXISTS || request->ifNew > OPEN_CREATE_IF_NEW ||
        (request->ifExists == 0 && request->ifNew == 0))
        return RC_INVALID_PARAMETER;
    // Share mode 0 (compatibility) is taken as deny-none.
    request->share = ShareRequestOf(openMode);
    request->hostFlags = O_NOCTTY | O_NONBLOCK;
    if (openMode & OPEN_NO_INHERIT)
        request->hostFlags |= O_CLOEXEC;
    if (openMode & OPEN_WRITE_THROUGH)
        request->hostFlags |= O_DSYNC;
    return RC_OK;
}

Result OpenResult(int hostErrno) {
    if (hostErrno == ETXTBSY)
        return RC_SHARING_VIOLATION;
    return ResultFromErrno(hostErrno);
}

// Opens entry `path` in the folder the lookup kept (a link through the
// root, which confines what it leads to), or makes it there when `create`:
// O_EXCL never follows a link, so the new file lies in that folder.
int OpenEntry(const ResolvedPath& path, int flags, bool create) {
    const std::string& name = path.hostNames.back();
    if (create)
        return openat(path.Parent(), name.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
    return OpenBelow(path.root.Get(), path.Parent(), name, path.HostRelative(), flags);
}

// Opens with read and write when writing is wanted, so that the share marks
// can be taken; a file the process may not read falls back to write only.
int OpenHost(const ResolvedPath& path, const OpenRequest& request, bool create) {
    bool writing = request.share.write || request.ifExists == OPEN_REPLACE_IF_EXISTS;
    int access = writing ? O_RDWR : O_RDONLY;
    int fd = OpenEntry(path, access | request.hostFlags, create);
    if (fd < 0 && errno == EACCES && writing && !request.share.read)
        fd = OpenEntry(path, O_WRONLY | request.hostFlags, create);
    return fd;
}

// Removes the file a failed create made, from the folder it was made in,
// unless something else has taken its name meanwhile.
void RemoveMadeFile(const ResolvedPath& path, int fd) {
    struct stat made, now;
    const char* name = path.hostNames.back().c_str();
    if (fstat(fd, &made) == 0 && fstatat(path.Parent(), name, &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        made.st_dev == now.st_dev && made.st_ino == now.st_ino)
        unlinkat(path.Parent(), name, 0);
    ForgetListingOfParent(path);
}

// Takes the share marks, drops O_NONBLOCK (only there so that opening a
// host pipe never hangs) and records the handle.
Result Finish(HostFd* fd, const OpenRequest& request, FileHandle* handle,
              const struct stat* known = nullptr) {
    Result rc = TakeShareMarks(fd->Get(), request.share);
    if (rc != RC_OK)
        return rc;
    struct stat st {};
    if (known)
        st = *known;
    else
        fstat(fd->Get(), &st);
    // The open set no other flag that F_SETFL changes; a plain file reads
    // and writes the same with O_NONBLOCK, so only the other kinds lose it.
    if (!S_ISREG(st.st_mode))
        fcntl(fd->Get(), F_SETFL, 0);
    Remember(fd->Get(), OpenRecord{st.st_dev, st.st_ino, request.share.read, request.share.write});
    *handle = static_cast<FileHandle>(fd->Release());
    return RC_OK;
}

Result SizeAndAttributes(int fd, const OpenRequest& request) {
    struct stat st;
    if (fstat(fd, &st) != 0)
        return ResultFromErrno(errno);
    // A new or replaced file is made whatever attributes its host cannot
    // keep; a stored record that cannot be kept refuses it before any
    // content goes.
    uint16_t attributes = KeepableAttributes(fd, request.attributes & ~ATTR_DIRECTORY);
    Result rc = CheckAttributesKept(fd, st, attributes);
    if (rc != RC_OK)
        return rc;
    if (ftruncate(fd, 0) != 0 || (request.size && ftruncate(fd, request.size) != 0))
        return errno == ENOSPC || errno == EFBIG ? RC_DISK_FULL : ResultFromErrno(errno);
    if (fstat(fd, &st) != 0)
        return ResultFromErrno(errno);
    return ApplyAttributes(fd, st, attributes);
}

Result OpenExistingFile(const ResolvedPath& path, const OpenRequest& request, FileHandle* handle,
                        uint16_t* action) {
    // The entry in its folder is what a probe would open, unless it is a link.
    struct stat st;
    int parent;
    bool plain = OpenParent(path, &parent) == RC_OK && path.StatLast(&st) && !S_ISLNK(st.st_mode);
    HostFd probe;
    if (!plain) {
        probe = HostFd(OpenEntry(path, O_PATH | O_CLOEXEC, false));
        if (!probe.Valid())
            return errno == ENOENT ? RC_FILE_NOT_FOUND : ResultFromErrno(errno);
        if (fstat(probe.Get(), &st) != 0)
            return ResultFromErrno(errno);
    }
    if (S_ISDIR(st.st_mode))
        return RC_ACCESS_DENIED;
    if (request.ifExists == OPEN_FAIL_IF_EXISTS)
        return RC_OPEN_FAILED;
    bool replace = request.ifExists == OPEN_REPLACE_IF_EXISTS;
    bool writing = request.share.write || replace;
    // The host would let root write a file without write bits, and anyone a
    // file whose record alone says read-only; the target writes neither.
    if (writing && (plain ? IsReadOnlyFile(parent, path.hostNames.back(), st)
                          : IsReadOnlyFile(probe.Get(), "", st)))
        return RC_ACCESS_DENIED;
    // A read that denies writers asks once it is open: its own descriptor
    // may tell that no one else holds the file. A write asks before it
    // changes anything.
    bool askHolders = (writing || request.share.denyWrite) && S_ISREG(st.st_mode);
    if (askHolders && writing && HeldByOtherProcess(st.st_dev, st.st_ino))
        return RC_SHARING_VIOLATION;
    // Past the checks that change nothing: read-only mode refuses here.
    if (writing && InReadOnlyMode())
        return RC_WRITE_PROTECT;
    // A file its record makes writable gets back the write bit it lacks.
    if (writing) {
        Result rc = plain ? PrepareToWrite(parent, path.hostNames.back(), st)
                          : PrepareToWrite(probe.Get(), "", st);
        if (rc != RC_OK)
            return rc;
    }
    HostFd fd(OpenHost(path, request, false));
    if (!fd.Valid())
        return OpenResult(errno);
    if (askHolders && !writing && HeldByOtherProcess(st.st_dev, st.st_ino, fd.Get()))
        return RC_SHARING_VIOLATION;
    Result rc = Finish(&fd, request, handle);
    if (rc != RC_OK)
        return rc;
    *action = ACTION_EXISTED;
    if (!replace)
        return RC_OK;
    rc = SizeAndAttributes(static_cast<int>(*handle), request);
    if (rc != RC_OK) {
        (void)CloseFile(*handle);
        *handle = NO_HANDLE;
        return rc;
    }
    *action = ACTION_REPLACED;
    return RC_OK;
}

// A read of the last component as spelt, opened at once: the open is the
// lookup. RC_FILE_NOT_FOUND when nothing is there under that spelling, for
// the caller to look the path up in full.
Result OpenReadAsSpelt(const ResolvedPath& path, const OpenRequest& request, FileHandle* handle,
                       uint16_t* action) {
    HostFd fd(OpenHost(path, request, false));
    if (!fd.Valid())
        return errno == ENOENT ? RC_FILE_NOT_FOUND : OpenResult(errno);
    struct stat st;
    if (fstat(fd.Get(), &st) != 0)
        return ResultFromErrno(errno);
    if (S_ISDIR(st.st_mode))
        return RC_ACCESS_DENIED;
    if (request.ifExists == OPEN_FAIL_IF_EXISTS)
        return RC_OPEN_FAILED;
    if (request.share.denyWrite && S_ISREG(st.st_mode) &&
        HeldByOtherProcess(st.st_dev, st.st_ino, fd.Get()))
        return RC_SHARING_VIOLATION;
    Result rc = Finish(&fd, request, handle, &st);
    if (rc == RC_OK)
        *action = ACTION_EXISTED;
    return rc;
}

Result CreateNewFile(const ResolvedPath& path, const OpenRequest& request, FileHandle* handle,
                     uint16_t* action) {
    HostFd fd(OpenHost(path, request, true));
    if (!fd.Valid())
        return OpenResult(errno);
    NoteEntryAdded(path);
    Result rc = SizeAndAttributes(fd.Get(), request);
    if (rc == RC_OK)
        rc = Finish(&fd, request, handle);
    if (rc != RC_OK) {
        RemoveMadeFile(path, fd.Get());
        return rc;
    }
    *action = ACTION_CREATED;
    return RC_OK;
}

} // namespace

Result OpenFile(const char* path, FileHandle* handle, uint16_t* action, uint32_t size,
                uint16_t attributes, uint16_t openAction, uint16_t openMode) {
    if (!path || !handle || !action)
        return RC_INVALID_PARAMETER;
    *handle = NO_HANDLE;
    if (IsDevicePath(path, openMode)) {
        Result rc = OpenDevice(path, openMode, handle);
        if (rc == RC_OK)
            *action = ACTION_EXISTED;
        return rc;
    }
    OpenRequest request{};
    Result rc = ValidateRequest(openAction, openMode, &request);
    if (rc != RC_OK)
        return rc;
    request.size = size;
    request.attributes = attributes;
    ResolvedPath resolved;
    // A read opens the name as spelt first. A file made here is made after
    // a miss, which takes the folder's status.
    bool reading = !request.share.write && request.ifExists != OPEN_REPLACE_IF_EXISTS;
    rc = ResolveTargetPath(path, &resolved, LastName::Plain,
                           reading ? LookupFor::OpenAsSpelt : LookupFor::Query);
    if (rc == RC_OK && resolved.lastAssumed && !resolved.IsRoot()) {
        rc = OpenReadAsSpelt(resolved, request, handle, action);
        if (rc != RC_FILE_NOT_FOUND)
            return rc;
        rc = ResolveTargetPath(path, &resolved, LastName::Plain, LookupFor::Query);
    }
    if (rc != RC_OK)
        return rc;
    if (resolved.IsRoot())
        return RC_ACCESS_DENIED;
    if (!resolved.ParentExists())
        return RC_PATH_NOT_FOUND;
    if (resolved.Exists())
        return OpenExistingFile(resolved, request, handle, action);
    if (request.ifNew != OPEN_CREATE_IF_NEW)
        return RC_FILE_NOT_FOUND;
    if (InReadOnlyMode())
        return RC_WRITE_PROTECT;
    rc = CreateNewFile(resolved, request, handle, action);
    // Created by someone else between the lookup and here: open it as it is.
    if (rc == RC_FILE_EXISTS)
        return OpenExistingFile(resolved, request, handle, action);
    return rc;
}

bool RecordedFileOf(FileHandle handle, dev_t* dev, ino_t* ino) {
    HandleTable& t = Handles();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.records.find(static_cast<int>(handle));
    if (it == t.records.end())
        return false;
    *dev = it->second.dev;
    *ino = it->second.ino;
    return true;
}

bool HandleMayWrite(FileHandle handle) {
    return MayWrite(static_cast<int>(handle));
}

void CopyHandleRecords(FileHandle from, FileHandle to) {
    CopyRecord(static_cast<int>(from), static_cast<int>(to));
    CopyDeviceRecord(from, to);
}

Result ReadFile(FileHandle handle, void* buffer, uint32_t count, uint32_t* done) {
    if (!done || (!buffer && count))
        return RC_INVALID_PARAMETER;
    *done = 0;
    int fd = static_cast<int>(handle);
    if (!MayRead(fd))
        return RC_ACCESS_DENIED;
    ssize_t got;
    do
        got = read(fd, buffer, count);
    while (got < 0 && errno == EINTR);
    if (got < 0)
        return errno == EBADF ? RC_INVALID_HANDLE : ResultFromErrno(errno);
    *done = static_cast<uint32_t>(got);
    return RC_OK;
}

Result WriteFile(FileHandle handle, const void* buffer, uint32_t count, uint32_t* done) {
    if (InReadOnlyMode())
        return RC_WRITE_PROTECT;
    if (!done || (!buffer && count))
        return RC_INVALID_PARAMETER;
    *done = 0;
    int fd = static_cast<int>(handle);
    if (!MayWrite(fd))
        return RC_ACCESS_DENIED;
    const char* bytes = static_cast<const char*>(buffer);
    while (*done < count) {
        ssize_t put = write(fd, bytes + *done, count - *done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0 && *done == 0 && errno != ENOSPC && errno != EDQUOT && errno != EFBIG)
            return errno == EBADF ? RC_INVALID_HANDLE : ResultFromErrno(errno);
        if (put <= 0)
            return RC_DISK_FULL; // stored fewer bytes than asked
        *done += static_cast<uint32_t>(put);
    }
    return RC_OK;
}

Result CloseFile(FileHandle handle) {
    if (CloseDevice(handle))
        return RC_OK;
    int fd = static_cast<int>(handle);
    Forget(fd);
    if (close(fd) != 0 && errno == EBADF)
        return RC_INVALID_HANDLE;
    return RC_OK;
}

Result MoveFilePointer(FileHandle handle, int32_t distance, uint16_t origin,
                       uint32_t* newPosition) {
    if (!newPosition)
        return RC_INVALID_PARAMETER;
    int whence = origin == FROM_BEGIN ? SEEK_SET : origin == FROM_CURRENT ? SEEK_CUR : SEEK_END;
    if (origin > FROM_END)
        return RC_INVALID_FUNCTION;
    off_t at = lseek(static_cast<int>(handle), distance, whence);
    if (at < 0)
        return errno == EINVAL  ? RC_NEGATIVE_SEEK
               : errno == EBADF ? RC_INVALID_HANDLE
                                : ResultFromErrno(errno);
    if (at > 0xFFFFFFFF)
        return RC_INVALID_PARAMETER;
    *newPosition = static_cast<uint32_t>(at);
    return RC_OK;
}

Result SetFileSize(FileHandle handle, uint32_t size) {
    if (InReadOnlyMode())
        return RC_WRITE_PROTECT;
    int fd = static_cast<int>(handle);
    if (!MayWrite(fd))
        return RC_ACCESS_DENIED;
    if (ftruncate(fd, size) == 0)
        return RC_OK;
    if (errno == EBADF)
        return RC_INVALID_HANDLE;
    if (errno == EINVAL)
        return RC_ACCESS_DENIED; // a handle opened for reading only
    return ResultFromErrno(errno);
}

} // namespace qrx
