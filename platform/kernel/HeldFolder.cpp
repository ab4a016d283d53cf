/*
 * Renames files and sets attributes inside a folder that stays open between calls, so the work
 * still reaches the same folder if its path is renamed meanwhile. The handle is the host
 * descriptor's own number: HoldFolder opens it, the caller owns it, and ReleaseFolder closes it.
 * Changes first pass the read-only mode check and the handle check, then turn target names into
 * host spellings through the folder's listing. Host calls then work relative to the descriptor,
 * never from a full path.
 */
#include "platform/kernel/HeldFolder.h"
#include "platform/kernel/ReadOnlyMode.h"

#include "platform/kernel/Country.h"
#include "platform/kernel/FileCensus.h"
#include "platform/kernel/FolderListing.h"
#include "platform/kernel/HostAttributes.h"
#include "platform/kernel/HostErrors.h"
#include "platform/kernel/ShareLocks.h"
#include "platform/kernel/TargetPath.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace qrx {

namespace {

// NO_FOLDER becomes -1, which IsHeldFolder refuses without asking the host.
int FdOf(FolderHandle folder) {
    return folder == NO_FOLDER ? -1 : static_cast<int>(folder);
}

bool IsHeldFolder(int fd) {
    struct stat st;
    return fd >= 0 && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

// The host spelling of the entry that the target name `name` finds in
// `dir`: the exact spelling first, else the first match without case.
// `found` false, with `hostName` the name as given, when there is none.
Result LookUp(int dir, const char* name, std::string* hostName, bool* found) {
    *found = false;
    // Separators and the dot names are refused so that a name can only mean an entry directly in
    // `dir`.
    if (name[0] == '\0' || std::strpbrk(name, "\\/") || std::strcmp(name, ".") == 0 ||
        std::strcmp(name, "..") == 0 || !IsTargetName(name, false))
        return RC_INVALID_NAME;
    if (!CodePageToUtf8(name, hostName))
        return RC_INVALID_NAME;
    // This reference keeps the listing alive while `entry` points into it, even if another thread
    // drops it from the cache.
    Listing listing;
    Result rc = ListFolder(dir, &listing);
    if (rc != RC_OK)
        return rc;
    // With "Readme" and "README" both on the host, asking for "README" gets that one, although
    // "Readme" is equal when folded.
    const ListedName* entry = listing->WithHostName(*hostName);
    if (!entry)
        entry = listing->FirstFoldedMatch(name);
    if (entry) {
        *hostName = entry->hostName;
        *found = true;
    }
    return RC_OK;
}

// 32 when another program, or another open through this layer, holds the
// plain file `name` of `dir`.
Result CheckNotHeld(int dir, const std::string& name, const struct stat& st) {
    if (HeldByOtherProcess(st.st_dev, st.st_ino))
        return RC_SHARING_VIOLATION;
    // O_NONBLOCK keeps the open from waiting should the name have become a pipe since `st` was
    // taken. A file that cannot be opened for reading counts as not held here.
    HostFd probe(openat(dir, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (probe.Valid() && OtherOpenHolds(probe.Get()))
        return RC_SHARING_VIOLATION;
    return RC_OK;
}

} // namespace

Result HoldFolder(const char* path, FolderHandle* folder) {
    if (!folder)
        return RC_INVALID_PARAMETER;
    *folder = NO_FOLDER;
    ResolvedPath resolved;
    Result rc = ResolveTargetPath(path, &resolved);
    if (rc != RC_OK)
        return rc;
    HostFd held;
    rc = OpenExisting(resolved, O_PATH | O_DIRECTORY, &held);
    // The last name is itself the folder wanted, so its absence is a missing path, not a missing
    // file.
    if (rc == RC_FILE_NOT_FOUND)
        return RC_PATH_NOT_FOUND;
    if (rc != RC_OK)
        return rc;
    if (!IsHeldFolder(held.Get()))
        return RC_PATH_NOT_FOUND;
    *folder = static_cast<FolderHandle>(held.Release());
    return RC_OK;
}

Result ReleaseFolder(FolderHandle folder) {
    int fd = FdOf(folder);
    if (!IsHeldFolder(fd))
        return RC_INVALID_HANDLE;
    close(fd);
    return RC_OK;
}

Result MoveInFolder(FolderHandle folder, const char* from, const char* to, bool replace) {
    if (InReadOnlyMode())
        return RC_WRITE_PROTECT;
    int dir = FdOf(folder);
    if (!IsHeldFolder(dir))
        return RC_INVALID_HANDLE;
    std::string source, target;
    bool sourceFound = false, targetFound = false;
    // Both names are looked up before a missing source is reported, so an invalid `to` is answered
    // first.
    Result rc = LookUp(dir, from, &source, &sourceFound);
    if (rc == RC_OK)
        rc = LookUp(dir, to, &target, &targetFound);
    if (rc != RC_OK)
        return rc;
    if (!sourceFound)
        return RC_FILE_NOT_FOUND;
    struct stat st;
    if (fstatat(dir, source.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return ResultFromErrno(errno, RC_FILE_NOT_FOUND);
    // The status is that of the entry itself, so links are refused along with folders.
    if (!S_ISREG(st.st_mode))
        return RC_ACCESS_DENIED;
    rc = CheckNotHeld(dir, source, st);
    if (rc != RC_OK)
        return rc;
    if (targetFound && target != source) {
        if (!replace)
            return RC_FILE_EXISTS;
        struct stat existing;
        if (fstatat(dir, target.c_str(), &existing, AT_SYMLINK_NOFOLLOW) != 0)
            return ResultFromErrno(errno, RC_FILE_NOT_FOUND);
        if (!S_ISREG(existing.st_mode) || IsReadOnlyFile(dir, target, existing))
            return RC_ACCESS_DENIED;
        rc = CheckNotHeld(dir, target, existing);
        if (rc != RC_OK)
            return rc;
    }
    if (!targetFound && !CodePageToUtf8(to, &target))
        return RC_INVALID_NAME;
    // One host rename: a replaced name never stands without a file.
    unsigned flags = targetFound ? 0 : RENAME_NOREPLACE;
    // RENAME_NOREPLACE makes the host refuse a name that appeared after the lookup, even when
    // `replace` is set.
    if (renameat2(dir, source.c_str(), dir, target.c_str(), flags) != 0)
        return errno == EEXIST ? RC_FILE_EXISTS : ResultFromErrno(errno);
    // No folder status was taken before the rename, so the kept listing cannot be updated in place
    // and is dropped.
    ForgetListing(dir);
    return RC_OK;
}

Result SetAttributesInFolder(FolderHandle folder, const char* name, uint16_t attributes) {
    if (InReadOnlyMode())
        return RC_WRITE_PROTECT;
    int dir = FdOf(folder);
    if (!IsHeldFolder(dir))
        return RC_INVALID_HANDLE;
    std::string entry;
    bool found = false;
    Result rc = LookUp(dir, name, &entry, &found);
    if (rc != RC_OK)
        return rc;
    if (!found)
        return RC_FILE_NOT_FOUND;
    // O_PATH needs no read permission on the file, and the status and the change both use this one
    // descriptor, so a rename in between cannot switch files.
    HostFd file(openat(dir, entry.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (!file.Valid() || fstat(file.Get(), &st) != 0)
        return ResultFromErrno(errno, RC_FILE_NOT_FOUND);
    if (S_ISREG(st.st_mode) && HeldByOtherProcess(st.st_dev, st.st_ino))
        return RC_SHARING_VIOLATION;
    return ApplyAttributes(file.Get(), st, attributes);
}

} // namespace qrx
