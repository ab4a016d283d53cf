#pragma once
// Writes the package label file "KVT$DISK".

#include "products/DiskLabel.h"

#include <cstdint>
#include <string_view>
#include <vector>

DiskLabel MakeDiskLabel(uint16_t firstDiskette, uint16_t lastDiskette, uint16_t disketteNumber,
                        std::string_view level, std::string_view name);

std::vector<uint8_t> BuildLabelFile(const DiskLabel& label);
