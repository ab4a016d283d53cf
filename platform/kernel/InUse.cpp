#include "platform/kernel/InUse.h"

#include "platform/kernel/FileCensus.h"
#include "platform/kernel/ShareLocks.h"

#include <fcntl.h>

namespace qrx {

Result CheckNotInUse(const ResolvedPath& path, const struct stat& st, InUseBy which) {
    if (!S_ISREG(st.st_mode))
        return RC_OK;
    // A fresh open of the file sees the share marks of every other open,
    // and may tell that no one else has the file open at all.
    HostFd probe;
    bool opened = OpenExisting(path, O_RDONLY | O_NONBLOCK, &probe) == RC_OK;
    if (HeldByOtherProcess(st.st_dev, st.st_ino, opened ? probe.Get() : -1))
        return RC_SHARING_VIOLATION;
    if (!opened)
        return RC_OK;
    bool blocked =
        which == InUseBy::AnyOpen ? OtherOpenHolds(probe.Get()) : OtherOpenDeniesWrite(probe.Get());
    return blocked ? RC_SHARING_VIOLATION : RC_OK;
}

} // namespace qrx
