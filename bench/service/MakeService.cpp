// Writes what `bench/run service` services: two installed products on a
// drive (one with its files in folders of 500, one in folders of 16), the
// service packages that replace their first N files, the same new files as
// a plain tree (for rsync and tar), and puts the old files back after a run.
//
//   bench_service_make plan LARGEST MAX_SIZE N...
//   bench_service_make installed DRIVE LARGEST MAX_SIZE
//   bench_service_make package N MAX_SIZE PACKAGE NEW_TREE BIN_FOLDER
//   bench_service_make restore DRIVE N MAX_SIZE
//
// DRIVE is the host folder of drive C (the products go to DRIVE/BENCH).
// LARGEST is the largest package the products must hold; MAX_SIZE the
// largest file in bytes (1 KB up to it; nine files in ten below a 32nd of
// it). A package of N files replaces the first N/2 files (rounded up) of
// the wide product and the first N/2 (rounded down) of the narrow one;
// three in ten are packed. Names, sizes and contents follow from a file's
// index alone, so every run writes the same bytes and `restore` needs no
// copy of the old files.
//
// The package is written with the package builder's format writers one
// file at a time rather than through a manifest: a manifest holds at most
// 1 MiB (about 10,000 files) and the builder keeps every file in memory.

#include "tools/mkpkg/LabelFileWriter.h"
#include "tools/mkpkg/LevelFileWriter.h"
#include "tools/mkpkg/ProductFileWriter.h"
#include "tools/unpack/PackedWriter.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "bench_service_make: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

uint64_t Mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

double Unit(uint64_t h) {
    return static_cast<double>(h >> 11) / 9007199254740992.0;
}

struct Product {
    const char* key;   // folder below BENCH and the product's folder under FIX
    char tag;          // second character of its file names
    int perFolder;     // files a folder
    const char* title; // as installed and as packaged
    const char* levelFile;
    const char* componentId;
    const char* installedLevel;
    const char* packageLevel;
};

const Product products[] = {
    {"WIDE", 'W', 500, "Bench Wide Product", "SYSLEVEL.BWD", "560900001", "BW000100", "BWU00200"},
    {"NARROW", 'N', 16, "Bench Narrow Product", "SYSLEVEL.BNR", "560900002", "BN000100",
     "BNU00200"},
};
constexpr int PRODUCTS = 2;

// File `i` of product `p` in package N: the wide product takes the larger half.
int FilesOf(int p, long n) {
    return static_cast<int>(p == 0 ? (n + 1) / 2 : n / 2);
}

// The installed files of a product: its part of the largest package and
// one more folder that no package touches, in whole folders.
int InstalledOf(int p, long largest) {
    int per = products[p].perFolder;
    return (FilesOf(p, largest) + per - 1) / per * per + per;
}

std::string FolderName(int p, int i) {
    char name[16];
    std::snprintf(name, sizeof name, "D%04d", i / products[p].perFolder + 1);
    return name;
}

std::string FileName(int p, int i) {
    static const char* const kinds[] = {"DLL", "EXE", "SYS", "HLP", "MSG", "DAT"};
    uint64_t h = Mix(static_cast<uint64_t>(p) << 32 | static_cast<uint32_t>(i));
    char name[16];
    std::snprintf(name, sizeof name, "%c%c%06d.%s", static_cast<char>('A' + h % 26),
                  products[p].tag, i, kinds[(h >> 8) % 6]);
    return name;
}

// 1 KB to `maxSize`: nine in ten spread evenly on a log scale up to a 32nd
// of it, the rest from there to `maxSize` (about 72 KB on average for 2 MB).
uint32_t FileSize(int p, int i, uint32_t maxSize) {
    uint64_t h = Mix(Mix(static_cast<uint64_t>(p) << 32 | static_cast<uint32_t>(i)));
    double lo = 1024, mid = maxSize / 32.0, hi = maxSize;
    double u = Unit(Mix(h));
    double size = (h % 10 != 0) ? lo * std::pow(mid / lo, u) : mid * std::pow(hi / mid, u);
    return static_cast<uint32_t>(size);
}

bool Packed(int p, int i) {
    return Mix(Mix(Mix(static_cast<uint64_t>(p) << 32 | static_cast<uint32_t>(i)))) % 10 < 3;
}

