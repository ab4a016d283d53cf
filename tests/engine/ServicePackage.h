#pragma once
// Package products for the pre-service checks and the service run, read
// from product files that the tests lay out on drive Z with the fixture
// writers, so that their entry lists, alternate-name lists and name index
// are the reader's own.

#include "drives/DirectoryNode.h"
#include "drives/DirectoryWalk.h"
#include "products/PackageFile.h"
#include "products/PackageProduct.h"
#include "products/ProductFile.h"
#include "products/Release.h"
#include "tests/support/MachineFixture.h"
#include "tests/support/PoolReleaseAtEnd.h"
#include "tools/mkpkg/ProductFileWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// Packed FAT forms.
constexpr uint16_t FatDate(int year, int month, int day) {
    return static_cast<uint16_t>((year - 1980) << 9 | month << 5 | day);
}
constexpr uint16_t FatTime(int hours, int minutes, int seconds = 0) {
    return static_cast<uint16_t>(hours << 11 | minutes << 5 | seconds / 2);
}

// The stamp every entry of these tests carries unless a case says otherwise.
constexpr uint16_t ENTRY_DATE = FatDate(2021, 6, 14);
constexpr uint16_t ENTRY_TIME = FatTime(10, 30);

inline FileEntryFields Entry(const std::string& name, uint32_t size, uint16_t diskette = 1) {
    FileEntryFields entry;
    entry.name = name;
    entry.mediaName = name;
    entry.size = size;
    entry.date = ENTRY_DATE;
    entry.time = ENTRY_TIME;
    entry.diskette = diskette;
    return entry;
}

inline LevelTableFields PackageLevel(const std::string& title, uint16_t systemId = 0x2000,
                                     const std::string& componentId = "560300007") {
    LevelTableFields level;
    level.systemId = systemId;
    level.currentLevel = "XR06100_";
    level.previousLevel = "XR06000_";
    level.title = title;
    level.componentId = componentId;
    return level;
}

// The products of a package: one product file each, under FIX\<folder>.
struct PackageSpec {
    std::string folder;
    LevelTableFields level;
    std::vector<FileEntryFields> entries;
};

inline void LayOutPackage(MachineFixture* m, const std::string& source,
                          const std::vector<PackageSpec>& products) {
    for (const PackageSpec& spec : products) {
        ProductFileLayout layout;
        layout.level = spec.level;
        layout.entries = spec.entries;
        m->File(source + "\\FIX\\" + spec.folder + "\\KVT$PROD.001", BuildProductFile(layout));
    }
}

// Reads the package products at `source` as the search phase does.
inline PackageProduct* ReadPackage(const char* source) {
    PackageProduct* list = nullptr;
    EXPECT_EQ(ReadPackageProducts(&list, source), 0);
    return list;
}

inline void ReleasePackage(PackageProduct** list) {
    while (*list) {
        PackageProduct* next = (*list)->next;
        ReleasePackageProduct(*list);
        *list = next;
    }
}

// The reader marks every entry; the pre-service checks begin unmarked.
inline void ClearMarks(PackageProduct* product) {
    for (PackageFile* f = product->files; f; f = f->next)
        f->entry.flagsB &= static_cast<uint8_t>(~TO_UPDATE);
}

// The entries of the product with TO_UPDATE, by name, in file order.
inline std::vector<std::string> Marked(const PackageProduct* product) {
    std::vector<std::string> names;
    for (const PackageFile* f = product->files; f; f = f->next)
        if (f->entry.flagsB & TO_UPDATE)
            names.emplace_back(f->entry.name);
    return names;
}
