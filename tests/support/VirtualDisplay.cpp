/*
 * Runs a private Xvfb server for a test and offers two small helpers for host shell commands.
 * Starting walks the display numbers, forks a server on one that looks unused and polls until the
 * lock file names that child. A number that fails is given up through Stop, which ends and reaps
 * the child, and the search goes on. The child's process id is the shared state: -1 means there is
 * no server to stop, so stopping twice does no harm.
 */
#include "tests/support/VirtualDisplay.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

} // namespace

bool VirtualDisplay::Start(const std::string& framebufferFolder) {
    for (int n = 97; n < 140; ++n) {
        if (Exists("/tmp/.X11-unix/X" + std::to_string(n)) ||
            Exists("/tmp/.X" + std::to_string(n) + "-lock"))
            continue;
        number_ = n;
        std::string display = ":" + std::to_string(n);
        pid_ = fork();
        if (pid_ == 0) {
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            if (framebufferFolder.empty())
                execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
                       "tcp", static_cast<char*>(nullptr));
            else
                execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
                       "tcp", "-fbdir", framebufferFolder.c_str(), static_cast<char*>(nullptr));
            // Reached when exec fails. Leaving through _exit skips the exit handlers and stdio
            // buffers copied from the test process, and the parent sees the child end in its
            // waitpid.
            _exit(127);
        }
        // 200 polls of 50 ms give a server about 10 seconds to come up.
        for (int i = 0; i < 200; ++i) {
            int status;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                // The child is already reaped, so its id must be forgotten before Stop below could
                // signal it.
                pid_ = -1;
                break; // lost the race for this number; try the next
            }
            // The socket alone may be another test's server that won the
            // race; the lock file names the server that owns it.
            if (Exists("/tmp/.X11-unix/X" + std::to_string(n)) && OwnsLock(n))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        Stop();
    }
    return false;
}

void VirtualDisplay::Stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
}

bool VirtualDisplay::OwnsLock(int n) const {
    FILE* lock = std::fopen(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), "r");
    if (!lock)
        return false;
    long owner = 0;
    bool read = std::fscanf(lock, "%ld", &owner) == 1;
    std::fclose(lock);
    return read && owner == pid_;
}

bool OnPath(const char* program) {
    std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

std::string ShellOutput(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buffer[256];
    // A line longer than the buffer arrives in pieces, which are simply joined.
    while (std::fgets(buffer, sizeof buffer, p))
        out += buffer;
    pclose(p);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}
