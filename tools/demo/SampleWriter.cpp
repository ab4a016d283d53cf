// Writes the binary files of the demo machine into a copy of the sample
// folder: the level files of the installed products and the two service
// diskettes' label and product files. They are built from the byte
// layouts at demo time rather than kept as opaque files.
//
//   tendrak-demo-sample SAMPLE_FOLDER

#include "products/LevelData.h"
#include "tools/mkpkg/LabelFileWriter.h"
#include "tools/mkpkg/LevelFileWriter.h"
#include "tools/mkpkg/ProductFileWriter.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool Write(const fs::path& file, const std::vector<uint8_t>& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "tendrak-demo-sample: cannot write %s\n", file.c_str());
        return false;
    }
    return true;
}

struct Product {
    const char* title;
    uint16_t systemId;
    const char* componentId;
    const char* installedLevel;
    const char* packageLevel; // null: the package does not service it
    const char* levelFile;    // host path below the sample folder
    const char* directory;    // the product's directory as the target sees it
    const char* mediaFolder;  // its folder under FIX on the diskettes
    const char* fileName;     // one file the package replaces
};

const Product products[] = {
    {"Quarix Base Operating System", SYSTEM_ID_OS, "560100001", "QR002010", "QRU02040",
     "target/c/QRX/INSTALL/SYSLEVEL.QRX", "C:\\QRX\\SYSTEM", "BASE", "KERNEL.SYS"},
    {"Quarix Network Tools", 0x2000, "560200003", "NT000500", "NTU00600",
     "target/d/APPS/NETTOOLS/SYSLEVEL.NTL", "D:\\APPS\\NETTOOLS", "NET", "NETSTAT.EXE"},
    {"Quarix Text Editor", 0x2000, "560300007", "ED000100", nullptr,
     "target/d/APPS/EDITOR/SYSLEVEL.EDT", "D:\\APPS\\EDITOR", nullptr, nullptr},
};

LevelTableFields Level(const Product& p, const char* level) {
    LevelTableFields fields;
    fields.systemId = p.systemId;
    fields.currentLevel = level;
    fields.previousLevel = level;
    fields.title = p.title;
    fields.componentId = p.componentId;
    return fields;
}

bool WriteInstalled(const fs::path& root, const Product& p) {
    LevelFileLayout layout;
    layout.level = Level(p, p.installedLevel);
    layout.directories = {p.directory};
    return Write(root / p.levelFile, BuildLevelFile(layout));
}

bool WritePackageProduct(const fs::path& disk, const Product& p, int index) {
    FileEntryFields file;
    file.name = p.fileName;
    file.mediaName = p.fileName;
    file.diskette = 2;
    ProductFileLayout layout;
    layout.level = Level(p, p.packageLevel);
    layout.directories = {p.directory};
    layout.entries = {file};
    std::string name = "KVT$PROD.00" + std::to_string(index);
    return Write(disk / "FIX" / p.mediaFolder / name, BuildProductFile(layout));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tendrak-demo-sample SAMPLE_FOLDER\n");
        return 2;
    }
    fs::path root = argv[1];
    const char* packageName = "Quarix Service Package 4";
    const char* packageLevel = "QRU02040";
    bool ok = true;
    int index = 1;
    for (const Product& p : products) {
        ok = ok && WriteInstalled(root, p);
        if (p.packageLevel)
            ok = ok && WritePackageProduct(root / "pkg/disk1", p, index++);
    }
    for (uint16_t disk = 1; disk <= 2; ++disk) {
        fs::path folder = root / ("pkg/disk" + std::to_string(disk));
        ok = ok &&
             Write(folder / "KVT$DISK", BuildLabelFile({1, 2, disk, packageLevel, packageName}));
    }
    return ok ? 0 : 1;
}
