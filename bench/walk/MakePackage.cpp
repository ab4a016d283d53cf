// Writes the package the search benchmark looks for, one product file in
// FOLDER/FIX/P1: the names of the walk tree's level files (found in the
// folders the inspection finds them in, also where they are spelt in lower
// case, and never in the hidden folders), one name that about one folder
// in a hundred and twenty holds, and names the tree does not hold, with
// first letters spread over the alphabet as a system's package has them.
//
//   bench_walk_package FOLDER [ENTRIES]    (default 2000 entries)

#include "tools/mkpkg/ProductFileWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: bench_walk_package FOLDER [ENTRIES]\n");
        return 2;
    }
    int count = argc == 3 ? std::atoi(argv[2]) : 2000;
    if (count < 100 || count > 10000) {
        std::fprintf(stderr, "bench_walk_package: ENTRIES must be 100 to 10000\n");
        return 2;
    }
    ProductFileLayout layout{.level = {.currentLevel = "XR00000_", .title = "Bench package"}};
    auto add = [&](const std::string& name) {
        std::string media = name;
        media.back() = '_';
        layout.entries.push_back({.name = name, .mediaName = media});
    };
    for (int n = 0; n < 36; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "SYSLEVEL.B%02d", n);
        add(name);
    }
    add("SYSLEVEL.HID");
    add("FILE0019.HLP");
    for (int i = static_cast<int>(layout.entries.size()); i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%c%07d.DLL", 'A' + i % 26, i);
        add(name);
    }
    // Entries of one first character follow one another.
    std::stable_sort(
        layout.entries.begin(), layout.entries.end(),
        [](const FileEntryFields& a, const FileEntryFields& b) { return a.name[0] < b.name[0]; });

    std::filesystem::path folder = std::filesystem::path(argv[1]) / "FIX" / "P1";
    std::filesystem::create_directories(folder);
    std::vector<uint8_t> bytes = BuildProductFile(layout);
    std::ofstream out(folder / "KVT$PROD.001", std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "bench_walk_package: cannot write %s\n", folder.c_str());
        return 1;
    }
    std::printf("%d entries\n", count);
    return 0;
}
