// The replacement phase of a service run on a synthetic machine, whole
// processes so that a peer program can be timed on the same files and the
// host calls counted with strace (bench/replace/compare).
//
//   bench_replace make DIR FOLDERS FILES REPLACED
//       lays out DIR/machine.toml, drive C (FOLDERS folders C:\APP\Dnnn of
//       FILES installed files each), drive D (a package product of REPLACED
//       packed files spread over the folders), and the same new files as
//       they are once expanded, in DIR/originals.tgz for the peer
//   bench_replace run DIR [--scan-only]
//       the pre-service scan (mark mode) of the product over every folder,
//       then the per-file update of each marked entry through the unpack
//       tool, as the service run does it; prints the times
//   bench_replace tool DIR
//       only the unpack tool: one request for each packed file into
//       C:\APP\D000, as ReplaceFile sends them, each awaiting its reply;
//       `make` also writes those requests to DIR/requests, for the tool
//       to be fed all at once as a whole process

#include "base/MemoryPool.h"
#include "base/ServiceState.h"
#include "drives/DirectoryNode.h"
#include "drives/DirectoryWalk.h"
#include "engine/ScanProductFiles.h"
#include "engine/UnpackTool.h"
#include "engine/UpdateFile.h"
#include "log/Log.h"
#include "platform/kernel/Machine.h"
#include "products/PackageFile.h"
#include "products/PackageProduct.h"
#include "products/ProductFile.h"
#include "tools/mkpkg/ProductFileWriter.h"
#include "tools/unpack/PackedWriter.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr size_t INSTALLED_SIZE = 1500;
constexpr size_t NEW_SIZE = 2000;
// 10 May 2100: later than every installed file, so each is replaced.
constexpr uint16_t ENTRY_DATE = (2100 - 1980) << 9 | 5 << 5 | 10;
constexpr uint16_t ENTRY_TIME = 12 << 11 | 30 << 5;

std::vector<uint8_t> Content(size_t size, unsigned seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(((i + seed) * 2654435761u) >> 13 & 0x3F);
    return bytes;
}

