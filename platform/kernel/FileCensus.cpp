#include "platform/kernel/FileCensus.h"

#include "platform/kernel/ShareLocks.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace qrx {

namespace {

using Clock = std::chrono::steady_clock;
using FileId = std::pair<dev_t, ino_t>;

// Long enough for one pass over a product's files, short enough that a
// program the user has just closed is seen as gone at the next Retry.
constexpr auto CENSUS_LIFETIME = std::chrono::milliseconds(1000);
// Lease probes answered since the last scan before a scan is taken anyway:
// a caller asking about many files is served cheaper by one scan.
constexpr int PROBES_BEFORE_SCAN = 8;

// Which processes held each file when the scan was taken.
using Holders = std::map<FileId, std::vector<pid_t>>;

struct Census {
    std::mutex lock;
    bool valid = false;
    Clock::time_point takenAt;
    Holders held;
    int probesSinceScan = 0;
};

Census& TheCensus() {
    static Census census;
    return census;
}

bool IsNumber(const char* text) {
    if (!*text)
        return false;
    for (; *text; ++text)
        if (*text < '0' || *text > '9')
            return false;
    return true;
}

void AddOpenFiles(pid_t pid, Holders* held) {
    std::string process = "/proc/" + std::to_string(pid);
    std::string fdFolder = process + "/fd";
    DIR* d = opendir(fdFolder.c_str());
    if (!d)
        return; // gone, or another user's
    while (dirent* e = readdir(d)) {
        if (!IsNumber(e->d_name))
            continue;
        struct stat st;
        if (stat((fdFolder + "/" + e->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            (*held)[{st.st_dev, st.st_ino}].push_back(pid);
    }
    closedir(d);
}

// Lines of maps: "start-end perms offset major:minor inode path".
void AddMappedFiles(pid_t pid, Holders* held) {
    std::string process = "/proc/" + std::to_string(pid);
    FILE* maps = fopen((process + "/maps").c_str(), "re");
    if (!maps)
        return;
    char line[4096];
    while (fgets(line, sizeof line, maps)) {
        unsigned major = 0, minor = 0;
        unsigned long long inode = 0;
        if (sscanf(line, "%*s %*s %*s %x:%x %llu", &major, &minor, &inode) == 3 && inode != 0)
            (*held)[{makedev(major, minor), static_cast<ino_t>(inode)}].push_back(pid);
    }
    fclose(maps);
}

void AddProcess(pid_t pid, Holders* held) {
    AddOpenFiles(pid, held);
    AddMappedFiles(pid, held);
}

Holders ScanProcesses() {
    Holders held;
    pid_t self = getpid();
    DIR* proc = opendir("/proc");
    if (!proc)
        return held;
    while (dirent* e = readdir(proc)) {
        if (!IsNumber(e->d_name))
            continue;
        pid_t pid = static_cast<pid_t>(std::atol(e->d_name));
        if (pid != self)
            AddProcess(pid, &held);
    }
    closedir(proc);
    return held;
}

// True when descriptor `fd` of process `pid` is an open through this layer:
// its open file description carries share marks, which /proc shows among
// the descriptor's own locks (for an inherited copy as well).
bool CarriesShareMarks(pid_t pid, const char* fd) {
    std::string info = "/proc/" + std::to_string(pid) + "/fdinfo/" + fd;
    FILE* in = fopen(info.c_str(), "re");
    if (!in)
        return false;
    // "lock:\t1: OFDLCK ADVISORY  READ -1 fe:00:1234 START END"
    bool marked = false;
    char line[256];
    while (!marked && fgets(line, sizeof line, in)) {
        if (std::strncmp(line, "lock:", 5) != 0 || !std::strstr(line, "OFDLCK"))
            continue;
        long long start = 0;
        char end[32];
        const char* last = std::strrchr(line, ':'); // the inode's, before START
        marked = last && sscanf(last, ":%*u %lld %31s", &start, end) == 2 && IsShareMark(start);
    }
    fclose(in);
    return marked;
}

// Whether `pid` holds the file now as a host program does: mapped, or open
// through a descriptor without share marks. An open that carries them is
// another of our programs (or a child with an inherited handle) and is
// judged by the share modes instead.
bool HoldsAsHostProgram(pid_t pid, const FileId& file) {
    std::string fdFolder = "/proc/" + std::to_string(pid) + "/fd";
    bool held = false;
    if (DIR* d = opendir(fdFolder.c_str())) {
        while (!held) {
            dirent* e = readdir(d);
            if (!e)
                break;
            struct stat st;
            held = IsNumber(e->d_name) && stat((fdFolder + "/" + e->d_name).c_str(), &st) == 0 &&
                   FileId{st.st_dev, st.st_ino} == file && !CarriesShareMarks(pid, e->d_name);
        }
        closedir(d);
    }
    if (held)
        return true;
    Holders mapped;
    AddMappedFiles(pid, &mapped);
    return mapped.count(file) != 0;
}

// A hit in a scan up to a second old may be stale: the holder may have let
// the file go, or the file was deleted and its inode reused by a new one.
// Asking the recorded holders again costs little, and only on a hit.
bool StillHeld(const FileId& file, std::vector<pid_t> holders) {
    std::sort(holders.begin(), holders.end());
    holders.erase(std::unique(holders.begin(), holders.end()), holders.end());
    for (pid_t pid : holders)
        if (HoldsAsHostProgram(pid, file))
            return true;
    return false;
}

// A write lease is granted only while no other open of the file exists on
// the host, ours or another process's, a mapping included; it is given back
// at once. A lease breaker would signal this process while the lease
// stands: the signal is one whose default is to be ignored.
bool LeaseGranted(int fd) {
    if (fcntl(fd, F_SETSIG, SIGURG) != 0 || fcntl(fd, F_SETLEASE, F_WRLCK) != 0)
        return false;
    fcntl(fd, F_SETLEASE, F_UNLCK);
    return true;
}

// Whether this host's leases see readers: older hosts count only writers
// for them, which would take a file another program reads for one no one
// holds. Asked once, with a file of memory opened twice for reading.
bool LeasesSeeReaders() {
    static const bool seen = [] {
        int memory = memfd_create("qrx-lease", MFD_CLOEXEC);
        if (memory < 0)
            return false;
        std::string path = "/proc/self/fd/" + std::to_string(memory);
        int probe = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        int reader = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        close(memory);
        bool refusedWithAReader = probe >= 0 && reader >= 0 && !LeaseGranted(probe);
        if (reader >= 0)
            close(reader);
        bool grantedAlone = refusedWithAReader && LeaseGranted(probe);
        if (probe >= 0)
            close(probe);
        return grantedAlone;
    }();
    return seen;
}

// True when `readable` is open on the file asked about and is its only open.
bool OnlyOpen(int readable, const FileId& file) {
    struct stat st;
    return fstat(readable, &st) == 0 && S_ISREG(st.st_mode) &&
           FileId{st.st_dev, st.st_ino} == file && LeasesSeeReaders() && LeaseGranted(readable);
}

} // namespace

bool HeldByOtherProcess(dev_t dev, ino_t ino, int readable) {
    Census& c = TheCensus();
    std::lock_guard<std::mutex> guard(c.lock);
    Clock::time_point now = Clock::now();
    if (!c.valid || now - c.takenAt > CENSUS_LIFETIME) {
        if (readable >= 0 && c.probesSinceScan < PROBES_BEFORE_SCAN &&
            OnlyOpen(readable, {dev, ino})) {
            ++c.probesSinceScan;
            return false;
        }
        c.held = ScanProcesses();
        c.takenAt = now;
        c.valid = true;
        c.probesSinceScan = 0;
    }
    auto hit = c.held.find({dev, ino});
    if (hit == c.held.end())
        return false;
    if (StillHeld(hit->first, hit->second))
        return true;
    c.held.erase(hit);
    return false;
}

void ForgetFileCensus() {
    Census& c = TheCensus();
    std::lock_guard<std::mutex> guard(c.lock);
    c.valid = false;
    c.held.clear();
}

} // namespace qrx
