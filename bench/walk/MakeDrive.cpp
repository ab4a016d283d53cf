// Writes a synthetic drive for the walk benchmark: a random tree of
// folders (depths vary as in a real installation), about ten empty files a
// folder, a few dozen level files at varied depths (some spelt in lower
// case), some hidden leaf folders and one chain of folders whose paths pass
// the system's 260 bytes.
//
//   bench_walk_make FOLDER COUNT    (COUNT folders, e.g. 100000)
//
// The same COUNT always gives the same tree.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int LEVEL_FILES = 36;
constexpr int LONG_CHAIN = 6; // folders of 60-byte names: past 260 bytes at the fifth

void Fail(const std::string& what) {
    std::fprintf(stderr, "bench_walk_make: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

// A level file written from its byte layout: the 37-byte header (signature
// 0xFFFF, "SYSLEVEL" and a zero, 22 unused bytes, the table's offset), then
// the 128-byte level table.
std::vector<uint8_t> LevelFileBytes(int n) {
    std::vector<uint8_t> bytes(37 + 128, 0);
    bytes[0] = bytes[1] = 0xFF;
    std::memcpy(&bytes[2], "SYSLEVEL", 8);
    bytes[33] = 37; // table offset, little-endian
    uint8_t* table = &bytes[37];
    table[0] = 0x00; // system id 0x1000, little-endian
    table[1] = 0x10;
    table[3] = 0x13; // version
    std::memcpy(table + 7, "XR00000_", 8);
    std::snprintf(reinterpret_cast<char*>(table + 23), 80, "Bench product %d", n);
    std::snprintf(reinterpret_cast<char*>(table + 103), 10, "B%08d", n);
    return bytes;
}

void WriteFile(int dir, const std::string& name, const void* data, size_t size) {
    int fd = openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        Fail(name);
    if (size && write(fd, data, size) != static_cast<ssize_t>(size))
        Fail(name);
    close(fd);
}

int MakeFolder(int parent, const std::string& name) {
    if (mkdirat(parent, name.c_str(), 0755) != 0 && errno != EEXIST)
        Fail(name);
    int fd = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        Fail(name);
    return fd;
}

std::string FolderName(std::mt19937& random, int i) {
    static const char* const stems[] = {"Qrx",  "bin",    "Dll",   "Help", "locale", "Data",
                                        "TEMP", "System", "fonts", "Book", "apps",   "Tools"};
    std::string name = stems[random() % 12];
    name += std::to_string(i);
    return name;
}

struct Folder {
    int parent; // index, -1 for the root
    std::string name;
    int depth;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_walk_make FOLDER COUNT\n");
        return 2;
    }
    std::string top = argv[1];
    int count = std::atoi(argv[2]);
    if (count < 100) {
        std::fprintf(stderr, "bench_walk_make: COUNT must be 100 or more\n");
        return 2;
    }
    std::mt19937 random(static_cast<uint32_t>(count));

    // A random recursive tree: each folder's parent is any folder made
    // before it, which gives depths around the logarithm of the count and
    // a few wide folders near the top.
    std::vector<Folder> folders;
    folders.push_back({-1, "", 0});
    for (int i = 1; i < count; ++i) {
        int parent = static_cast<int>(random() % folders.size());
        folders.push_back({parent, FolderName(random, i), folders[parent].depth + 1});
    }

    std::error_code made;
    std::filesystem::create_directories(top, made);
    // Folders are made in order, and every parent comes before its children,
    // so one descriptor a folder is enough; they are closed once the files
    // are written, and opened again by path below the root when needed.
    std::vector<std::string> relative(folders.size());
    int root = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0)
        Fail(top);
    long files = 0;
    for (size_t i = 0; i < folders.size(); ++i) {
        const Folder& f = folders[i];
        int fd;
        if (f.parent < 0) {
            fd = dup(root);
        } else {
            relative[i] = (relative[f.parent].empty() ? "" : relative[f.parent] + "/") + f.name;
            fd = MakeFolder(root, relative[i]);
        }
        int n = static_cast<int>(random() % 21); // 0 to 20, ten on average
        for (int k = 0; k < n; ++k) {
            char name[32];
            static const char* const kinds[] = {"DLL", "exe", "Hlp", "txt", "INI", "dat"};
            std::snprintf(name, sizeof name, "file%04d.%s", k, kinds[random() % 6]);
            WriteFile(fd, name, nullptr, 0);
            ++files;
        }
        close(fd);
    }

    // Level files at varied depths: the deepest folders first get some, the
    // rest fall anywhere; every third is spelt in lower case.
    std::vector<uint8_t> level;
    for (int n = 0; n < LEVEL_FILES; ++n) {
        size_t at = n == 0 ? 0 : 1 + random() % (folders.size() - 1);
        int fd = open((top + "/" + relative[at]).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            Fail(relative[at]);
        char name[32];
        std::snprintf(name, sizeof name, n % 3 == 2 ? "syslevel.b%02d" : "SYSLEVEL.B%02d", n);
        level = LevelFileBytes(n);
        WriteFile(fd, name, level.data(), level.size());
        close(fd);
        ++files;
    }

    // Hidden leaf folders, one in two hundred folders, each with a level file
    // the inspection must not see.
    int hidden = count / 200;
    for (int n = 0; n < hidden; ++n) {
        size_t at = random() % folders.size();
        int parent = open((top + "/" + relative[at]).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (parent < 0)
            Fail(relative[at]);
        int fd = MakeFolder(parent, "Hidden" + std::to_string(n));
        if (fsetxattr(fd, "user.DOSATTRIB", "0x2", 3, 0) != 0)
            Fail("user.DOSATTRIB");
        level = LevelFileBytes(1000 + n);
        WriteFile(fd, "SYSLEVEL.HID", level.data(), level.size());
        close(fd);
        close(parent);
        ++files;
    }

    // A chain of long folder names: the walk logs where the path passes
    // the system's maximum and goes no deeper.
    int fd = dup(root);
    for (int n = 0; n < LONG_CHAIN; ++n) {
        std::string name(56, 'L');
        name += std::to_string(1000 + n);
        int sub = MakeFolder(fd, name);
        close(fd);
        fd = sub;
    }
    level = LevelFileBytes(9999);
    WriteFile(fd, "SYSLEVEL.FAR", level.data(), level.size());
    close(fd);
    close(root);

    std::printf("%zu folders, %ld files (%d hidden folders)\n",
                folders.size() + hidden + LONG_CHAIN, files + 1, hidden);
    return 0;
}
