// The floor of a drive walk: every folder read with raw getdents64, each
// opened below its parent's descriptor, folders told by the entry's type
// field, nothing else asked of the host. It counts the level files it
// meets ("SYSLEVEL." in any case) and prints that count, so its work is
// what a walk cannot do without.
//
//   bench_walk_floor FOLDER

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

struct LinuxDirent64 {
    ino64_t d_ino;
    off64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

long levelFiles = 0;
long entries = 0;

void Walk(int dir) {
    alignas(8) char buffer[32768];
    for (;;) {
        long got = syscall(SYS_getdents64, dir, buffer, sizeof buffer);
        if (got <= 0)
            break;
        for (long at = 0; at < got;) {
            auto* e = reinterpret_cast<LinuxDirent64*>(buffer + at);
            at += e->d_reclen;
            const char* name = e->d_name;
            if (name[0] == '.' && (!name[1] || (name[1] == '.' && !name[2])))
                continue;
            ++entries;
            if (e->d_type == DT_DIR) {
                int sub = openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (sub >= 0) {
                    Walk(sub);
                    close(sub);
                }
            } else if (strncasecmp(name, "SYSLEVEL.", 9) == 0) {
                ++levelFiles;
            }
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_walk_floor FOLDER\n");
        return 2;
    }
    int root = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) {
        std::perror(argv[1]);
        return 1;
    }
    Walk(root);
    close(root);
    std::printf("%ld level files among %ld entries\n", levelFiles, entries);
    return 0;
}
