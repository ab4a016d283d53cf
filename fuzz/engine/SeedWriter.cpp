// Writes the seed inputs of the module description target into
// <folder>/module, built from the byte layouts by the load module writer,
// so that no opaque blob is kept.

#include "tools/mkpkg/ModuleFileWriter.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Creates missing folders first. A failed open leaves the stream in a failed state that the write
// does not clear, so the single test at the end covers both steps.
bool Write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Pairs each seed's file name with its module bytes. The seeds vary the format, the stub, the
// table's position and the description, with and without a stamp; a field not named keeps the
// writer's default. The longest description has 255 characters, the most a single length byte can
// count.
std::vector<std::pair<std::string, std::vector<uint8_t>>> ModuleSeeds() {
    const std::vector<std::string> names = {"ENTRYONE", "ENTRYTWO"};
    return {
        {"segmented",
         BuildLoadModule({.description = "BASALT display @#QRX:6.415#@", .names = names})},
        {"linear", BuildLoadModule({.format = ModuleFormat::Linear,
                                    .description = "Kernel @#QRX:6.1#@",
                                    .names = names})},
        {"bare-segmented",
         BuildLoadModule({.stub = false, .description = "GARNET driver", .names = names})},
        {"bare-linear",
         BuildLoadModule(
             {.format = ModuleFormat::Linear, .stub = false, .description = "@#Vendor:12#@"})},
        {"far-table", BuildLoadModule({.description = "Far", .tableAt = 0x400})},
        {"longest", BuildLoadModule({.description = std::string(255, 'L')})},
    };
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
        return 2;
    }
    std::filesystem::path root = argv[1];
    bool ok = true;
    // Write stands before "&& ok" so that it runs even after an earlier failure: one bad seed does
    // not keep the later ones from being written, but still makes the exit code 1.
    for (auto& [name, bytes] : ModuleSeeds())
        ok = Write(root / "module" / name, bytes) && ok;
    return ok ? 0 : 1;
}
