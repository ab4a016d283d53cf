#include "tools/mkpkg/LevelFileWriter.h"

#include "tools/mkpkg/FieldWriter.h"

LevelData MakeLevelData(const LevelTableFields& fields) {
    LevelData level{};
    level.systemId = fields.systemId;
    level.edition = fields.edition;
    level.version = fields.version;
    level.revision = fields.revision;
    level.updateWord = fields.updateWord;
    SetField(level.currentLevel, fields.currentLevel);
    SetField(level.previousLevel, fields.previousLevel);
    SetField(level.title, fields.title);
    SetField(level.componentId, fields.componentId);
    level.refresh = fields.refresh;
    return level;
}

std::vector<uint8_t> BuildLevelFile(const LevelFileLayout& layout) {
    LevelFileHeader header{};
    header.signature = layout.signature;
    SetField(header.tag, layout.tag);
    header.tableOffset = layout.tableOffset;

    std::vector<uint8_t> out;
    AppendBytes(&out, header);
    out.resize(layout.tableOffset, 0);
    AppendBytes(&out, layout.level);
    if (layout.hasDirectoryList)
        AppendDirectoryList(&out, layout.directories);
    return out;
}
