#pragma once
// Service packages as their author makes them: a manifest and the new
// files, built by the package builder itself (tendrak-mkpkg) and put where
// a machine finds them: on drive A's diskettes or as a directory tree.
// The installed side of the same products: their level files.
//
//   PackageProduct editor{"EDIT", EDITOR, "XR06100_", "XR06000_", {"C:\\EDIT"}};
//   editor.files = {{"EDIT.EXE", "new editor"}, {"SPELL.DLL", "new speller", 2}};
//   PutOnDiskettes(machine, BuildAuthoredPackage(machine, {"XR06100_", {editor}}, "1440K"));
//   InstallLevelFile(machine, "C:\\EDIT\\SYSLEVEL.EDT", EDITOR, "XR06000_", {"C:\\EDIT"});

#include "tests/run/ToolRun.h"

#include <cstdint>
#include <string>
#include <vector>

// What identifies a product in its level file and in the package.
struct ProductIdentity {
    const char* title;
    uint16_t systemId;
    uint8_t version;
    const char* componentId;
};

// The package's date of every file unless a file names its own.
constexpr const char* PACKAGE_DATE = "2024-05-01 10:30:00";

struct PackageFile {
    std::string name;    // as installed
    std::string content; // the new bytes
    int diskette = 0;    // 0: wherever the builder puts it
    bool pack = false;   // written packed
    std::string date = PACKAGE_DATE;
    std::string extra = {}; // more TOML lines of the file's table
};

struct PackageProduct {
    std::string folder; // under FIX
    ProductIdentity identity;
    std::string level;
    std::string previousLevel;
    std::vector<std::string> directories;
    std::vector<PackageFile> files = {};
    std::string exitScript = {}; // REXX text of PRODUCT.CMD; empty: no user exit
};

struct AuthoredPackageSpec {
    std::string level;
    std::vector<PackageProduct> products;
    std::string name = "Quarix Service Package";
};

// The manifest of the package, sources named "FOLDER/NAME" beside it.
std::string ManifestText(const AuthoredPackageSpec& package);

// Writes the manifest and its sources under the fixture's root and runs
// the builder on them: one directory tree when `capacity` is empty, else
// diskettes of that capacity. Answers the host folders it built, one per
// diskette; fails the test when the builder refuses.
std::vector<std::string> BuildAuthoredPackage(ToolMachine& machine,
                                              const AuthoredPackageSpec& package,
                                              const std::string& capacity = "");

// The built diskettes become drive A's media 1, 2, ... (the machine must
// have been made with as many labels); the package's programs and help
// library are on diskette 1, so the fixture's own are not laid out.
void PutOnDiskettes(ToolMachine& machine, const std::vector<std::string>& folders);
// A built tree becomes the target folder `directory`, e.g. "D:\\PKG".
void PutTree(ToolMachine& machine, const std::string& folder, const std::string& directory);

// An installed product's level file at the level given (its previous level
// the same), naming its directories.
void InstallLevelFile(ToolMachine& machine, const std::string& path,
                      const ProductIdentity& identity, const std::string& level,
                      const std::vector<std::string>& directories);
