/*
 * Gives a test a folder with a fixed amount of space by mounting a tmpfs over it. The process
 * first moves into its own mount namespace, which it keeps, so the mount stays invisible to the
 * host. If a step fails, the object stays unmounted and why_ holds the reason.
 */
#include "tests/run/SmallFileSystem.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

constexpr uint64_t UNIT = 4096;

bool WriteProc(const std::string& file, const std::string& text) {
    std::ofstream out(file);
    out << text;
    // The kernel judges a mapping when it is written, so the flush brings a refusal to light here.
    return static_cast<bool>(out.flush());
}

// A mount namespace of this process's own: as root directly, otherwise
// inside a user namespace of its own that maps the user to itself.
bool PrivateMounts(std::string* why) {
    if (geteuid() == 0) {
        if (unshare(CLONE_NEWNS) != 0) {
            *why = std::string("no mount namespace: ") + std::strerror(errno);
            return false;
        }
    } else {
        // Read before unshare, because afterwards the ids are unmapped and would show as the
        // overflow id.
        const uid_t uid = geteuid();
        const gid_t gid = getegid();
        // A new user namespace is refused to a process with more than one thread.
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            *why = std::string("no user namespace: ") + std::strerror(errno);
            return false;
        }
        // Without privileges the kernel accepts gid_map only after setgroups is denied.
        WriteProc("/proc/self/setgroups", "deny");
        if (!WriteProc("/proc/self/uid_map",
                       std::to_string(uid) + " " + std::to_string(uid) + " 1\n") ||
            !WriteProc("/proc/self/gid_map",
                       std::to_string(gid) + " " + std::to_string(gid) + " 1\n")) {
            *why = "the user namespace maps no user";
            return false;
        }
    }
    // Mounts made here must not reach the host's namespace.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        *why = std::string("mounts cannot be made private: ") + std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace

SmallFileSystem::SmallFileSystem(const std::string& hostFolder, uint64_t bytes)
    : folder_(hostFolder) {
    if (!PrivateMounts(&why_))
        return;
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
    if (mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        why_ = std::string("no small file system: ") + std::strerror(errno);
        return;
    }
    mounted_ = true;
}

SmallFileSystem::~SmallFileSystem() {
    // Detaching works even while files in the folder are still open.
    if (mounted_)
        umount2(folder_.c_str(), MNT_DETACH);
}

uint64_t SmallFileSystem::FreeBytes() const {
    struct statvfs host {};
    if (statvfs(folder_.c_str(), &host) != 0)
        return 0;
    // Rounded down to whole units: 10000 bytes give 8192.
    return static_cast<uint64_t>(host.f_bavail) * host.f_frsize / UNIT * UNIT;
}
