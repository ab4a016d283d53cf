#pragma once
// Load modules and package entries for the version-check tests.

#include "products/PackageFile.h"
#include "tests/support/RecordsFromFields.h"
#include "tools/mkpkg/ModuleFileWriter.h"

#include <cstring>
#include <string>
#include <vector>

// A segmented module behind a stub whose description is `description`.
inline std::vector<uint8_t> ModuleDescribed(const std::string& description,
                                            ModuleFormat format = ModuleFormat::Segmented) {
    return BuildLoadModule({.format = format, .description = description, .names = {"ENTRY"}});
}

// An entry with its text fields set by name; the bytes behind each field
// are not zero, so a reader that runs past a full field reads garbage.
inline PackageFile EntryNamed(const std::string& name, const std::string& alternateName = "",
                              const std::string& stamp = "") {
    PackageFile file;
    std::memset(&file, 'Z', sizeof file);
    SetRecordText(file.entry.name, sizeof file.entry.name, name);
    SetRecordText(file.entry.alternateName, sizeof file.entry.alternateName, alternateName);
    SetRecordText(file.entry.mediaName, sizeof file.entry.mediaName, "MEDIA.DL_");
    SetRecordText(file.entry.stamp, sizeof file.entry.stamp, stamp);
    file.entry.flagsA = 0;
    file.entry.flagsB = 0;
    file.next = nullptr;
    file.nextAlternate = nullptr;
    file.foundFirst = 0;
    file.foundLast = 0;
    file.foundFirstDirectory = nullptr;
    return file;
}
