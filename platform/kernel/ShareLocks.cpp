#include "platform/kernel/ShareLocks.h"

#include "platform/kernel/Files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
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
    // A read lock needs a readable fd; a write-only one marks with a write lock.
    int mode = fcntl(fd, F_GETFL);
    short type = (mode & O_ACCMODE) == O_WRONLY ? F_WRLCK : F_RDLCK;
    return ForEachRun(set, [&](off_t first, off_t length) {
        struct flock l = Region(type, first, length);
        return fcntl(fd, F_OFD_SETLK, &l) == 0;
    });
}

void Unplace(int fd) {
    struct flock l = Region(F_UNLCK, 0, MARK_COUNT);
    fcntl(fd, F_OFD_SETLK, &l);
}

// Serialises check-and-take among all opens of the file, across processes.
// Opens hold it only for that moment; a host program that keeps a whole-file
// lock of its own makes the open answer 32 after a while instead of hanging.
class Guard {
  public:
    explicit Guard(int fd) : fd_(fd) {
        for (int attempt = 0; attempt < GUARD_ATTEMPTS; ++attempt) {
            if (flock(fd_, LOCK_EX | LOCK_NB) == 0) {
                held_ = true;
                return;
            }
            if (errno != EWOULDBLOCK && errno != EINTR) {
                busy_ = false; // no whole-file locks here: go on unguarded
                return;
            }
            usleep(GUARD_PAUSE_MICROSECONDS);
        }
    }
    ~Guard() {
        if (held_)
            flock(fd_, LOCK_UN);
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    // False when another holder kept the lock for the whole wait.
    bool Usable() const { return held_ || !busy_; }

  private:
    static constexpr int GUARD_ATTEMPTS = 1000;
    static constexpr useconds_t GUARD_PAUSE_MICROSECONDS = 1000;
    int fd_;
    bool held_ = false;
    bool busy_ = true;
};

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

Result TakeShareMarks(int fd, const ShareRequest& r) {
    Guard guard(fd);
    if (!guard.Usable())
        return RC_SHARING_VIOLATION;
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
    if (AnyHeld(fd, conflicts))
        return RC_SHARING_VIOLATION;
    if (!PlaceAll(fd, marks)) {
        Unplace(fd);
        return RC_SHARING_VIOLATION;
    }
    return RC_OK;
}

bool OtherOpenDeniesWrite(int fd) {
    return Held(fd, DENIES_WRITE);
}

bool OtherOpenHolds(int fd) {
    return Held(fd, 0, MARK_COUNT);
}

} // namespace qrx
