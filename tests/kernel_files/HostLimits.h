#pragma once
// Host conditions a file test imposes on itself: a file-size limit that makes
// writes fail as a full disk does, and a file system without extended
// attributes.

#include "tests/support/FileSizeLimit.h"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <functional>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <thread>
#include <vector>

// Runs `body` on a thread of its own whose extended-attribute calls all
// answer EOPNOTSUPP, as on a host file system that keeps none. The filter
// binds that thread only and ends with it. Answers false when the host
// refuses the filter.
inline bool RunWithoutExtendedAttributes(const std::function<void()>& body) {
#if defined(__x86_64__)
    constexpr unsigned ARCH = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr unsigned ARCH = AUDIT_ARCH_AARCH64;
#else
    return false;
#endif
    // The calls on a folder and a name (Linux 6.13 on) have the same
    // numbers everywhere; the C library may not name them yet.
    constexpr unsigned SETXATTRAT = 463, GETXATTRAT = 464, LISTXATTRAT = 465, REMOVEXATTRAT = 466;
    const unsigned calls[] = {
        SETXATTRAT,      GETXATTRAT,       LISTXATTRAT,       REMOVEXATTRAT,
        __NR_getxattr,   __NR_lgetxattr,   __NR_fgetxattr,    __NR_setxattr,
        __NR_lsetxattr,  __NR_fsetxattr,   __NR_listxattr,    __NR_llistxattr,
        __NR_flistxattr, __NR_removexattr, __NR_lremovexattr, __NR_fremovexattr,
    };
    constexpr size_t COUNT = sizeof calls / sizeof calls[0];
    std::vector<sock_filter> program = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ARCH, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
    };
    for (size_t i = 0; i < COUNT; ++i) // a match jumps past the rest to the refusal
        program.push_back(
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, calls[i], static_cast<uint8_t>(COUNT - i), 0));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    program.push_back(
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EOPNOTSUPP & SECCOMP_RET_DATA)));
    bool filtered = false;
    std::thread runner([&] {
        struct sock_fprog fprog = {static_cast<unsigned short>(program.size()), program.data()};
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
            syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &fprog) != 0)
            return;
        filtered = true;
        body();
    });
    runner.join();
    return filtered;
}
