/*
 * Carries out operations on whole target paths against the host's file system. A path is first
 * resolved into a ResolvedPath; the helpers then open its parent folder and act on the last host
 * name relative to that descriptor. The functions that change the disk refuse at once in read-only
 * mode and make their checks before the first change. Adding, removing or moving an entry is
 * reported through the NoteEntry calls only after the host has done it, so that kept listings
 * agree with the disk. The current drive and directory live elsewhere; the code here validates
 * them and passes them on.
 */
#include "platform/kernel/Paths.h"
#include "platform/kernel/ReadOnlyMode.h"

#include "platform/kernel/Country.h"
#include "platform/kernel/FileCensus.h"
#include "platform/kernel/FileInfo.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/HostAttributes.h"
#include "platform/kernel/HostErrors.h"
#include "platform/kernel/InUse.h"
#include "platform/kernel/MachineState.h"
#include "platform/kernel/ShareLocks.h"
#include "platform/kernel/TargetPath.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace qrx {

namespace {

// The three write bits stand for one property here: a source with none of them set makes its copy
// read-only too.
constexpr mode_t WRITE_BITS = S_IWUSR | S_IWGRP | S_IWOTH;

// The terminating zero counts towards `capacity`, so "C:\A" needs 5 bytes. On overflow `out` is
// left untouched rather than cut.
Result CopyText(const std::string& text, char* out, uint16_t capacity) {
    if (!out || text.size() + 1 > capacity)
        return RC_BUFFER_OVERFLOW;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return RC_OK;
}

// Empty for a root, which has no last name; callers rule the root out before they hand the result
// to a host call.
std::string LastHostName(const ResolvedPath& path) {
    return path.hostNames.empty() ? std::string() : path.hostNames.back();
}

// The entry itself (a link is not followed), in its parent folder.
Result StatEntry(const ResolvedPath& path, int* parent, struct stat* st) {
    if (path.IsRoot())
        return RC_ACCESS_DENIED;
    // A missing last name and a missing folder on the way to it give different codes, which
    // RemoveDirectory later merges.
    if (!path.Exists())
        return path.ParentExists() ? RC_FILE_NOT_FOUND : RC_PATH_NOT_FOUND;
    Result rc = OpenParent(path, parent);
    if (rc != RC_OK)
        return rc;
    if (!path.StatLast(st))
        return ResultFromErrno(errno, RC_FILE_NOT_FOUND);
    return RC_OK;
}

// The folder that a new, moved or overwritten entry goes into: 5 for the
// root itself, 3 when the folder is missing.
Result OpenFolderFor(const ResolvedPath& path, int* parent) {
    if (path.IsRoot())
        return RC_ACCESS_DENIED;
    return OpenParent(path, parent);
}

// Resolves `path` and finds the entry it names, as StatEntry does.
Result FindEntry(const char* path, ResolvedPath* resolved, int* parent, struct stat* st) {
    Result rc = ResolveTargetPath(path, resolved);
    if (rc != RC_OK)
        return rc;
    return StatEntry(*resolved, parent, st);
}

// Removes the entry (`flags` AT_REMOVEDIR for a folder); the parent's kept
// listing follows.
Result RemoveEntry(const ResolvedPath& path, int parent, int flags) {
    // POSIX lets the host report a folder that still has entries as EEXIST or ENOTEMPTY; the first
    // is translated here, since elsewhere it means that a name is taken.
    if (unlinkat(parent, LastHostName(path).c_str(), flags) != 0)
        return errno == EEXIST ? RC_DIRECTORY_NOT_EMPTY : ResultFromErrno(errno);
    // Reached only after the host removed the entry, so a failed removal leaves the kept listing
    // as it was.
    NoteEntryRemoved(path);
    return RC_OK;
}

// Copies from the current offsets of both descriptors to the end of `from`. The caller must have
// emptied `to` already, as nothing here cuts off a longer old tail.
Result CopyContents(int from, int to) {
    char buffer[65536];
    for (;;) {
        ssize_t got = read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return ResultFromErrno(errno);
        if (got == 0)
            return RC_OK;
        // A write may take fewer bytes than asked: if 65536 were read and 4096 went out, the next
        // round sends the remaining 61440 from buffer + 4096.
        for (ssize_t put = 0; put < got;) {
            ssize_t n = write(to, buffer + put, static_cast<size_t>(got - put));
            if (n < 0 && errno == EINTR)
                continue;
            // A write that fails for a reason other than an interruption, or that takes nothing,
            // counts as a full disk.
            if (n <= 0)
                return RC_DISK_FULL;
            put += n;
        }
    }
}

// Every host extended attribute of `from`, the private ones included, and
// none that `to` had before.
Result CopyHostAttributes(int from, int to) {
    // Each list is a run of zero-terminated names, so a step is the name's length plus one:
    // "user.a" starts at 0 and the next name at 7. The names are collected before the first
    // removal, so removing does not disturb the walk.
    std::string old, names;
    if (ListHostAttributes(to, &old))
        for (size_t at = 0; at < old.size(); at += std::strlen(old.c_str() + at) + 1)
            if (std::strncmp(old.c_str() + at, "user.", 5) == 0)
                RemoveHostAttribute(to, old.c_str() + at);
    if (!ListHostAttributes(from, &names))
        return RC_OK; // a host without extended attributes has none to copy
    for (size_t at = 0; at < names.size(); at += std::strlen(names.c_str() + at) + 1) {
        std::string name = names.c_str() + at;
        std::string value;
        // Names outside "user." belong to the host and are passed over, as is an attribute whose
        // value cannot be read.
        if (name.compare(0, 5, "user.") != 0 || !GetHostAttribute(from, name, &value))
            continue;
        if (!SetHostAttribute(to, name, value))
            return errno == ENOTSUP ? RC_EAS_NOT_SUPPORTED : ResultFromErrno(errno);
    }
    return RC_OK;
}

// The order matters: contents first, because writing would move the modification time again, then
// attributes, times, and the write bits last, because Linux ties setting user attributes to the
// file's write permission.
Result CopyOpenFile(int from, int to, const struct stat& source) {
    Result rc = CopyContents(from, to);
    if (rc == RC_OK)
        rc = CopyHostAttributes(from, to);
    if (rc != RC_OK)
        return rc;
    struct timespec times[2] = {source.st_atim, source.st_mtim};
    if (futimens(to, times) != 0)
        return ResultFromErrno(errno);
    struct stat target;
    if (fstat(to, &target) != 0)
        return ResultFromErrno(errno);
    // Only a source without write bits changes the mode: with a target of 0644 the result is 0444.
    // Otherwise the target keeps the mode it has.
    mode_t mode = (target.st_mode & 07777 & ~WRITE_BITS) | (source.st_mode & WRITE_BITS);
    if ((source.st_mode & WRITE_BITS) == 0 && fchmod(to, mode) != 0)
        return ResultFromErrno(errno);
    return RC_OK;
}

// Whether `size` bytes fit in place of the file `fd` holds now: within the
// host's file-size limit and the free space of its file system, counting
// the blocks the file gives back. Unknown figures leave it to the writes.
Result CheckRoomFor(int fd, off_t size) {
    struct rlimit limit;
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        static_cast<rlim_t>(size) > limit.rlim_cur)
        return RC_DISK_FULL;
    struct statvfs vfs;
    struct stat st;
    if (fstatvfs(fd, &vfs) != 0 || fstat(fd, &st) != 0)
        return RC_OK;
    // Only root may use the blocks that the file system holds in reserve, so other users are
    // measured by the smaller figure.
    uint64_t blocks = geteuid() == 0 ? vfs.f_bfree : vfs.f_bavail;
    // st_blocks counts units of 512 bytes whatever the block size. With 10 free blocks of 4096 and
    // 16 units held by the old file, the room is 40960 + 8192 = 49152 bytes; a size of 49153 is
    // refused.
    uint64_t room = blocks * vfs.f_frsize + static_cast<uint64_t>(st.st_blocks) * 512;
    return static_cast<uint64_t>(size) > room ? RC_DISK_FULL : RC_OK;
}

