// Writes the binary files of the demo machine into a copy of the sample
// folder: the level files of the installed products, the installed display
// driver (under its own name and as DISPLAY.DLL) and the package's new one,
// load modules whose description names their adapter. They are built from
// the byte layouts at demo time rather than kept as opaque files;
// everything else in the sample is text.
//
//   tendrak-demo-sample SAMPLE_FOLDER
//   tendrak-demo-sample --help | --version

#include "base/ProgramOptions.h"
#include "products/LevelData.h"
#include "tools/mkpkg/LevelFileWriter.h"
#include "tools/mkpkg/ModuleFileWriter.h"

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

// One installed copy of a product. The package (package.toml) carries the
// same identity for those it services.
struct Installed {
    const char* title;
    uint16_t systemId;
    uint8_t version;
    const char* componentId;
    const char* level;
    const char* levelFile; // host path below the sample folder
    const char* directory; // the product's directory as the target sees it
};

const Installed installed[] = {
    // The system itself on the boot drive.
    {"Quarix Base Operating System", SYSTEM_ID_OS, 0x21, "560100001", "QR002010",
     "target/c/QRX/INSTALL/SYSLEVEL.QRX", "C:\\QRX\\SYSTEM"},
    // The editor twice on C, the network tools on the FAT drive D.
    {"Quarix Text Editor", 0x2000, 0x10, "560300007", "ED000100", "target/c/EDITOR/SYSLEVEL.EDT",
     "C:\\EDITOR"},
    {"Quarix Text Editor", 0x2000, 0x10, "560300007", "ED000100",
     "target/c/TOOLS/EDITOR/SYSLEVEL.EDT", "C:\\TOOLS\\EDITOR"},
    {"Quarix Network Tools", 0x2000, 0x05, "560200003", "NT000500",
     "target/d/NETTOOLS/SYSLEVEL.NTL", "D:\\NETTOOLS"},
    // An application the package does not service.
    {"Quarix Calendar", 0x2000, 0x30, "560400002", "CL000300", "target/c/CALENDAR/SYSLEVEL.CAL",
     "C:\\CALENDAR"},
    // On the network drive, which is never serviced.
    {"Quarix Text Editor", 0x2000, 0x10, "560300007", "ED000100",
     "target/n/SHARED/EDITOR/SYSLEVEL.EDT", "N:\\SHARED\\EDITOR"},
};

bool WriteLevelFile(const fs::path& root, const Installed& p) {
    LevelFileLayout layout;
    layout.level.systemId = p.systemId;
    layout.level.version = p.version;
    layout.level.currentLevel = p.level;
    layout.level.previousLevel = p.level;
    layout.level.title = p.title;
    layout.level.componentId = p.componentId;
    layout.directories = {p.directory};
    return Write(root / p.levelFile, BuildLevelFile(layout));
}

// A display driver: the first word of its description is the adapter it
// drives, which the service checks before it replaces DISPLAY.DLL.
bool WriteDisplayDriver(const fs::path& file, const char* description) {
    LoadModuleLayout layout;
    layout.description = description;
    return Write(file, BuildLoadModule(layout));
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app("Writes the binary files of the demo machine (level files and display drivers, "
                 "from their byte layouts) into SAMPLE_FOLDER, a copy of the sample folder; "
                 "lay-out-demo runs it.\n",
                 "tendrak-demo-sample");
    AddProgramOptions(app);
    app.footer("\nExit status: 0, 1 a file that cannot be written, 2 a bad command line.");
    std::string folder;
    app.add_option("SAMPLE_FOLDER", folder, "the copy of the sample folder to complete")
        ->required();
    if (int status = ParseProgramOptions(app, argc, argv); status >= 0)
        return status;
    fs::path root = folder;
    bool ok = true;
    for (const Installed& p : installed)
        ok = ok && WriteLevelFile(root, p);
    // The installed driver, and its copy under the name the system loads.
    for (const char* name : {"DSPGARNT.DLL", "DISPLAY.DLL"})
        ok =
            ok && WriteDisplayDriver(root / "target/c/QRX/DLL" / name, "GARNET display driver 2.1");
    ok = ok && WriteDisplayDriver(root / "package/DSPGARNT.DLL", "GARNET display driver 2.4");
    return ok ? 0 : 1;
}