// Contents are slices of one pool of bytes that deflates to about two
// thirds: runs of random bytes and runs repeated from earlier in the pool.
constexpr size_t POOL = 8u << 20;
const std::vector<uint8_t>& Pool() {
    static std::vector<uint8_t> pool = [] {
        std::vector<uint8_t> bytes(POOL);
        uint64_t state = 12345;
        size_t at = 0;
        while (at < POOL) {
            state = Mix(state);
            size_t run = 16 + state % 112;
            run = std::min(run, POOL - at);
            if (at > 4096 && (state >> 8) % 2 == 0) {
                size_t from = at - 1 - (state >> 16) % std::min<size_t>(at - 1, 30000);
                for (size_t k = 0; k < run; ++k)
                    bytes[at + k] = bytes[from + k];
            } else {
                for (size_t k = 0; k < run; ++k) {
                    state = Mix(state);
                    bytes[at + k] = static_cast<uint8_t>(state);
                }
            }
            at += run;
        }
        return bytes;
    }();
    return pool;
}

// The content of file `i` of product `p`: `version` 0 as installed, 1 new.
std::vector<uint8_t> Content(int p, int i, int version, uint32_t size) {
    char head[48];
    int n =
        std::snprintf(head, sizeof head, "%s file %d version %d\n", products[p].key, i, version);
    std::vector<uint8_t> bytes(size);
    uint64_t h = Mix(static_cast<uint64_t>(p) << 40 | static_cast<uint64_t>(version) << 32 |
                     static_cast<uint32_t>(i));
    size_t from = h % (POOL - size);
    std::memcpy(bytes.data(), Pool().data() + from, size);
    std::memcpy(bytes.data(), head, std::min<size_t>(static_cast<size_t>(n), size));
    return bytes;
}

// Local times: the installed files' and the package's.
struct Stamp {
    uint16_t date, time; // packed FAT forms
    time_t host;
};

Stamp MakeStamp(int year, int month, int day, int hour, int minute) {
    struct tm local {};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_isdst = -1;
    return {static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day),
            static_cast<uint16_t>((hour << 11) | (minute << 5)), mktime(&local)};
}
const Stamp installedStamp = MakeStamp(2023, 3, 1, 9, 0);
const Stamp packageStamp = MakeStamp(2024, 5, 1, 10, 30);

void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes, mode_t mode,
               const time_t* when) {
    // A new inode: nothing the last run left on the old file (host
    // attributes, another mode) survives.
    if (unlink(path.c_str()) != 0 && errno != ENOENT)
        Fail(path);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        Fail(path);
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            Fail(path);
        done += static_cast<size_t>(n);
    }
    if (when) {
        struct timespec times[2] = {{*when, 0}, {*when, 0}};
        if (futimens(fd, times) != 0)
            Fail(path);
    }
    close(fd);
}

void MakeFolders(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        errno = ec.value();
        Fail(folder);
    }
}

std::string InstalledDirectory(int p) {
    return std::string("C:\\BENCH\\") + products[p].key;
}

void WriteLevelFile(const fs::path& drive, int p) {
    LevelFileLayout layout;
    layout.level.systemId = 0x2000;
    layout.level.version = 0x10;
    layout.level.currentLevel = products[p].installedLevel;
    layout.level.previousLevel = products[p].installedLevel;
    layout.level.title = products[p].title;
    layout.level.componentId = products[p].componentId;
    layout.directories = {InstalledDirectory(p) + "\\*"};
    fs::path folder = drive / "BENCH" / products[p].key;
    MakeFolders(folder);
    WriteFile(folder / products[p].levelFile, BuildLevelFile(layout), 0644, &installedStamp.host);
}

void WriteInstalledFile(const fs::path& drive, int p, int i, uint32_t maxSize) {
    fs::path folder = drive / "BENCH" / products[p].key / FolderName(p, i);
    if (i % products[p].perFolder == 0)
        MakeFolders(folder);
    WriteFile(folder / FileName(p, i), Content(p, i, 0, FileSize(p, i, maxSize)), 0644,
              &installedStamp.host);
}

long Number(const char* text, long least) {
    char* end = nullptr;
    long n = std::strtol(text, &end, 10);
    if (*text == '\0' || *end != '\0' || n < least) {
        std::fprintf(stderr, "bench_service_make: %s: not a number of at least %ld\n", text, least);
        std::exit(2);
    }
    return n;
}

uint32_t MaxSize(const char* text) {
    long n = Number(text, 32768);
    if (n > (64l << 20)) {
        std::fprintf(stderr, "bench_service_make: MAX_SIZE is at most 64 MiB\n");
        std::exit(2);
    }
    return static_cast<uint32_t>(n);
}

