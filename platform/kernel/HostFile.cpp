/*
 * Replaces a whole host file by writing the bytes to a temporary beside it and renaming that over
 * the target, and removes the temporary when a later step fails.
 */
#include "platform/kernel/HostFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace qrx {

namespace {

bool Fail(std::string* error, const std::string& what, const std::string& path) {
    if (error)
        *error = what + " " + path + ": " + std::strerror(errno);
    return false;
}

} // namespace

bool WriteWholeHostFile(const std::string& hostPath, const std::string& bytes, std::string* error) {
    // The process id keeps two processes that write the same target off each other's temporary.
    std::string temporary = hostPath + ".tmp-" + std::to_string(getpid());
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return Fail(error, "cannot create", temporary);
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // The message is built first, because close and unlink may overwrite the errno it
            // quotes.
            Fail(error, "cannot write", temporary);
            close(fd);
            unlink(temporary.c_str());
            return false;
        }
        done += static_cast<size_t>(n);
    }
    // close can still report a write error, so it is checked before the rename.
    if (close(fd) != 0) {
        Fail(error, "cannot write", temporary);
        unlink(temporary.c_str());
        return false;
    }
    if (rename(temporary.c_str(), hostPath.c_str()) != 0) {
        Fail(error, "cannot move to", hostPath);
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace qrx
