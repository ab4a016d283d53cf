#include "platform/kernel/DurableWrites.h"

#include "platform/kernel/Country.h"
#include "platform/kernel/FolderListing.h"
#include "platform/kernel/HostAttributes.h"
#include "platform/kernel/HostErrors.h"
#include "platform/kernel/InUse.h"
#include "platform/kernel/TargetPath.h"

#include <cerrno>
#include <fcntl.h>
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
    if (fstatat(*parent, path.hostNames.back().c_str(), st, AT_SYMLINK_NOFOLLOW) != 0)
        return ResultFromErrno(errno, RC_FILE_NOT_FOUND);
    return RC_OK;
}

// The file that the move would replace may go: a plain file, writable, that
// no other program holds. `name` receives its spelling on the disk.
Result CheckReplaceable(const ResolvedPath& target, int parent, std::string* name) {
    struct stat st;
    if (fstatat(parent, target.hostNames.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return ResultFromErrno(errno, RC_FILE_NOT_FOUND);
    if (!S_ISREG(st.st_mode) || IsReadOnlyFile(parent, target.hostNames.back(), st))
        return RC_ACCESS_DENIED; // a folder or link, or read-only: the target never replaces it
    *name = target.hostNames.back();
    return CheckNotInUse(target, st, InUseBy::AnyOpen);
}

} // namespace

Result RenameOver(const char* from, const char* to) {
    ResolvedPath source, target;
    Result rc = ResolveTargetPath(from, &source);
    if (rc == RC_OK)
        rc = ResolveTargetPath(to, &target);
    if (rc != RC_OK)
        return rc;
    if (!source.SameRoot(target))
        return RC_NOT_SAME_DEVICE;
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

} // namespace qrx