void Write(const fs::path& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::string FolderName(unsigned f) {
    char name[16];
    std::snprintf(name, sizeof name, "D%03u", f);
    return name;
}

std::string FileName(unsigned n) {
    char name[16];
    std::snprintf(name, sizeof name, "F%05u.DLL", n);
    return name;
}

int Make(const fs::path& dir, unsigned folders, unsigned files, unsigned replaced) {
    fs::remove_all(dir);
    fs::create_directories(dir / "c/APP");
    fs::create_directories(dir / "d/FIX/P");
    std::ofstream(dir / "machine.toml")
        << "boot = \"C\"\n[drives.C]\nkind = \"fixed\"\npath = \"c\"\n"
           "[drives.D]\nkind = \"fixed\"\npath = \"d\"\n[programs]\n'UNPACK.EXE' = '"
        << TENDRAK_UNPACK_PROGRAM << "'\n";
    // The replaced files are spread evenly over the folders: every
    // total / replaced-th installed file, or new names in an empty folder.
    unsigned total = folders * files;
    ProductFileLayout layout;
    layout.level.systemId = 0x2000;
    layout.level.currentLevel = "XR06100_";
    layout.level.previousLevel = "XR06000_";
    layout.level.title = "Bench Product";
    layout.level.componentId = "560300007";
    std::ofstream list(dir / "folders");
    std::ofstream requests(dir / "requests", std::ios::binary);
    for (unsigned f = 0; f < folders; ++f) {
        fs::create_directories(dir / "c/APP" / FolderName(f));
        list << FolderName(f) << "\n";
        for (unsigned i = 0; i < files; ++i) {
            unsigned n = f * files + i;
            Write(dir / "c/APP" / FolderName(f) / FileName(n), Content(INSTALLED_SIZE, n));
        }
    }
    for (unsigned r = 0; r < replaced; ++r) {
        unsigned n = total ? static_cast<unsigned>(uint64_t{r} * total / replaced) : r;
        unsigned folder = files ? n / files : 0;
        std::string name = FileName(n);
        std::vector<uint8_t> content = Content(NEW_SIZE, n + 7);
        PackedFileFields fields;
        fields.storedPath = name;
        fields.date = ENTRY_DATE;
        fields.time = ENTRY_TIME;
        Write(dir / "d/FIX/P" / name, BuildPackedFile(fields, content));
        Write(dir / "originals/APP" / FolderName(folder) / name, content);
        requests << "D:\\FIX\\P\\" << name << " C:\\APP\\" << FolderName(folder) << "\r\n";
        FileEntryFields entry;
        entry.name = entry.mediaName = name;
        entry.size = NEW_SIZE;
        entry.date = ENTRY_DATE;
        entry.time = ENTRY_TIME;
        layout.entries.push_back(entry);
    }
    Write(dir / "d/FIX/P/KVT$PROD.001", BuildProductFile(layout));
    std::string tar = "tar -czf '" + (dir / "originals.tgz").string() + "' -C '" +
                      (dir / "originals").string() + "' APP";
    return std::system(tar.c_str()) == 0 ? 0 : 1;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

bool Start(const fs::path& dir) {
    setenv("QRX_MACHINE", (dir / "machine.toml").c_str(), 1);
    if (!qrx::StartMachine())
        return false;
    std::snprintf(serviceState.logPath, sizeof serviceState.logPath, "C:\\TENDRAK.LOG");
    std::snprintf(serviceState.unpackToolPath, sizeof serviceState.unpackToolPath, "UNPACK.EXE");
    return OpenLog() == 0;
}

void Report(const char* what, unsigned count, double seconds) {
    std::printf("%s: %u files in %.3f s, %.1f us a file, %.1f MB/s\n", what, count, seconds,
                count ? seconds * 1e6 / count : 0.0,
                seconds > 0 ? count * double(NEW_SIZE) / seconds / 1e6 : 0.0);
}

int Run(const fs::path& dir, bool scanOnly) {
    if (!Start(dir))
        return 1;
    PackageProduct* products = nullptr;
    if (ReadPackageProducts(&products, "D:") != 0 || !products)
        return 1;
    std::ifstream list(dir / "folders");
    for (std::string folder; std::getline(list, folder);)
        AppendDirectoryNode(("C:\\APP\\" + folder).c_str(), &products->targetDirectories);

    auto start = std::chrono::steady_clock::now();
    InUseFile* inUse = nullptr;
    DriveSpaceNeed need{};
    ScanProductFiles(&inUse, need, products, SCAN_MARK);
    unsigned marked = 0;
    for (PackageFile* f = products->files; f; f = f->next)
        marked += (f->entry.flagsB & TO_UPDATE) != 0;
    Report("scan", marked, Seconds(start));
    if (scanOnly)
        return 0;

    start = std::chrono::steady_clock::now();
    if (StartUnpackTool() != 0)
        return 1;
    for (PackageFile* f = products->files; f; f = f->next)
        if ((f->entry.flagsB & TO_UPDATE) &&
            UpdateFile(products, f, "D:\\FIX\\P", products->targetDirectories, 0,
                       UPD_COMPARE_DATES) != 0)
            return 1;
    StopUnpackTool();
    Report("replacement", marked, Seconds(start));
    CloseLog();
    return 0;
}

int Tool(const fs::path& dir) {
    if (!Start(dir))
        return 1;
    std::vector<std::string> media;
    for (const auto& e : fs::directory_iterator(dir / "d/FIX/P"))
        if (e.path().filename() != "KVT$PROD.001")
            media.push_back("D:\\FIX\\P\\" + e.path().filename().string());
    auto start = std::chrono::steady_clock::now();
    if (StartUnpackTool() != 0)
        return 1;
    char reply[UNPACK_REPLY_SIZE];
    for (const std::string& m : media)
        if (UnpackFile(m.c_str(), "C:\\APP\\D000", reply) != 0) {
            std::fprintf(stderr, "%s\n", reply);
            return 1;
        }
    StopUnpackTool();
    Report("unpack tool", static_cast<unsigned>(media.size()), Seconds(start));
    CloseLog();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 2 ? argv[1] : "";
    if (mode == "make" && argc == 6)
        return Make(argv[2], std::stoul(argv[3]), std::stoul(argv[4]), std::stoul(argv[5]));
    if (mode == "run")
        return Run(argv[2], argc > 3 && std::strcmp(argv[3], "--scan-only") == 0);
    if (mode == "tool")
        return Tool(argv[2]);
    std::fprintf(stderr, "usage: bench_replace make DIR FOLDERS FILES REPLACED\n"
                         "       bench_replace run DIR [--scan-only]\n"
                         "       bench_replace tool DIR\n");
    return 2;
}