// Bytes of the first `count` files of product `p`, and of those packed.
void Bytes(int p, int count, uint32_t maxSize, uint64_t* all, uint64_t* packed) {
    for (int i = 0; i < count; ++i) {
        uint32_t size = FileSize(p, i, maxSize);
        *all += size;
        if (Packed(p, i))
            *packed += size;
    }
}

// What the products and each package take: "installed FILES BYTES" and
// "package N BYTES PACKED_BYTES", for the disk check and the report.
int Plan(int argc, char** argv) {
    if (argc < 4)
        return 2;
    long largest = Number(argv[2], 2);
    uint32_t maxSize = MaxSize(argv[3]);
    uint64_t all = 0, packed = 0;
    long files = 0;
    for (int p = 0; p < PRODUCTS; ++p) {
        Bytes(p, InstalledOf(p, largest), maxSize, &all, &packed);
        files += InstalledOf(p, largest);
    }
    std::printf("installed %ld %llu\n", files, static_cast<unsigned long long>(all));
    for (int k = 4; k < argc; ++k) {
        long n = Number(argv[k], 2);
        all = packed = 0;
        for (int p = 0; p < PRODUCTS; ++p)
            Bytes(p, FilesOf(p, n), maxSize, &all, &packed);
        std::printf("package %ld %llu %llu\n", n, static_cast<unsigned long long>(all),
                    static_cast<unsigned long long>(packed));
    }
    return 0;
}

int Installed(int argc, char** argv) {
    if (argc != 5)
        return 2;
    fs::path drive = argv[2];
    long largest = Number(argv[3], 2);
    uint32_t maxSize = MaxSize(argv[4]);
    std::error_code ec;
    fs::remove_all(drive / "BENCH", ec);
    for (int p = 0; p < PRODUCTS; ++p) {
        WriteLevelFile(drive, p);
        for (int i = 0; i < InstalledOf(p, largest); ++i)
            WriteInstalledFile(drive, p, i, maxSize);
    }
    return 0;
}

std::vector<uint8_t> ReadHostFile(const fs::path& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        Fail(path);
    std::vector<uint8_t> bytes;
    uint8_t buffer[1 << 16];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    if (n < 0)
        Fail(path);
    close(fd);
    return bytes;
}

std::string MediaName(const std::string& name, bool packed) {
    if (!packed)
        return name;
    std::string media = name;
    media.back() = '_';
    return media;
}

int Package(int argc, char** argv) {
    if (argc != 7)
        return 2;
    long n = Number(argv[2], 2);
    uint32_t maxSize = MaxSize(argv[3]);
    fs::path package = argv[4], tree = argv[5], bin = argv[6];
    std::error_code ec;
    fs::remove_all(package, ec);
    fs::remove_all(tree, ec);
    MakeFolders(package);
    char level[16];
    std::snprintf(level, sizeof level, "BNU%05ld", n % 100000);
    WriteFile(package / "KVT$DISK", BuildLabelFile({1, 1, 1, level, "Bench Service Package"}), 0644,
              nullptr);
    const std::pair<const char*, const char*> programs[] = {{"tendrak-unpack", "UNPACK.EXE"},
                                                            {"tendrak", "TENDRAK.EXE"},
                                                            {"TENDRAK.HLP", "TENDRAK.HLP"},
                                                            {"tendrak-cmd", "CMD.EXE"}};
    for (const auto& [from, to] : programs)
        WriteFile(package / to, ReadHostFile(bin / from), 0755, nullptr);

    for (int p = 0; p < PRODUCTS; ++p) {
        fs::path media = package / "FIX" / products[p].key;
        MakeFolders(media);
        ProductFileLayout layout;
        layout.level.systemId = 0x2000;
        layout.level.version = 0x10;
        layout.level.currentLevel = products[p].packageLevel;
        layout.level.previousLevel = products[p].installedLevel;
        layout.level.title = products[p].title;
        layout.level.componentId = products[p].componentId;
        layout.directories = {"%BOOTDRIVE%:\\BENCH\\" + std::string(products[p].key) + "\\*"};
        for (int i = 0; i < FilesOf(p, n); ++i) {
            std::string name = FileName(p, i);
            bool packed = Packed(p, i);
            uint32_t size = FileSize(p, i, maxSize);
            std::vector<uint8_t> content = Content(p, i, 1, size);
            fs::path folder = tree / "BENCH" / products[p].key / FolderName(p, i);
            if (i % products[p].perFolder == 0)
                MakeFolders(folder);
            WriteFile(folder / name, content, 0644, &packageStamp.host);
            if (packed) {
                PackedFileFields fields;
                fields.storedPath = name;
                fields.date = packageStamp.date;
                fields.time = packageStamp.time;
                WriteFile(media / MediaName(name, true), BuildPackedFile(fields, content), 0644,
                          nullptr);
            } else {
                WriteFile(media / name, content, 0644, &packageStamp.host);
            }
            FileEntryFields entry;
            entry.name = name;
            entry.mediaName = MediaName(name, packed);
            entry.size = size;
            entry.date = packageStamp.date;
            entry.time = packageStamp.time;
            layout.entries.push_back(entry);
        }
        // The tool finds an entry in the run of entries of its first character.
        std::stable_sort(layout.entries.begin(), layout.entries.end(),
                         [](const FileEntryFields& a, const FileEntryFields& b) {
                             return a.name[0] < b.name[0];
                         });
        char productFile[16];
        std::snprintf(productFile, sizeof productFile, "KVT$PROD.%03d", p + 1);
        WriteFile(media / productFile, BuildProductFile(layout), 0644, nullptr);
    }
    return 0;
}

