#pragma once
// Another program on the host that holds a file: a process other than the
// test's own with the file open, or mapped, until it is let go.

#include "platform/kernel/FileCensus.h"
#include "tests/kernel_files/HostFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

// A host process other than this one that holds `hostPath`, open or mapped.
class Holder {
  public:
    explicit Holder(const std::string& hostPath, bool mapped = false) {
        if (mapped) {
            pid_ = fork();
            if (pid_ == 0) {
                int fd = open(hostPath.c_str(), O_RDONLY);
                void* p = mmap(nullptr, 1, PROT_READ, MAP_SHARED, fd, 0);
                close(fd);
                if (p == MAP_FAILED)
                    _exit(1);
                pause();
                _exit(0);
            }
        } else {
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_addopen(&actions, 0, hostPath.c_str(), O_RDONLY, 0);
            char sleep[] = "sleep", seconds[] = "30";
            char* argv[] = {sleep, seconds, nullptr};
            posix_spawnp(&pid_, "sleep", &actions, nullptr, argv, environ);
            posix_spawn_file_actions_destroy(&actions);
        }
        WaitUntilHeld(hostPath, mapped);
        qrx::ForgetFileCensus();
    }
    ~Holder() { Stop(); }
    void Stop() {
        LetGo();
        qrx::ForgetFileCensus();
    }
    // Ends the holder but leaves the layer's census as it was.
    void LetGo() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

  private:
    void WaitUntilHeld(const std::string& hostPath, bool mapped) {
        struct stat file;
        stat(hostPath.c_str(), &file);
        std::string probe = "/proc/" + std::to_string(pid_) + (mapped ? "/maps" : "/fd/0");
        for (int i = 0; i < 200; ++i) {
            if (mapped) {
                if (ReadHostFile(probe).find(" " + std::to_string(file.st_ino) + " ") !=
                    std::string::npos)
                    return;
            } else {
                struct stat held;
                if (stat(probe.c_str(), &held) == 0 && held.st_ino == file.st_ino)
                    return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "the holder never took " << hostPath;
    }
    pid_t pid_ = -1;
};