// Removes entry `name` of `folder` when it is still the file `fd` holds.
void RemoveIfStill(int folder, const std::string& name, int fd) {
    // The name may have been given to another file meanwhile, so device and inode must match. `fd`
    // is still open, which keeps its inode number from being used again.
    struct stat made, now;
    if (fstat(fd, &made) == 0 && fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        made.st_dev == now.st_dev && made.st_ino == now.st_ino)
        unlinkat(folder, name.c_str(), 0);
    ForgetListing(folder);
}

// Finds whether `path` is the drive's current directory or a folder above it, by comparing names
// from the root down without regard to case. With A\B\C current, A\B matches in both names and is
// refused; with A current, A\B is longer and passes.
Result CheckNotCurrentDirectory(const ResolvedPath& path) {
    if (!path.drive)
        return RC_OK;
    std::vector<std::string> current = CurrentDirectoryOf(path.drive);
    if (current.size() < path.targetNames.size())
        return RC_OK;
    for (size_t i = 0; i < path.targetNames.size(); ++i)
        if (CompareNoCase(current[i].c_str(), path.targetNames[i].c_str()) != 0)
            return RC_OK;
    return RC_CURRENT_DIRECTORY;
}

} // namespace

Result QueryFullPath(const char* path, char* fullPath, uint16_t capacity) {
    ResolvedPath resolved;
    Result rc = ResolveTargetPath(path, &resolved, LastName::Wildcards);
    if (rc != RC_OK)
        return rc;
    return CopyText(resolved.TargetFull(), fullPath, capacity);
}

