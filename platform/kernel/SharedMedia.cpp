/*
 * Keeps the inserted medium of each drive that takes media in step between processes, through a
 * text file named after the machine description. Publishing writes a line such as "A 2" for each
 * such drive; refreshing parses the lines back into the loaded machine, and skips the work when
 * the file is the one it last read. That memory, g_seen, has no lock of its own and relies on the
 * caller's.
 */
#include "platform/kernel/SharedMedia.h"

#include "platform/kernel/MachineState.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace qrx {

namespace {

// What the last reading was taken from: a new file comes with a new inode,
// and a machine loaded again starts from its description.
struct Seen {
    uint32_t generation = 0;
    std::string path;
    ino_t inode = 0;
    struct timespec modified {};
};
Seen g_seen;

std::string StatePath() {
    const std::string& description = CurrentMachine().file;
    return description.empty() ? "" : description + ".media";
}

// Strict, so a state file stamped at the very moment of the description still counts as current.
bool Before(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

bool Same(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

} // namespace

void RefreshSharedMedia() {
    if (!MachineLoaded())
        return;
    std::string path = StatePath();
    struct stat state, description;
    if (path.empty() || stat(path.c_str(), &state) != 0 ||
        stat(CurrentMachine().file.c_str(), &description) != 0 ||
        Before(state.st_mtim, description.st_mtim))
        return;
    if (g_seen.generation == MachineGeneration() && g_seen.path == path &&
        g_seen.inode == state.st_ino && Same(g_seen.modified, state.st_mtim))
        return;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        char letter = 0;
        unsigned medium = 0;
        if (std::sscanf(line.c_str(), "%c %u", &letter, &medium) != 2)
            continue;
        auto it = MutableMachine().drives.find(letter);
        // The number may run from 0 up to the count of media: with two media, 0, 1 and 2 are taken
        // and 3 is ignored.
        if (it != MutableMachine().drives.end() && TakesMedia(it->second) &&
            medium <= it->second.media.size())
            it->second.inserted = static_cast<uint16_t>(medium);
    }
    // These values were read before the file was opened. If it was replaced in between, the old
    // inode is remembered and the next call reads again.
    g_seen = {MachineGeneration(), path, state.st_ino, state.st_mtim};
}

void PublishSharedMedia() {
    std::string path = StatePath();
    if (path.empty())
        return;
    std::ostringstream text;
    for (const auto& [letter, drive] : CurrentMachine().drives)
        if (TakesMedia(drive))
            text << letter << ' ' << drive.inserted << '\n';
    // Readers see the old file or the new one, never half of it.
    std::string temporary = path + "." + std::to_string(getpid());
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << text.str();
        if (!out.flush())
            return;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0)
        std::remove(temporary.c_str());
}

} // namespace qrx
