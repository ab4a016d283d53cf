/*
 * Works out which sound drivers the host seems to offer from environment values, socket files and
 * device nodes, without opening a sound device, and can ring the terminal's bell. ThisSoundHost
 * gathers the facts and SoundDrivers judges them, so a caller can also pass a host it filled in
 * itself.
 */
#include "platform/shell/private/SoundDevice.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qrx::shell {

namespace {

bool IsSocket(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// A playback node "pcmC<card>D<device>p".
bool HasPlaybackNode(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return false;
    bool found = false;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        // "pcmC0D0p" matches, "pcmC0D0c" does not.
        if (name.rfind("pcmC", 0) == 0 && name.size() > 4 && name.back() == 'p') {
            found = true;
            break;
        }
    }
    closedir(dir);
    return found;
}

} // namespace

SoundHost ThisSoundHost() {
    SoundHost host;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"))
        host.runtimeDir = runtime;
    if (const char* server = std::getenv("PULSE_SERVER"))
        host.pulseServer = server;
    return host;
}

// The order is fixed, as in "pulseaudio,pipewire,alsa"; an empty string means none was found.
std::string SoundDrivers(const SoundHost& host) {
    std::string drivers;
    auto add = [&](const char* name) {
        drivers += drivers.empty() ? name : std::string(",") + name;
    };
    // A named server counts without a check that it answers.
    bool pulse = !host.pulseServer.empty() ||
                 (!host.runtimeDir.empty() && IsSocket(host.runtimeDir + "/pulse/native"));
    if (pulse)
        add("pulseaudio");
    if (!host.runtimeDir.empty() && IsSocket(host.runtimeDir + "/pipewire-0"))
        add("pipewire");
    if (HasPlaybackNode(host.deviceFolder))
        add("alsa");
    return drivers;
}

void RingTerminalBell() {
    // /dev/tty reaches the controlling terminal even when the standard streams are redirected;
    // without such a terminal the open fails and nothing rings.
    int fd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return;
    ssize_t written;
    do
        written = write(fd, "\a", 1);
    while (written < 0 && errno == EINTR);
    close(fd);
}

} // namespace qrx::shell
