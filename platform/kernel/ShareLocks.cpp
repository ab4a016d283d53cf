#include "platform/kernel/ShareLocks.h"

#include "platform/kernel/Files.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace qrx {

namespace {

// Marker bytes live here, far past the 4 GB that 32-bit positions reach.
constexpr off_t MARK_BASE = 0x7FFF'FFFF'0000'0000;
constexpr off_t HAS_READ = 0;
constexpr off_t HAS_WRITE = 1;
constexpr off_t DENIES_READ = 2;
constexpr off_t DENIES_WRITE = 3;
constexpr off_t MARK_COUNT = 4;

struct flock Region(short type, off_t mark, off_t length = 1) {
    struct flock l {};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    l.l_start = MARK_BASE + mark;
    l.l_len = length;
    return l;
}

// True when an open other than `fd`'s holds a mark in the range.
bool Held(int fd, off_t mark, off_t length = 1) {
    struct flock l = Region(F_WRLCK, mark, length);
    if (fcntl(fd, F_OFD_GETLK, &l) != 0)
        return false;
    return l.l_type != F_UNLCK;
}

// Calls `each(first, length)` for every run of neighbouring marks that are
// set, so that neighbours cost one host call; false when one answers false.
template <typename Each> bool ForEachRun(const bool (&set)[MARK_COUNT], Each each) {
    for (off_t first = 0; first < MARK_COUNT;) {
        if (!set[first]) {
            ++first;
            continue;
        }
        off_t end = first;
        while (end < MARK_COUNT && set[end])
            ++end;
        if (!each(first, end - first))
            return false;
        first = end;
    }
    return true;
}

// True when an open other than `fd`'s holds one of the marks in `set`.
bool AnyHeld(int fd, const bool (&set)[MARK_COUNT]) {
    return !ForEachRun(set, [&](off_t first, off_t length) { return !Held(fd, first, length); });
}

bool PlaceAll(int fd, const bool (&set)[MARK_COUNT]) {
    // A read lock needs a readable fd, which the host tells by refusing it
    // (EBADF); a write-only one marks with a write lock.
    short type = F_RDLCK;
    return ForEachRun(set, [&](off_t first, off_t length) {
        struct flock l = Region(type, first, length);
        if (fcntl(fd, F_OFD_SETLK, &l) == 0)
            return true;
        if (errno != EBADF || type == F_WRLCK)
            return false;
        type = F_WRLCK;
        l = Region(type, first, length);
        return fcntl(fd, F_OFD_SETLK, &l) == 0;
    });
}

void Unplace(int fd) {
    struct flock l = Region(F_UNLCK, 0, MARK_COUNT);
    fcntl(fd, F_OFD_SETLK, &l);
}

// A pause before trying again, different for each thread, so that two
// opens that saw each other's marks do not meet again at once.
void PauseBeforeRetry(int attempt) {
    static thread_local unsigned jitter = static_cast<unsigned>(gettid()) * 2654435761u;
    jitter = jitter * 1103515245u + 12345u;
    usleep(static_cast<useconds_t>(100 * attempt + (jitter >> 16) % 200));
}

constexpr int TAKE_ATTEMPTS = 4;

} // namespace

ShareRequest ShareRequestOf(uint16_t openMode) {
    ShareRequest r{};
    uint16_t access = openMode & 0x0007;
    r.read = access == ACCESS_READ || access == ACCESS_READWRITE;
    r.write = access == ACCESS_WRITE || access == ACCESS_READWRITE;
    uint16_t share = openMode & 0x0070;
    r.denyRead = share == SHARE_DENY_READ || share == SHARE_DENY_READWRITE;
    r.denyWrite = share == SHARE_DENY_WRITE || share == SHARE_DENY_READWRITE;
    return r;
}

// The marks go on first and the others' are read after: of two opens that
// conflict, the one that looks last always sees the other's marks, so both
// can never pass, and no whole-file lock is needed (a host program's own
// flock then stands in no one's way). Two opens that look at the same moment
// may both see each other and step back; trying again after a short pause
// tells that from a lasting conflict.
Result TakeShareMarks(int fd, const ShareRequest& r) {
    bool conflicts[MARK_COUNT] = {};
    conflicts[DENIES_READ] = r.read;
    conflicts[DENIES_WRITE] = r.write;
    conflicts[HAS_READ] = r.denyRead;
    conflicts[HAS_WRITE] = r.denyWrite;
    bool marks[MARK_COUNT] = {};
    marks[HAS_READ] = r.read;
    marks[HAS_WRITE] = r.write;
    marks[DENIES_READ] = r.denyRead;
    marks[DENIES_WRITE] = r.denyWrite;
    for (int attempt = 1;; ++attempt) {
        if (PlaceAll(fd, marks) && !AnyHeld(fd, conflicts))
            return RC_OK;
        Unplace(fd);
        if (attempt == TAKE_ATTEMPTS)
            return RC_SHARING_VIOLATION;
        PauseBeforeRetry(attempt);
    }
}

bool OtherOpenDeniesWrite(int fd) {
    return Held(fd, DENIES_WRITE);
}

bool OtherOpenHolds(int fd) {
    return Held(fd, 0, MARK_COUNT);
}

bool IsShareMark(long long start) {
    return start >= MARK_BASE && start < MARK_BASE + MARK_COUNT;
}

} // namespace qrx