// The names a folder of installed files holds.
std::set<std::string> FolderNames(int p, int first) {
    std::set<std::string> names;
    for (int i = first; i < first + products[p].perFolder; ++i)
        names.insert(FileName(p, i));
    return names;
}

void RemoveStrays(const fs::path& folder, const std::set<std::string>& keep) {
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        Fail(folder);
    std::vector<std::string> strays;
    while (struct dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (name != "." && name != ".." && !keep.count(name))
            strays.push_back(name);
    }
    closedir(dir);
    for (const std::string& name : strays) {
        std::error_code ec;
        fs::remove_all(folder / name, ec);
    }
}

// The old files of what package N replaces, where a run changed them (their
// size, time or mode), the level files, and nothing else in their folders;
// the run's log and selection file go.
int Restore(int argc, char** argv) {
    if (argc != 5)
        return 2;
    fs::path drive = argv[2];
    long n = Number(argv[3], 2);
    uint32_t maxSize = MaxSize(argv[4]);
    for (int p = 0; p < PRODUCTS; ++p) {
        fs::path top = drive / "BENCH" / products[p].key;
        // Beside the folders only the level file belongs at the top.
        for (const auto& entry : fs::directory_iterator(top))
            if (!entry.is_directory() && entry.path().filename() != products[p].levelFile)
                fs::remove(entry.path());
        WriteLevelFile(drive, p);
        int count = FilesOf(p, n);
        int per = products[p].perFolder;
        for (int first = 0; first < count; first += per) {
            fs::path folder = top / FolderName(p, first);
            RemoveStrays(folder, FolderNames(p, first));
            for (int i = first; i < std::min(first + per, count); ++i) {
                uint32_t size = FileSize(p, i, maxSize);
                struct stat st;
                if (stat((folder / FileName(p, i)).c_str(), &st) == 0 &&
                    static_cast<uint64_t>(st.st_size) == size &&
                    st.st_mtime == installedStamp.host && (st.st_mode & 07777) == 0644)
                    continue;
                WriteInstalledFile(drive, p, i, maxSize);
            }
        }
    }
    for (const char* name : {"BENCH.LOG", "KVT$_SEL.000"})
        if (unlink((drive / name).c_str()) != 0 && errno != ENOENT)
            Fail(drive / name);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::string command = argc > 1 ? argv[1] : "";
    int status = 2;
    if (command == "plan")
        status = Plan(argc, argv);
    else if (command == "installed")
        status = Installed(argc, argv);
    else if (command == "package")
        status = Package(argc, argv);
    else if (command == "restore")
        status = Restore(argc, argv);
    if (status == 2)
        std::fprintf(stderr, "usage: bench_service_make plan LARGEST MAX_SIZE N...\n"
                             "       bench_service_make installed DRIVE LARGEST MAX_SIZE\n"
                             "       bench_service_make package N MAX_SIZE PACKAGE NEW_TREE "
                             "BIN_FOLDER\n"
                             "       bench_service_make restore DRIVE N MAX_SIZE\n");
    return status;
}
