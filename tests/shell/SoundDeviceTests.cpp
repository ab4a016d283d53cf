// Which sound drivers the sdl presenter asks for: only those that can reach
// a device here, so a host without sound stays silent on standard error.

#include "platform/shell/private/SoundDevice.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A listening socket at `path`, as a sound server leaves in the runtime folder.
int MakeSocket(const fs::path& path) {
    fs::create_directories(path.parent_path());
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string text = path.string();
    EXPECT_LT(text.size(), sizeof address.sun_path);
    text.copy(address.sun_path, sizeof address.sun_path - 1);
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << text;
    return fd;
}

void Touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "";
}

struct Case {
    const char* what;
    std::vector<const char*> sockets; // under the runtime folder
    std::vector<const char*> nodes;   // under the device folder
    const char* pulseServer;
    const char* drivers;
};

const Case cases[] = {
    {"nothing at all", {}, {}, "", ""},
    {"a sound card's control and capture nodes only", {}, {"controlC0", "pcmC0D0c"}, "", ""},
    {"a playback node", {}, {"controlC0", "pcmC0D0c", "pcmC0D0p"}, "", "alsa"},
    {"a pulse socket", {"pulse/native"}, {}, "", "pulseaudio"},
    {"a named pulse server", {}, {}, "tcp:host", "pulseaudio"},
    {"a plain file where the socket would be", {}, {}, "", ""}, // set up below
    {"every kind", {"pulse/native", "pipewire-0"}, {"pcmC1D3p"}, "", "pulseaudio,pipewire,alsa"},
};

TEST(SoundDevice, OnlyDriversThatReachADeviceAreAskedFor) {
    fs::path root = fs::temp_directory_path() / ("tendrak-sound-" + std::to_string(getpid()));
    for (const Case& c : cases) {
        fs::remove_all(root);
        fs::create_directories(root / "run");
        fs::create_directories(root / "snd");
        std::vector<int> open;
        for (const char* s : c.sockets)
            open.push_back(MakeSocket(root / "run" / s));
        for (const char* n : c.nodes)
            Touch(root / "snd" / n);
        if (std::string(c.what).find("plain file") != std::string::npos)
            Touch(root / "run/pulse/native");
        qrx::shell::SoundHost host;
        host.runtimeDir = (root / "run").string();
        host.pulseServer = c.pulseServer;
        host.deviceFolder = (root / "snd").string();
        EXPECT_EQ(qrx::shell::SoundDrivers(host), c.drivers) << c.what;
        for (int fd : open)
            close(fd);
    }
    // No runtime folder and a device folder that does not exist.
    EXPECT_EQ(qrx::shell::SoundDrivers({"", "", (root / "none").string()}), "");
    fs::remove_all(root);
}

} // namespace
