#pragma once
// The readers' records filled field by field from the fixture writers'
// fields, for tests that build records in memory or compare what a reader
// read. Filled by name, never by layout, so that a record whose layout
// strays from the format still differs from what is read from a file.

#include "base/DiskLabel.h"
#include "products/LevelData.h"
#include "tools/mkpkg/LabelFileWriter.h"
#include "tools/mkpkg/LevelFileWriter.h"

#include <cstring>
#include <string_view>

// Copies at most `width` bytes of `text`, zero-filling the rest.
inline void SetRecordText(char* field, size_t width, std::string_view text) {
    std::memset(field, 0, width);
    std::memcpy(field, text.data(), text.size() < width ? text.size() : width);
}

inline LevelData MakeLevelData(const LevelTableFields& fields) {
    LevelData level{};
    level.systemId = fields.systemId;
    level.edition = fields.edition;
    level.version = fields.version;
    level.revision = fields.revision;
    level.updateWord = fields.updateWord;
    SetRecordText(level.currentLevel, sizeof level.currentLevel, fields.currentLevel);
    SetRecordText(level.previousLevel, sizeof level.previousLevel, fields.previousLevel);
    SetRecordText(level.title, sizeof level.title, fields.title);
    SetRecordText(level.componentId, sizeof level.componentId, fields.componentId);
    level.refresh = fields.refresh;
    std::memset(level.unused, fields.unreadFill, sizeof level.unused);
    return level;
}

inline DiskLabel MakeDiskLabel(const LabelFileFields& fields) {
    DiskLabel label{};
    label.firstDiskette = fields.firstDiskette;
    label.lastDiskette = fields.lastDiskette;
    label.disketteNumber = fields.disketteNumber;
    SetRecordText(label.level, sizeof label.level, fields.level);
    SetRecordText(label.name, sizeof label.name, fields.name);
    return label;
}
