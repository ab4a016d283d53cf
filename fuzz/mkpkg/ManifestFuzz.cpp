// Feeds arbitrary text to the package builder's manifest reader.

#include "tools/mkpkg/Manifest.h"
#include "tools/mkpkg/ManifestNames.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

namespace {

void Require(bool holds) {
    if (!holds)
        std::abort();
}

// One line that names the file, the line and the key: "FILE:LINE: KEY: what".
void CheckError(const std::string& file, const std::string& error) {
    Require(error.find('\n') == std::string::npos);
    Require(error.compare(0, file.size() + 1, file + ":") == 0);
    size_t at = file.size() + 1;
    size_t digits = 0;
    while (at + digits < error.size() &&
           std::isdigit(static_cast<unsigned char>(error[at + digits])))
        ++digits;
    Require(digits > 0 && error.compare(at + digits, 2, ": ") == 0);
    size_t key = at + digits + 2;
    size_t colon = error.find(": ", key);
    Require(colon != std::string::npos && colon > key);
}

bool IsUpperShortName(const std::string& name) {
    return IsShortFileName(name) && UpperAscii(name) == name;
}

// What the builder then takes for granted: every name fits its 13-byte
// field as a file name of the target, the levels fill their 8 bytes, the
// texts keep their zero, and nothing would collide in a folder.
void CheckManifest(const PackageManifest& m) {
    Require(m.level.size() == 8 && m.name.size() <= 79);
    Require(!m.products.empty());
    std::set<std::string> folders;
    for (const ManifestProduct& p : m.products) {
        Require(IsUpperShortName(p.folder) && folders.insert(p.folder).second);
        Require(p.level.currentLevel.size() == 8 && p.level.previousLevel.size() == 8);
        Require(p.level.title.size() <= 79 && p.level.componentId.size() <= 9);
        Require(p.level.revision <= 9 && p.level.refresh <= 9);
        size_t listLength = 1; // the empty text that ends the list
        for (const std::string& d : p.directories) {
            Require(!d.empty() && d.size() <= 259);
            listLength += d.size() + 1;
        }
        Require(listLength <= 0xFFFF); // the product file's 16-bit list length
        if (!p.exit.empty())
            Require(std::filesystem::path(p.exit).is_absolute());
        Require(!p.files.empty() && p.files.size() <= 0xFFFF);
        std::set<std::string> media;
        for (const ManifestFile& f : p.files) {
            Require(IsUpperShortName(f.name) && IsUpperShortName(f.mediaName));
            Require(media.insert(f.mediaName).second);
            Require(f.mediaName.rfind("KVT$PROD", 0) != 0 && f.mediaName != "PRODUCT.CMD" &&
                    f.mediaName != "PRODUCT.EXE");
            Require(f.alternateName.size() <= 12 && f.stamp.size() <= 13);
            if (f.flagsA & 0x28)
                Require(IsShortFileName(f.alternateName));
            Require((f.flagsB & 0x10) == 0); // TO_UPDATE is the reader's
            Require(std::filesystem::path(f.source).is_absolute());
            Require(f.date.has_value() == f.time.has_value());
            if (f.diskette)
                Require(*f.diskette >= 1);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string file = "/pkg/manifest.toml";
    std::string text(reinterpret_cast<const char*>(data), size);
    PackageManifest manifest;
    std::string error;
    if (ReadManifest(text, file, &manifest, &error))
        CheckManifest(manifest);
    else
        CheckError(file, error);
    return 0;
}
