#pragma once
// Inside the kernel layer only: a folder's entries read straight from the
// host with getdents64. A directory stream would ask the host three more
// things of the descriptor first.

#include <cerrno>
#include <cstddef>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace qrx {

// One entry as getdents64 hands them out.
struct HostDirent64 {
    ino64_t d_ino;
    off64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

// Calls `visit` with each entry but "." and ".." of the folder `fd` (open
// for reading), read `size` bytes at a time into `buffer` (8-byte aligned).
// Answers 0, or the errno of the read that failed.
template <typename Visit> int ReadHostEntries(int fd, char* buffer, size_t size, Visit&& visit) {
    for (;;) {
        long got = syscall(SYS_getdents64, fd, buffer, size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        if (got == 0)
            return 0;
        for (long at = 0; at < got;) {
            const auto* e = reinterpret_cast<const HostDirent64*>(buffer + at);
            at += e->d_reclen;
            const char* name = e->d_name;
            if (name[0] == '.' && (!name[1] || (name[1] == '.' && !name[2])))
                continue;
            visit(*e);
        }
    }
}

} // namespace qrx
