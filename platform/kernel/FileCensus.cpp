#include "platform/kernel/FileCensus.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <mutex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>

namespace qrx {

namespace {

using Clock = std::chrono::steady_clock;
using FileId = std::pair<dev_t, ino_t>;

// Long enough for one pass over a product's files, short enough that a
// program the user has just closed is seen as gone at the next Retry.
constexpr auto CENSUS_LIFETIME = std::chrono::milliseconds(1000);

struct Census {
    std::mutex lock;
    bool valid = false;
    Clock::time_point takenAt;
    std::set<FileId> held;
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

void AddOpenFiles(const std::string& process, std::set<FileId>* held) {
    std::string fdFolder = process + "/fd";
    DIR* d = opendir(fdFolder.c_str());
    if (!d)
        return; // gone, or another user's
    while (dirent* e = readdir(d)) {
        if (!IsNumber(e->d_name))
            continue;
        struct stat st;
        if (stat((fdFolder + "/" + e->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            held->insert({st.st_dev, st.st_ino});
    }
    closedir(d);
}

// Lines of maps: "start-end perms offset major:minor inode path".
void AddMappedFiles(const std::string& process, std::set<FileId>* held) {
    FILE* maps = fopen((process + "/maps").c_str(), "re");
    if (!maps)
        return;
    char line[4096];
    while (fgets(line, sizeof line, maps)) {
        unsigned major = 0, minor = 0;
        unsigned long long inode = 0;
        if (sscanf(line, "%*s %*s %*s %x:%x %llu", &major, &minor, &inode) == 3 && inode != 0)
            held->insert({makedev(major, minor), static_cast<ino_t>(inode)});
    }
    fclose(maps);
}

std::set<FileId> ScanProcesses() {
    std::set<FileId> held;
    std::string self = std::to_string(getpid());
    DIR* proc = opendir("/proc");
    if (!proc)
        return held;
    while (dirent* e = readdir(proc)) {
        if (!IsNumber(e->d_name) || self == e->d_name)
            continue;
        std::string process = std::string("/proc/") + e->d_name;
        AddOpenFiles(process, &held);
        AddMappedFiles(process, &held);
    }
    closedir(proc);
    return held;
}

} // namespace

bool HeldByOtherProcess(dev_t dev, ino_t ino) {
    Census& c = TheCensus();
    std::lock_guard<std::mutex> guard(c.lock);
    Clock::time_point now = Clock::now();
    if (!c.valid || now - c.takenAt > CENSUS_LIFETIME) {
        c.held = ScanProcesses();
        c.takenAt = now;
        c.valid = true;
    }
    return c.held.count({dev, ino}) != 0;
}

void ForgetFileCensus() {
    Census& c = TheCensus();
    std::lock_guard<std::mutex> guard(c.lock);
    c.valid = false;
    c.held.clear();
}

} // namespace qrx
