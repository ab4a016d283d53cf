/*
 * Writes level tables and whole level files into a byte buffer. BuildLevelFile fills the space up
 * to the table's end, puts the table through PutLevelTable, adds the directory list behind it and
 * finishes with the header fields. PutLevelTable also serves alone, with any offset as the table's
 * base.
 */
#include "tools/mkpkg/LevelFileWriter.h"

#include "tools/mkpkg/ByteLayouts.h"
#include "tools/mkpkg/ByteWriter.h"

void PutLevelTable(std::vector<uint8_t>* out, size_t offset, const LevelTableFields& fields) {
    Put16(out, offset + TABLE_SYSTEM_ID_AT, fields.systemId);
    Put8(out, offset + TABLE_EDITION_AT, fields.edition);
    Put8(out, offset + TABLE_VERSION_AT, fields.version);
    Put8(out, offset + TABLE_REVISION_AT, fields.revision);
    Put16(out, offset + TABLE_UPDATE_WORD_AT, fields.updateWord);
    PutText(out, offset + TABLE_CURRENT_LEVEL_AT, TABLE_LEVEL_WIDTH, fields.currentLevel);
    PutText(out, offset + TABLE_PREVIOUS_LEVEL_AT, TABLE_LEVEL_WIDTH, fields.previousLevel);
    PutText(out, offset + TABLE_TITLE_AT, TABLE_TITLE_WIDTH, fields.title);
    PutText(out, offset + TABLE_COMPONENT_ID_AT, TABLE_COMPONENT_ID_WIDTH, fields.componentId);
    Put8(out, offset + TABLE_REFRESH_AT, fields.refresh);
    PutFill(out, offset + TABLE_UNREAD_AT, TABLE_UNREAD_WIDTH, fields.unreadFill);
}

std::vector<uint8_t> BuildLevelFile(const LevelFileLayout& layout) {
    std::vector<uint8_t> out;
    size_t tableEnd = layout.tableOffset + TABLE_SIZE;
    // Bytes that no later put touches keep layout.fill. With the default offset of 37 and a table
    // of 128 bytes, tableEnd is 165, which is also where the directory list starts.
    PutFill(&out, 0, tableEnd > LEVEL_FILE_HEADER_SIZE ? tableEnd : LEVEL_FILE_HEADER_SIZE,
            layout.fill);
    PutLevelTable(&out, layout.tableOffset, layout.level);
    if (layout.hasDirectoryList)
        PutBytes(&out, tableEnd, DirectoryListBytes(layout.directories));

    Put16(&out, LEVEL_FILE_SIGNATURE_AT, layout.signature);
    PutText(&out, LEVEL_FILE_TAG_AT, LEVEL_FILE_TAG_WIDTH, layout.tag);
    Put32(&out, LEVEL_FILE_TABLE_OFFSET_AT, layout.tableOffset);
    return out;
}
