#include "platform/kernel/DurableWrites.h"
#include "platform/kernel/ReadOnlyMode.h"

#include "platform/kernel/Country.h"
#include "platform/kernel/FileInfo.h"
#include "platform/kernel/Find.h"
#include "platform/kernel/FolderListing.h"
#include "platform/kernel/HandleRecords.h"
#include "platform/kernel/HostAttributes.h"
#include "platform/kernel/HostErrors.h"
#include "platform/kernel/InUse.h"
#include "platform/kernel/TargetPath.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace qrx {

namespace {

// The status of the entry `path` names in the folder the lookup kept (a
// link is not followed), with that folder.
Result EntryIn(const ResolvedPath& path, int* parent, struct stat* st) {
    if (path.IsRoot())
        return RC_ACCESS_DENIED;
    Result rc = OpenParent(path, parent);
    if (rc != RC_OK)
        return rc;
    if (!path.Exists())
        return RC_FILE_NOT_FOUND;
    if (!path.StatLast(st))
        return ResultFromErrno(errno, RC_FILE_NOT_FOUND);
    return RC_OK;
}

// The file that the move would replace may go: a plain file, writable, that
// no other program holds. `name` receives its spelling on the disk.
Result CheckReplaceable(const ResolvedPath& target, int parent, std::string* name) {
    struct stat st;
    if (!target.StatLast(&st))
        return ResultFromErrno(errno, RC_FILE_NOT_FOUND);
    if (!S_ISREG(st.st_mode) || IsReadOnlyFile(parent, target.hostNames.back(), st))
        return RC_ACCESS_DENIED; // a folder or link, or read-only: the target never replaces it
    *name = target.hostNames.back();
    return CheckNotInUse(target, st, InUseBy::AnyOpen);
}

} // namespace

Result RenameOver(const char* from, const char* to) {
    if (InReadOnlyMode())
        return RC_WRITE_PROTECT;
    ResolvedPath source, target;
    Result rc = ResolveMove(from, to, &source, &target);
    if (rc != RC_OK)
        return rc;
    int sourceParent, targetParent;
    struct stat st;
    rc = EntryIn(source, &sourceParent, &st);
    if (rc == RC_FILE_NOT_FOUND && !source.ParentExists())
        rc = RC_PATH_NOT_FOUND;
    if (rc != RC_OK)
        return rc;
    if (!S_ISREG(st.st_mode))
        return RC_ACCESS_DENIED;
    rc = CheckNotInUse(source, st, InUseBy::AnyOpen);
    if (rc != RC_OK)
        return rc;
    if (target.IsRoot())
        return RC_ACCESS_DENIED;
    rc = OpenParent(target, &targetParent);
    if (rc != RC_OK)
        return rc;
    std::string newName;
    if (target.Exists()) {
        rc = CheckReplaceable(target, targetParent, &newName);
        if (rc != RC_OK)
            return rc;
    } else if (!CodePageToUtf8(target.givenName.c_str(), &newName)) {
        return RC_INVALID_NAME;
    }
    // One host rename: the name never stands without a file.
    if (renameat(sourceParent, source.hostNames.back().c_str(), targetParent, newName.c_str()) != 0)
        return ResultFromErrno(errno);
    NoteEntryMoved(source, target, newName, false);
    return RC_OK;
}

struct PendingFile {
    ResolvedPath target;    // keeps the root and the folder open
    std::string targetName; // host name it takes: the disk's spelling, or as given
    std::string tempName;
    HostFd file;
    struct stat folderBefore {}; // the folder's status before our next change (st_ino 0: unknown)
};

namespace {

// Notes our change in the pending file's folder and what the folder's
// status then is.
void NoteChange(PendingFile* p, const std::string& removed, const std::string& added) {
    struct stat before = p->folderBefore;
    NoteFolderChange(p->target.Parent(), before.st_ino ? &before : nullptr, removed, added, false,
                     &p->folderBefore);
}

Result MakeTemporary(PendingFile* p, const char* tempFormat, uint32_t tempCount) {
    for (uint32_t n = 0; n < tempCount; ++n) {
        char name[MAX_NAME_LENGTH + 1];
        int length = std::snprintf(name, sizeof name, tempFormat, static_cast<unsigned>(n));
        if (length <= 0 || static_cast<size_t>(length) >= sizeof name ||
            !CodePageToUtf8(name, &p->tempName))
            return RC_INVALID_NAME;
        int fd = openat(p->target.Parent(), p->tempName.c_str(),
                        O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        // The kept listing learns of the temporary name only with the move
        // that takes it away again (NoteChange there, from the folder's
        // status before this create): no one looks the name up meanwhile.
        if (fd >= 0) {
            p->file = HostFd(fd);
            return RC_OK;
        }
        if (errno != EEXIST)
            return errno == ENOSPC || errno == EDQUOT ? RC_DISK_FULL : ResultFromErrno(errno);
    }
    p->tempName.clear();
    return RC_CANNOT_MAKE;
}

// Removes the temporary file when its name still holds it.
void RemoveTemporary(PendingFile* p) {
    if (p->tempName.empty())
        return;
    struct stat made, now;
    int folder = p->target.Parent();
    if (p->file.Valid() && fstat(p->file.Get(), &made) == 0 &&
        fstatat(folder, p->tempName.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        made.st_dev == now.st_dev && made.st_ino == now.st_ino &&
        unlinkat(folder, p->tempName.c_str(), 0) == 0)
        NoteChange(p, p->tempName, "");
    p->tempName.clear();
}

Result Stamp(int fd, uint16_t date, uint16_t time, uint16_t attributes) {
    if (date || time) {
        struct timespec times[2] = {{0, UTIME_OMIT}, {UnpackFatDateTime(date, time), 0}};
        if (futimens(fd, times) != 0)
            return ResultFromErrno(errno);
    }
    // A new file has no attribute record and its write bits: nothing to do
    // for normal attributes.
    if ((attributes & ~ATTR_DIRECTORY) == 0)
        return RC_OK;
    struct stat st;
    if (fstat(fd, &st) != 0)
        return ResultFromErrno(errno);
    Result rc = ApplyAttributes(fd, st, attributes);
    if (rc == RC_EAS_NOT_SUPPORTED)
        rc = ApplyAttributes(fd, st, attributes & ATTR_READONLY);
    return rc;
}

// The file the move replaces may go, as RenameOver asks; its host name
// becomes the pending file's new name.
Result CheckTargetNow(PendingFile* p) {
    struct stat st;
    int folder = p->target.Parent();
    const std::string& name = p->target.hostNames.back();
    if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT)
            return ResultFromErrno(errno);
        return CodePageToUtf8(p->target.givenName.c_str(), &p->targetName) ? RC_OK
                                                                           : RC_INVALID_NAME;
    }
    if (!S_ISREG(st.st_mode) || IsReadOnlyFile(folder, name, st))
        return RC_ACCESS_DENIED;
    p->targetName = name;
    return CheckNotInUse(p->target, st, InUseBy::AnyOpen);
}

} // namespace

