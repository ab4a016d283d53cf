/*
 * Turns the errno of a failed host call into the result code a target program understands, by a
 * linear search through one constant table. No state is kept and the global errno is not read, so
 * the caller passes in the value it saved.
 */
#include "platform/kernel/HostErrors.h"

#include <cerrno>

namespace qrx {

namespace {

struct ErrnoMapping {
    int hostErrno;
    Result result;
};

// The only place where host errno values turn into the codes target
// programs know. Kept as a table so that a review sees every mapping at once.
constexpr ErrnoMapping MAPPINGS[] = {
    {ENOENT, RC_FILE_NOT_FOUND},
    {ENOTDIR, RC_PATH_NOT_FOUND},
    {ELOOP, RC_PATH_NOT_FOUND},
    {EXDEV, RC_NOT_SAME_DEVICE},
    {EACCES, RC_ACCESS_DENIED},
    {EPERM, RC_ACCESS_DENIED},
    {EISDIR, RC_ACCESS_DENIED},
    {EROFS, RC_WRITE_PROTECT},
    {EEXIST, RC_FILE_EXISTS},
    {ENOTEMPTY, RC_DIRECTORY_NOT_EMPTY},
    {EBUSY, RC_SHARING_VIOLATION},
    {ETXTBSY, RC_SHARING_VIOLATION},
    {EAGAIN, RC_SHARING_VIOLATION},
    {EDEADLK, RC_LOCK_VIOLATION},
    {ENOSPC, RC_DISK_FULL},
    {EDQUOT, RC_DISK_FULL},
    {EFBIG, RC_DISK_FULL},
    {EMFILE, RC_TOO_MANY_OPEN_FILES},
    {ENFILE, RC_TOO_MANY_OPEN_FILES},
    {ENOMEM, RC_NOT_ENOUGH_MEMORY},
    {EBADF, RC_INVALID_HANDLE},
    {EINVAL, RC_INVALID_PARAMETER},
    {ESPIPE, RC_INVALID_FUNCTION},
    {EPIPE, RC_BROKEN_PIPE},
    {ENAMETOOLONG, RC_FILENAME_TOO_LONG},
    {ENOTSUP, RC_EAS_NOT_SUPPORTED},
    {ERANGE, RC_BUFFER_OVERFLOW},
    {E2BIG, RC_EA_LIST_INCONSISTENT},
    {EIO, RC_NOT_READY},
    {ENXIO, RC_NOT_READY},
    {ENODEV, RC_NOT_READY},
    {ENOMEDIUM, RC_NOT_READY},
    {ECHILD, RC_NO_CHILD_PROCESS},
    {ESRCH, RC_INVALID_PROCESS},
    {EINTR, RC_INTERRUPT},
};

} // namespace

// Several errno values share one code (ENOSPC, EDQUOT and EFBIG all give RC_DISK_FULL), so a
// result cannot be turned back into its errno. A value without a row, 0 included, yields
// `fallback` and not success.
Result ResultFromErrno(int hostErrno, Result fallback) {
    for (const ErrnoMapping& m : MAPPINGS)
        if (m.hostErrno == hostErrno)
            return m.result;
    return fallback;
}

} // namespace qrx
