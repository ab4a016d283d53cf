#include "tools/mkpkg/LabelFileWriter.h"

#include "tools/mkpkg/FieldWriter.h"

DiskLabel MakeDiskLabel(uint16_t firstDiskette, uint16_t lastDiskette, uint16_t disketteNumber,
                        std::string_view level, std::string_view name) {
    DiskLabel label{};
    label.firstDiskette = firstDiskette;
    label.lastDiskette = lastDiskette;
    label.disketteNumber = disketteNumber;
    SetField(label.level, level);
    SetField(label.name, name);
    return label;
}

std::vector<uint8_t> BuildLabelFile(const DiskLabel& label) {
    std::vector<uint8_t> out;
    AppendBytes(&out, label);
    return out;
}