Result BeginPendingFile(const char* target, FileHandle source, const char* tempFormat,
                        uint32_t tempCount, PendingFile** pending, FileHandle* handle,
                        bool* isSource) {
    if (InReadOnlyMode())
        return RC_WRITE_PROTECT;
    *pending = nullptr;
    *handle = NO_HANDLE;
    *isSource = false;
    auto p = std::make_unique<PendingFile>();
    Result rc = ResolveTargetPath(target, &p->target);
    if (rc != RC_OK)
        return rc;
    if (p->target.IsRoot())
        return RC_ACCESS_DENIED;
    if (!p->target.ParentExists() || !p->target.root.Valid())
        return RC_PATH_NOT_FOUND;
    if (p->target.folderStatusKnown)
        p->folderBefore = p->target.folderStatus;
    if (p->target.Exists()) {
        struct stat st, from;
        if (p->target.StatLast(&st)) {
            if (S_ISDIR(st.st_mode))
                return RC_ACCESS_DENIED;
            // The media file as its open recorded it, else as it is now.
            bool known = RecordedFileOf(source, &from.st_dev, &from.st_ino) ||
                         fstat(static_cast<int>(source), &from) == 0;
            if (known && from.st_dev == st.st_dev && from.st_ino == st.st_ino) {
                *isSource = true;
                return RC_ACCESS_DENIED;
            }
        }
    }
    rc = MakeTemporary(p.get(), tempFormat, tempCount);
    if (rc != RC_OK)
        return rc;
    *handle = static_cast<FileHandle>(p->file.Get());
    *pending = p.release();
    return RC_OK;
}

Result CommitPendingFile(PendingFile* pending, uint16_t date, uint16_t time, uint16_t attributes) {
    std::unique_ptr<PendingFile> p(pending);
    if (InReadOnlyMode())
        return RC_WRITE_PROTECT;
    Result rc = Stamp(p->file.Get(), date, time, attributes);
    if (rc == RC_OK)
        rc = CheckTargetNow(p.get());
    int folder = p->target.Parent();
    if (rc == RC_OK && renameat(folder, p->tempName.c_str(), folder, p->targetName.c_str()) != 0)
        rc = ResultFromErrno(errno);
    if (rc != RC_OK) {
        RemoveTemporary(p.get());
        return rc;
    }
    NoteChange(p.get(), p->tempName, p->targetName);
    p->tempName.clear();
    return RC_OK;
}

void DiscardPendingFile(PendingFile* pending) {
    std::unique_ptr<PendingFile> p(pending);
    if (p)
        RemoveTemporary(p.get());
}

Result FlushDrive(const char* path) {
    ResolvedPath resolved;
    Result rc = ResolveTargetPath(path, &resolved);
    if (rc != RC_OK)
        return rc;
    // syncfs refuses the O_PATH descriptor the lookup keeps.
    HostFd root(OpenInRoot(resolved.root.Get(), "", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.Valid())
        return ResultFromErrno(errno, RC_PATH_NOT_FOUND);
    if (syncfs(root.Get()) != 0)
        return ResultFromErrno(errno, RC_NOT_READY);
    return RC_OK;
}

Result FlushFile(const char* path) {
    ResolvedPath resolved;
    Result rc = ResolveTargetPath(path, &resolved);
    if (rc != RC_OK)
        return rc;
    HostFd file;
    rc = OpenExisting(resolved, O_RDONLY | O_NONBLOCK, &file);
    if (rc != RC_OK)
        return rc;
    if (fsync(file.Get()) != 0)
        return ResultFromErrno(errno, RC_NOT_READY);
    if (resolved.IsRoot())
        return RC_OK;
    // The name: fsync refuses the O_PATH descriptor the lookup keeps.
    HostFd folder(openat(resolved.Parent(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.Valid())
        return ResultFromErrno(errno, RC_PATH_NOT_FOUND);
    if (fsync(folder.Get()) != 0)
        return ResultFromErrno(errno, RC_NOT_READY);
    return RC_OK;
}

} // namespace qrx
