// Writes the seed inputs of the level, label and product file targets into
// <folder>/level, <folder>/label and <folder>/product, built from the byte
// layouts by the package writers, so that no opaque blob is kept.

#include "products/PackageFile.h"
#include "tools/mkpkg/LabelFileWriter.h"
#include "tools/mkpkg/LevelFileWriter.h"
#include "tools/mkpkg/ProductFileWriter.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The parent folder is made first because an ofstream opens no file in a folder that does not
// exist. Truncation keeps the tail of a longer seed from an earlier run out of the new one.
bool Write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Shared by the level and product seeds, so a change here alters both sets. Fields not named keep
// the defaults of LevelTableFields.
LevelTableFields SystemLevel() {
    return LevelTableFields{.systemId = 0x1000,
                            .version = 0x13,
                            .currentLevel = "XR06050_",
                            .previousLevel = "XR00000_",
                            .title = "Quarix Base System",
                            .componentId = "562260100"};
}

// Each variant starts as a copy of `plain` and departs from it in one respect, so `plain` itself
// must stay unchanged until the list is built.
std::vector<std::pair<std::string, std::vector<uint8_t>>> LevelSeeds() {
    LevelFileLayout plain{.level = SystemLevel(),
                          .directories = {"\\QRX", "%BOOTDRIVE%:\\QRX\\DLL", "+:\\APPS\\*"}};
    LevelFileLayout moved = plain;
    moved.tableOffset = 100;
    LevelFileLayout bare = plain;
    // The copy still holds the three directories of `plain`; only the flag differs.
    bare.hasDirectoryList = false;
    // Replacing the whole level below also drops the system id and version that SystemLevel() set.
    LevelFileLayout full = plain;
    // Fields filled to their width, without their zeros.
    full.level = LevelTableFields{.currentLevel = "ABCDEFGH",
                                  .previousLevel = "HGFEDCBA",
                                  .title = std::string(80, 'T'),
                                  .componentId = "COMPONENT"};
    // 300 bytes is beyond the 259 that the manifest target accepts for a directory, so this text
    // can come only from a seed built directly.
    full.directories = {std::string(300, 'D')};
    return {{"plain", BuildLevelFile(plain)},
            {"moved-table", BuildLevelFile(moved)},
            {"no-directory-list", BuildLevelFile(bare)},
            {"full-fields", BuildLevelFile(full)}};
}

// The 80-byte name probes the label target's demand that the name read back ends in a zero within
// its field; the empty one covers a label with no name.
std::vector<std::pair<std::string, std::vector<uint8_t>>> LabelSeeds() {
    return {{"named", BuildLabelFile({1, 3, 1, "XR01234_", "Restavo Service"})},
            {"system-level", BuildLabelFile({2, 4, 1, "XR01234_", ""})},
            {"full-name", BuildLabelFile({1, 1, 1, "ABCDEFGH", std::string(80, 'N')})}};
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> ProductSeeds() {
    FileEntryFields firmware{.name = "FW.BIN",
                             .mediaName = "FW.BI_",
                             .flagsA = ADD_BESIDE,
                             .flagsB = FIRMWARE_FILE,
                             .alternateName = "FW.OLD"};
    // Set apart from the initializer because C++ has no designator for a single array element.
    firmware.machine[0] = 0xF8;
    // The entries mix both flags that admit an entry to the alternate-name list with plain ones,
    // and a lower-case name for the lookup that ignores case.
    ProductFileLayout product{
        .level = SystemLevel(),
        .directories = {"\\QRX", "%BOOTDRIVE%:\\QRX\\*"},
        .entries = {
            FileEntryFields{.name = "ALPHA.DLL", .mediaName = "ALPHA.DL_"},
            FileEntryFields{.name = "ALPHB.DLL",
                            .mediaName = "ALPHB.DL_",
                            .flagsA = NEEDS_COMPANION,
                            .alternateName = "ALPHB.SYM"},
            firmware,
            FileEntryFields{.name = "beta.exe", .mediaName = "BETA.EX_", .stamp = "1.30.6050"}}};
    ProductFileLayout noEntries = product;
    noEntries.entries.clear();
    // The product target aborts if a kept entry fails the plain file name check, which ".." puts
    // to the test.
    ProductFileLayout badName = product;
    badName.entries = {FileEntryFields{.name = "..", .mediaName = "X"}};
    return {{"product", BuildProductFile(product)},
            {"no-entries", BuildProductFile(noEntries)},
            {"dot-dot-name", BuildProductFile(badName)}};
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
        return 2;
    }
    std::filesystem::path root = argv[1];
    bool ok = true;
    // Write stands before `&& ok` so that it runs even after a failure: one bad path leaves ok
    // false, yet the remaining seeds are still written.
    for (auto& [name, bytes] : LevelSeeds())
        ok = Write(root / "level" / name, bytes) && ok;
    for (auto& [name, bytes] : LabelSeeds())
        ok = Write(root / "label" / name, bytes) && ok;
    for (auto& [name, bytes] : ProductSeeds())
        ok = Write(root / "product" / name, bytes) && ok;
    return ok ? 0 : 1;
}