// Both names are resolved together by ResolveMove, then the source, the target folder and any
// entry under the new name are checked before the host renames anything.
Result RenameFile(const char* from, const char* to) {
    if (InReadOnlyMode())
        return RC_WRITE_PROTECT;
    ResolvedPath source, target;
    Result rc = ResolveMove(from, to, &source, &target);
    if (rc != RC_OK)
        return rc;
    int sourceParent, targetParent;
    struct stat st;
    rc = StatEntry(source, &sourceParent, &st);
    if (rc != RC_OK)
        return rc;
    // Moving a current directory (or one above it) would leave the drive's
    // current directory naming a folder that is gone.
    rc = S_ISDIR(st.st_mode) ? CheckNotCurrentDirectory(source) : RC_OK;
    if (rc != RC_OK)
        return rc;
    rc = OpenFolderFor(target, &targetParent);
    if (rc != RC_OK)
        return rc;
    // The new name is spelt as given, not as the lookup found it.
    std::string newName;
    if (!CodePageToUtf8(target.givenName.c_str(), &newName))
        return RC_INVALID_NAME;
    struct stat existing;
    if (fstatat(targetParent, LastHostName(target).c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        // Only a change of the name's case may land on an existing entry: itself.
        if (existing.st_dev != st.st_dev || existing.st_ino != st.st_ino)
            return RC_ACCESS_DENIED;
        // The spelling is unchanged too, so nothing is left to do. This returns before the in-use
        // check, so renaming an open file to its own name succeeds.
        if (newName == LastHostName(source))
            return RC_OK;
    }
    rc = CheckNotInUse(source, st, InUseBy::AnyOpen);
    if (rc != RC_OK)
        return rc;
    if (renameat2(sourceParent, LastHostName(source).c_str(), targetParent, newName.c_str(),
                  RENAME_NOREPLACE) != 0 &&
        !(errno == EEXIST &&
          renameat(sourceParent, LastHostName(source).c_str(), targetParent, newName.c_str()) == 0))
        return ResultFromErrno(errno);
    NoteEntryMoved(source, target, newName, S_ISLNK(st.st_mode));
    return RC_OK;
}

Result DeleteFile(const char* path) {
    if (InReadOnlyMode())
        return RC_WRITE_PROTECT;
    ResolvedPath resolved;
    int parent;
    struct stat st;
    Result rc = FindEntry(path, &resolved, &parent, &st);
    if (rc != RC_OK)
        return rc;
    // Folders go through RemoveDirectory, which also guards the current directory.
    if (S_ISDIR(st.st_mode))
        return RC_ACCESS_DENIED;
    if (IsReadOnlyFile(parent, LastHostName(resolved), st))
        return RC_ACCESS_DENIED; // read-only: the target never deletes it
    rc = CheckNotInUse(resolved, st, InUseBy::AnyOpen);
    if (rc != RC_OK)
        return rc;
    return RemoveEntry(resolved, parent, 0);
}

// Works in two ways after the source is open and marked: an existing target is overwritten in
// place and keeps its entry, while a new one is created and removed again if the copy fails.
Result CopyFile(const char* from, const char* to, uint16_t options) {
    if (InReadOnlyMode())
        return RC_WRITE_PROTECT;
    ResolvedPath source, target;
    Result rc = ResolveTargetPath(from, &source);
    if (rc == RC_OK)
        rc = ResolveTargetPath(to, &target);
    if (rc != RC_OK)
        return rc;
    HostFd in;
    // O_NONBLOCK keeps the open from waiting for a writer when the name is a pipe; the
    // regular-file test below then turns it away.
    rc = OpenExisting(source, O_RDONLY | O_NONBLOCK, &in);
    if (rc != RC_OK)
        return rc;
    struct stat st;
    if (fstat(in.Get(), &st) != 0)
        return ResultFromErrno(errno);
    if (!S_ISREG(st.st_mode))
        return RC_ACCESS_DENIED;
    // Copying reads the source: an open that denies reading forbids it.
    rc = TakeShareMarks(in.Get(), ShareRequest{true, false, false, false});
    if (rc != RC_OK)
        return rc;
    int targetParent;
    rc = OpenFolderFor(target, &targetParent);
    if (rc != RC_OK)
        return rc;
    HostFd out;
    if (target.Exists()) {
        if (!(options & COPY_REPLACE))
            return RC_FILE_EXISTS;
        HostFd probe;
        struct stat existing;
        // O_PATH gives a descriptor for looking at the target without opening its contents, so the
        // checks can run before write access is asked for.
        rc = OpenExisting(target, O_PATH, &probe);
        if (rc != RC_OK)
            return rc;
        fstat(probe.Get(), &existing);
        if (S_ISDIR(existing.st_mode))
            return RC_ACCESS_DENIED;
        // Truncating the target would empty the source before it is read, also when two names lead
        // to the same file.
        if (existing.st_dev == st.st_dev && existing.st_ino == st.st_ino)
            return RC_ACCESS_DENIED; // onto itself
        if (IsReadOnlyFile(probe.Get(), "", existing))
            return RC_ACCESS_DENIED;
        if (HeldByOtherProcess(existing.st_dev, existing.st_ino))
            return RC_SHARING_VIOLATION;
        // A file its record makes writable gets back the write bit it lacks.
        rc = PrepareToWrite(probe.Get(), "", existing);
        if (rc != RC_OK)
            return rc;
        rc = OpenExisting(target, O_RDWR | O_NONBLOCK, &out);
        if (rc == RC_ACCESS_DENIED)
            rc = OpenExisting(target, O_WRONLY | O_NONBLOCK, &out);
        // Overwriting is writing: the opens of others must allow it.
        if (rc == RC_OK)
            rc = TakeShareMarks(out.Get(), ShareRequest{false, true, false, true});
        if (rc != RC_OK)
            return rc;
        // The old contents go only when the new ones fit.
        rc = CheckRoomFor(out.Get(), st.st_size);
        if (rc != RC_OK)
            return rc;
        // This is the first step that loses old data, so every check that can refuse the copy has
        // to stay above it.
        if (ftruncate(out.Get(), 0) != 0)
            return ResultFromErrno(errno);
        // The entry was there before the copy, so a failure from here on returns without removing
        // it.
        return CopyOpenFile(in.Get(), out.Get(), st);
    }
    // O_EXCL makes the call fail if the name has appeared since it was resolved, so the cleanup
    // below deals only with a file made here.
    out = HostFd(openat(targetParent, LastHostName(target).c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (!out.Valid())
        return ResultFromErrno(errno);
    NoteEntryAdded(target);
    rc = CopyOpenFile(in.Get(), out.Get(), st);
    // A copy that did not complete leaves no target behind.
    if (rc != RC_OK)
        RemoveIfStill(targetParent, LastHostName(target), out.Get());
    return rc;
}

Result CreateDirectory(const char* path) {
    if (InReadOnlyMode())
        return RC_WRITE_PROTECT;
    ResolvedPath resolved;
    Result rc = ResolveTargetPath(path, &resolved);
    if (rc != RC_OK)
        return rc;
    if (resolved.Exists())
        return RC_ACCESS_DENIED;
    int parent;
    rc = OpenFolderFor(resolved, &parent);
    if (rc != RC_OK)
        return rc;
    // EEXIST means the name appeared after the check above; it gets the same code as one found
    // there.
    if (mkdirat(parent, LastHostName(resolved).c_str(), 0777) != 0)
        return errno == EEXIST ? RC_ACCESS_DENIED : ResultFromErrno(errno);
    NoteEntryAdded(resolved);
    return RC_OK;
}

Result RemoveDirectory(const char* path) {
    if (InReadOnlyMode())
        return RC_WRITE_PROTECT;
    ResolvedPath resolved;
    int parent;
    struct stat st;
    Result rc = FindEntry(path, &resolved, &parent, &st);
    // A missing folder, a missing parent and, below, a name that is not a folder all give the same
    // code.
    if (rc == RC_FILE_NOT_FOUND)
        return RC_PATH_NOT_FOUND;
    if (rc != RC_OK)
        return rc;
    if (!S_ISDIR(st.st_mode))
        return RC_PATH_NOT_FOUND;
    rc = CheckNotCurrentDirectory(resolved);
    if (rc != RC_OK)
        return rc;
    // Whether the folder is empty is left to the host, which refuses the removal otherwise.
    return RemoveEntry(resolved, parent, AT_REMOVEDIR);
}

Result SetCurrentDrive(uint16_t drive) {
    if (drive < 1 || drive > 26)
        return RC_INVALID_DRIVE;
    // Drive 3 gives 'A' + 2, that is 'C'. The range check comes first so that the sum stays a
    // letter.
    char letter = static_cast<char>('A' + drive - 1);
    if (!CurrentMachine().drives.count(letter))
        return RC_INVALID_DRIVE;
    SetCurrentDriveNumber(drive);
    return RC_OK;
}

Result SetCurrentDirectory(const char* path) {
    ResolvedPath resolved;
    Result rc = ResolveTargetPath(path, &resolved);
    if (rc != RC_OK)
        return rc;
    if (!resolved.drive)
        return RC_PATH_NOT_FOUND; // a share has no current directory
    // Opening proves that the path exists and is a folder; what is stored is the list of target
    // names, not the descriptor.
    HostFd folder;
    rc = OpenExisting(resolved, O_PATH | O_DIRECTORY, &folder);
    if (rc != RC_OK)
        return RC_PATH_NOT_FOUND;
    SetCurrentDirectoryOf(resolved.drive, resolved.targetNames);
    return RC_OK;
}

Result QueryCurrentDirectory(uint16_t drive, char* path, uint16_t capacity) {
    // Zero asks for the current drive, and the number found is then checked like a given one.
    if (drive == 0)
        drive = CurrentDriveNumber();
    if (drive < 1 || drive > 26)
        return RC_INVALID_DRIVE;
    char letter = static_cast<char>('A' + drive - 1);
    if (!CurrentMachine().drives.count(letter))
        return RC_INVALID_DRIVE;
    std::string text;
    // The names A and B give "A\B", with no leading backslash. At the root the text is empty and
    // still needs one byte for its zero.
    for (const std::string& name : CurrentDirectoryOf(letter))
        text += (text.empty() ? "" : "\\") + name;
    return CopyText(text, path, capacity);
}

Result HostPathOf(const char* path, std::string* hostPath) {
    if (!hostPath)
        return RC_INVALID_PARAMETER;
    ResolvedPath resolved;
    Result rc = ResolveTargetPath(path, &resolved, LastName::Wildcards);
    if (rc != RC_OK)
        return rc;
    // The deepest existing folder as the host sees it, links resolved inside the root.
    size_t known = resolved.found;
    HostFd deepest;
    while (!deepest.Valid()) {
        deepest = HostFd(
            OpenInRoot(resolved.root.Get(), resolved.HostRelative(known), O_PATH | O_CLOEXEC));
        if (!deepest.Valid() && known-- == 0)
            return RC_PATH_NOT_FOUND;
    }
    char buffer[PATH_MAX];
    // The link under /proc names the opened folder as the host knows it. readlink writes no
    // terminating zero, so the length it returns bounds the string.
    ssize_t length = readlink(deepest.ProcPath().c_str(), buffer, sizeof buffer - 1);
    if (length < 0)
        return ResultFromErrno(errno);
    std::string result(buffer, static_cast<size_t>(length));
    for (size_t i = known; i < resolved.hostNames.size(); ++i)
        result += "/" + resolved.hostNames[i];
    *hostPath = result;
    return RC_OK;
}

} // namespace qrx
