#pragma once
// Runs a piece of work in a child process that is killed part way, for the
// tests that a file is never left half written:
//
// - RunCutAfter: the child's file-size limit is `bytes` with SIGXFSZ at its
//   default, so the first write that would take any file past that size
//   ends the child at once, with exactly `bytes` stored;
// - RunKilledAfter: the child gets SIGKILL after `delay`.
//
// The child leaves with _exit, so the fixtures it inherited are torn down
// by the parent only. Both answer the child's wait status.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace killed_child {

inline pid_t Start(const std::function<void()>& before, const std::function<int()>& work) {
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        // No core file for a child ended on purpose.
        struct rlimit none = {0, 0};
        setrlimit(RLIMIT_CORE, &none);
        before();
        _exit(work());
    }
    return child;
}

inline int Wait(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

} // namespace killed_child

inline int RunCutAfter(rlim_t bytes, const std::function<int()>& work) {
    return killed_child::Wait(killed_child::Start(
        [bytes] {
            struct rlimit limit;
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = bytes;
            setrlimit(RLIMIT_FSIZE, &limit);
            signal(SIGXFSZ, SIG_DFL);
        },
        work));
}

inline int RunKilledAfter(std::chrono::microseconds delay, const std::function<int()>& work) {
    pid_t child = killed_child::Start([] {}, work);
    std::this_thread::sleep_for(delay);
    kill(child, SIGKILL);
    return killed_child::Wait(child);
}

// Whether a wait status says the child was cut off by its size limit.
inline bool CutOff(int status) {
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ;
}
