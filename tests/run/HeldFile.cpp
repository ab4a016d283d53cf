/*
 * Forks a child that inherits the open file and becomes `sleep`; the constructor returns once the
 * child shows that name or ten seconds have passed, and killing the child frees the file.
 */
#include "tests/run/HeldFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr uid_t NOBODY = 65534;

std::string CommandOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

} // namespace

HeldFile::HeldFile(const std::string& hostPath) {
    int fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        ADD_FAILURE() << "cannot open " << hostPath << " to hold it";
        return;
    }
    holder_ = fork();
    if (holder_ == 0) {
        // The copy on standard input lacks the close-on-exec flag, so it survives the exec that
        // closes fd.
        dup2(fd, STDIN_FILENO);
        // Group first: after setuid the child may no longer change it.
        if (geteuid() == 0 && (setgid(NOBODY) != 0 || setuid(NOBODY) != 0))
            _exit(126);
        execlp("sleep", "sleep", "300", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fd);
    // Until it runs as the program, the census cannot look into it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (CommandOf(holder_) != "sleep" && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(CommandOf(holder_), "sleep");
}

HeldFile::~HeldFile() {
    Release();
}

void HeldFile::Release() {
    if (holder_ <= 0)
        return;
    kill(holder_, SIGKILL);
    // Waits until the child has ended, so its hold is gone on return.
    waitpid(holder_, nullptr, 0);
    // Makes a later call, such as the destructor's, do nothing.
    holder_ = -1;
}
