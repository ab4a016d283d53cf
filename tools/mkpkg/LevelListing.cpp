#include "tools/mkpkg/LevelListing.h"

#include "base/MemoryPool.h"
#include "drives/DirectoryNode.h"
#include "drives/DriveEnumeration.h"
#include "drives/DriveRecord.h"
#include "products/Inspection.h"
#include "products/ProductRecord.h"
#include "products/VersionText.h"

#include <cstring>

namespace {

// A text that fills its field has no terminating zero, so the length is bounded by the width.
std::string Field(const char* field, size_t width) {
    return std::string(field, strnlen(field, width));
}

// The buffer holds seven digits and the zero; the caller here asks for four.
std::string Hex(unsigned value, int digits) {
    char text[8];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

void Describe(const ProductRecord& p, std::string* out) {
    const LevelData& l = p.levelData;
    char version[VERSION_TEXT_SIZE] = "";
    FormatVersionText(&l, version);
    *out += std::string(p.path) + "\n";
    *out += "    title:          " + Field(l.title, TITLE_WIDTH) + "\n";
    *out += "    version:        " + std::string(version) + " (system 0x" + Hex(l.systemId, 4) +
            ", edition " + std::to_string(l.edition) + ")\n";
    *out += "    component id:   " + Field(l.componentId, COMPONENT_ID_WIDTH) + "\n";
    *out += "    current level:  " + Field(l.currentLevel, LEVEL_WIDTH) + "\n";
    *out += "    previous level: " + Field(l.previousLevel, LEVEL_WIDTH) + "\n";
    // As the tool holds them: %BOOTDRIVE% expanded, one text a line.
    const char* label = "    directories:    ";
    if (!p.defaultDirectories)
        *out += std::string(label) + "none\n";
    for (const DirectoryNode* d = p.defaultDirectories; d; d = d->next) {
        *out += label + std::string(d->path) + "\n";
        label = "                    ";
    }
}

} // namespace

int ListLevelFiles(std::string* listing, std::string* error) {
    DriveRecord* drives = nullptr;
    if (uint16_t rc = EnumerateDrives(&drives)) {
        *error = "the drives cannot be listed (error " + std::to_string(rc) + ")";
        return rc;
    }
    ProductRecord* products = nullptr;
    uint16_t result = 0;
    for (DriveRecord* d = drives; d; d = d->next) {
        uint16_t rc = InspectDrive(d->letter, &products);
        // A failed drive does not stop the walk: the others are still listed, and the first error
        // is the one answered.
        if (rc && !result) {
            *error = std::string("drive ") + d->letter + ": cannot be walked (error " +
                     std::to_string(rc) + ")";
            result = rc;
        }
    }
    for (ProductRecord* p = products; p; p = p->next)
        Describe(*p, listing);
    if (!products)
        *listing += "No SYSLEVEL files on the eligible drives.\n";
    PoolReleaseAll();
    return result;
}
