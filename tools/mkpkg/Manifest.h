#pragma once
// The package manifest: what a package author writes in TOML to have
// tendrak-mkpkg build a service package (docs/tendrak-mkpkg.md).

#include "tools/mkpkg/LevelFileWriter.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// An extended attribute the installed file gets with its new content.
struct ManifestAttribute {
    std::string name;
    std::string value;    // the text and its terminating zero
    uint8_t flags = 0x80; // needed, as the tool's own are
};

struct ManifestFile {
    uint32_t line = 0;       // where the file's table begins, for later complaints
    std::string name{};      // as installed, upper-cased
    std::string mediaName{}; // in the product's folder under FIX, upper-cased
    std::string alternateName{};
    std::string source{}; // host path of the content
    uint8_t flagsA = 0;
    uint8_t flagsB = 0;
    std::string stamp{};
    uint8_t machine[3] = {0, 0, 0};
    bool pack = false;
    // Packed FAT forms; none: the source file's last-write time.
    std::optional<uint16_t> date{};
    std::optional<uint16_t> time{};
    std::optional<uint16_t> diskette{}; // pinned by the author; none: wherever it fits
    // `version` and `attributes`; they replace the source's own of the same name.
    std::vector<ManifestAttribute> attributes{};
};

// The bytes `attributes` take as the entries of a packed file's block.
size_t AttributeBlockSize(const std::vector<ManifestAttribute>& attributes);

struct ManifestProduct {
    uint32_t line = 0;
    std::string folder{}; // its folder under FIX, upper-cased
    LevelTableFields level{};
    std::vector<std::string> directories{};
    std::string exit{}; // host path of a ".cmd" or ".exe" user exit; empty: none
    std::vector<ManifestFile> files{};
};

struct PackageManifest {
    std::string file{}; // the manifest's own host path
    std::string name{};
    std::string level{};
    std::vector<ManifestProduct> products{};
};

// Reads the manifest `text` of host file `file`; relative host paths in it
// are taken from the file's folder. On failure answers false and sets
// `error` to one line "FILE:LINE: KEY: what is wrong".
bool ReadManifest(const std::string& text, const std::string& file, PackageManifest* manifest,
                  std::string* error);

// Reads the manifest file `file` (at most 64 MiB, a bound against hostile
// input) and then its text.
bool LoadManifest(const std::string& file, PackageManifest* manifest, std::string* error);
