#include "tools/mkpkg/ProductFileWriter.h"

#include "tools/mkpkg/FieldWriter.h"

#include <cstring>

PackageFileEntry MakeFileEntry(const FileEntryFields& fields) {
    PackageFileEntry entry{};
    SetField(entry.name, fields.name);
    SetField(entry.alternateName, fields.alternateName);
    SetField(entry.mediaName, fields.mediaName);
    entry.size = fields.size;
    entry.date = fields.date;
    entry.time = fields.time;
    entry.diskette = fields.diskette;
    entry.flagsA = fields.flagsA;
    entry.flagsB = fields.flagsB;
    std::memcpy(entry.machine, fields.machine, sizeof entry.machine);
    SetField(entry.stamp, fields.stamp);
    return entry;
}

std::vector<uint8_t> BuildProductFile(const ProductFileLayout& layout) {
    std::vector<uint8_t> directoryList;
    AppendDirectoryList(&directoryList, layout.directories);

    ProductFileHeader header{};
    header.formatVersion = layout.formatVersion;
    header.levelTableOffset = sizeof(ProductFileHeader);
    header.directoryListOffset = header.levelTableOffset + sizeof(LevelData);
    header.directoryListLength = static_cast<uint16_t>(directoryList.size());
    header.fileEntryOffset =
        header.directoryListOffset + static_cast<uint32_t>(directoryList.size());
    header.fileEntryCount =
        layout.entryCount ? *layout.entryCount : static_cast<uint16_t>(layout.entries.size());

    std::vector<uint8_t> out;
    AppendBytes(&out, header);
    AppendBytes(&out, layout.level);
    out.insert(out.end(), directoryList.begin(), directoryList.end());
    for (const PackageFileEntry& entry : layout.entries)
        AppendBytes(&out, entry);
    return out;
}
