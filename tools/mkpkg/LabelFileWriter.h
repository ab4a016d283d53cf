#pragma once
// Writes the package label file "KVT$DISK", every field at its offset in
// the format (tools/mkpkg/ByteLayouts.h).

#include <cstdint>
#include <string>
#include <vector>

struct LabelFileFields {
    uint16_t firstDiskette = 1;
    uint16_t lastDiskette = 1;
    uint16_t disketteNumber = 1;
    std::string level{}; // eight characters, no terminating zero
    std::string name{};  // a name of 80 characters fills the field without its zero
};

std::vector<uint8_t> BuildLabelFile(const LabelFileFields& fields);
