#pragma once
// Writes load modules that carry a module description: an optional stub,
// a segmented or linear header, and the non-resident name table, every
// field at its offset in the format (tools/mkpkg/ModuleLayouts.h). Code and
// the other tables are left out: only the way to the description is real.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class ModuleFormat { Segmented, Linear };

struct LoadModuleLayout {
    ModuleFormat format = ModuleFormat::Segmented;
    bool stub = true;                  // an "MZ" stub in front, pointing to the header
    uint32_t headerAt = 0x80;          // where the header lies behind a stub
    std::string signature{};           // written over the header's own ("NE", "LX") when given
    std::string description{};         // the first entry's text, up to 255 bytes
    std::vector<std::string> names{};  // entries after the description
    std::optional<uint32_t> tableAt{}; // where the table lies; by default right behind the header
};

std::vector<uint8_t> BuildLoadModule(const LoadModuleLayout& layout);
