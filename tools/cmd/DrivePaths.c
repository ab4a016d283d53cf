/* Loaded into the host's REXX interpreter by the command processor: a
 * command file names files the way every program of the machine does,
 * "C:\EXITFILE.TXT", and the interpreter, a host program, would take that
 * for one odd host name in its current folder. Here the file calls it
 * makes with a path of that form go to the drive's host folder instead:
 * backslashes become slashes, "." and ".." fold without leaving the
 * drive's root, and each existing component is found without regard to
 * ASCII case, as on the machine. Other paths pass unchanged.
 *
 * The drives come in QRX_CMD_DRIVES, lines "X=host folder"; that variable
 * and LD_PRELOAD are taken out of the environment at load, so that the
 * command file sees the environment it was given and the programs it
 * starts load nothing of this. */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

static char* g_roots[26];

__attribute__((constructor)) static void LoadDrives(void) {
    const char* list = getenv("QRX_CMD_DRIVES");
    if (list) {
        const char* p = list;
        while (*p) {
            const char* end = strchr(p, '\n');
            size_t length = end ? (size_t)(end - p) : strlen(p);
            if (length > 2 && p[1] == '=' && p[0] >= 'A' && p[0] <= 'Z')
                g_roots[p[0] - 'A'] = strndup(p + 2, length - 2);
            p += length + (end ? 1 : 0);
        }
    }
    unsetenv("QRX_CMD_DRIVES");
    unsetenv("LD_PRELOAD");
}

/* Appends `name` to the host path in `out` (length `*used`), matching an
 * existing entry without regard to ASCII case. */
static int AppendComponent(char* out, size_t* used, const char* name, size_t length) {
    char wanted[NAME_MAX + 1];
    if (length > NAME_MAX || *used + 1 + length >= PATH_MAX)
        return -1;
    memcpy(wanted, name, length);
    wanted[length] = 0;
    out[(*used)++] = '/';
    out[*used] = 0;
    struct stat st;
    memcpy(out + *used, wanted, length + 1);
    if (lstat(out, &st) != 0) {
        out[*used] = 0;
        DIR* dir = opendir(*used > 1 ? out : "/");
        if (dir) {
            struct dirent* entry;
            while ((entry = readdir(dir)))
                if (strcasecmp(entry->d_name, wanted) == 0 && strlen(entry->d_name) == length) {
                    memcpy(wanted, entry->d_name, length);
                    break;
                }
            closedir(dir);
        }
        memcpy(out + *used, wanted, length + 1);
    }
    *used += length;
    return 0;
}

/* The host path for a drive path, or `path` itself. */
static const char* Map(const char* path, char* out) {
    if (!path || !((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) ||
        path[1] != ':')
        return path;
    const char* root = g_roots[(path[0] & ~0x20) - 'A'];
    if (!root)
        return path;
    size_t used = strlen(root);
    if (used >= PATH_MAX)
        return path;
    memcpy(out, root, used + 1);
    while (used > 1 && out[used - 1] == '/')
        out[--used] = 0;
    size_t rootLength = used;
    /* Components, with "." and ".." folded inside the root. */
    const char* p = path + 2;
    while (*p) {
        while (*p == '\\' || *p == '/')
            ++p;
        const char* start = p;
        while (*p && *p != '\\' && *p != '/')
            ++p;
        size_t length = (size_t)(p - start);
        if (length == 0 || (length == 1 && start[0] == '.'))
            continue;
        if (length == 2 && start[0] == '.' && start[1] == '.') {
            while (used > rootLength && out[used - 1] != '/')
                --used;
            if (used > rootLength)
                --used;
            out[used] = 0;
            continue;
        }
        if (AppendComponent(out, &used, start, length) != 0)
            return path;
    }
    return out;
}

#define REAL(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

FILE* fopen(const char* path, const char* mode) {
    char host[PATH_MAX];
    return REAL(fopen)(Map(path, host), mode);
}

FILE* fopen64(const char* path, const char* mode) {
    char host[PATH_MAX];
    return REAL(fopen64)(Map(path, host), mode);
}

FILE* freopen(const char* path, const char* mode, FILE* stream) {
    char host[PATH_MAX];
    return REAL(freopen)(Map(path, host), mode, stream);
}

static mode_t ModeArgument(int flags, va_list arguments) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(arguments, mode_t) : 0;
}

int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    mode_t mode = ModeArgument(flags, arguments);
    va_end(arguments);
    char host[PATH_MAX];
    return REAL(open)(Map(path, host), flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    mode_t mode = ModeArgument(flags, arguments);
    va_end(arguments);
    char host[PATH_MAX];
    return REAL(open64)(Map(path, host), flags, mode);
}

int stat(const char* path, struct stat* st) {
    char host[PATH_MAX];
    return REAL(stat)(Map(path, host), st);
}

int lstat(const char* path, struct stat* st) {
    char host[PATH_MAX];
    return REAL(lstat)(Map(path, host), st);
}

/* The older entry points the interpreter was built against. */
int __xstat(int version, const char* path, struct stat* st);
int __lxstat(int version, const char* path, struct stat* st);

int __xstat(int version, const char* path, struct stat* st) {
    char host[PATH_MAX];
    return REAL(__xstat)(version, Map(path, host), st);
}

int __lxstat(int version, const char* path, struct stat* st) {
    char host[PATH_MAX];
    return REAL(__lxstat)(version, Map(path, host), st);
}

int access(const char* path, int mode) {
    char host[PATH_MAX];
    return REAL(access)(Map(path, host), mode);
}

int chdir(const char* path) {
    char host[PATH_MAX];
    return REAL(chdir)(Map(path, host));
}

char* realpath(const char* path, char* resolved) {
    char host[PATH_MAX];
    return REAL(realpath)(Map(path, host), resolved);
}

int unlink(const char* path) {
    char host[PATH_MAX];
    return REAL(unlink)(Map(path, host));
}

int remove(const char* path) {
    char host[PATH_MAX];
    return REAL(remove)(Map(path, host));
}

int rename(const char* from, const char* to) {
    char hostFrom[PATH_MAX], hostTo[PATH_MAX];
    return REAL(rename)(Map(from, hostFrom), Map(to, hostTo));
}

int mkdir(const char* path, mode_t mode) {
    char host[PATH_MAX];
    return REAL(mkdir)(Map(path, host), mode);
}

int rmdir(const char* path) {
    char host[PATH_MAX];
    return REAL(rmdir)(Map(path, host));
}

DIR* opendir(const char* path) {
    char host[PATH_MAX];
    return REAL(opendir)(Map(path, host));
}
