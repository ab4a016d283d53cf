/*
 * Lays out a product file in memory: a header, then the level table, the directory list and the
 * file entries. BuildProductFile has PlaceParts settle where each part goes, fills the whole
 * length once, and then writes the header fields and the parts over the fill. Offsets must be
 * settled first because the header stores them.
 */
#include "tools/mkpkg/ProductFileWriter.h"

#include "tools/mkpkg/ByteLayouts.h"
#include "tools/mkpkg/ByteWriter.h"

#include <algorithm>

namespace {

struct Part {
    // Offset the caller asks for; none lets PlaceParts choose.
    std::optional<uint32_t> given;
    size_t size;
    uint32_t at = 0;
};

// Places the parts given an offset there and the others after the header
// and every placed part, in order.
void PlaceParts(Part* parts, size_t count) {
    // Given parts are measured first, so a free part lands behind them even if it comes earlier.
    // With only the list given, at 1000 and 40 bytes long, the table goes to 1040 and the entries
    // right behind it, provided the header ends before that.
    size_t end = PRODUCT_HEADER_SIZE;
    for (size_t i = 0; i < count; ++i)
        if (parts[i].given)
            end = std::max(end, *parts[i].given + parts[i].size);
    for (size_t i = 0; i < count; ++i) {
        if (parts[i].given) {
            parts[i].at = *parts[i].given;
            continue;
        }
        parts[i].at = static_cast<uint32_t>(end);
        end += parts[i].size;
    }
}

} // namespace

// Fields lie at fixed offsets within the entry, so entries can follow one another at a stride of
// ENTRY_SIZE.
void PutFileEntry(std::vector<uint8_t>* out, size_t offset, const FileEntryFields& fields) {
    PutText(out, offset + ENTRY_NAME_AT, ENTRY_NAME_WIDTH, fields.name);
    PutText(out, offset + ENTRY_ALTERNATE_NAME_AT, ENTRY_NAME_WIDTH, fields.alternateName);
    PutText(out, offset + ENTRY_MEDIA_NAME_AT, ENTRY_NAME_WIDTH, fields.mediaName);
    Put32(out, offset + ENTRY_FILE_SIZE_AT, fields.size);
    Put16(out, offset + ENTRY_DATE_AT, fields.date);
    Put16(out, offset + ENTRY_TIME_AT, fields.time);
    Put16(out, offset + ENTRY_DISKETTE_AT, fields.diskette);
    Put8(out, offset + ENTRY_FLAGS_A_AT, fields.flagsA);
    Put8(out, offset + ENTRY_FLAGS_B_AT, fields.flagsB);
    for (size_t i = 0; i < ENTRY_MACHINE_WIDTH; ++i)
        Put8(out, offset + ENTRY_MACHINE_AT + i, fields.machine[i]);
    Put8(out, offset + ENTRY_UNREAD_AT, fields.unread);
    PutText(out, offset + ENTRY_STAMP_AT, ENTRY_STAMP_WIDTH, fields.stamp);
}

std::vector<uint8_t> BuildProductFile(const ProductFileLayout& layout) {
    std::vector<uint8_t> directoryList = DirectoryListBytes(layout.directories);
    Part parts[] = {{layout.levelTableOffset, TABLE_SIZE},
                    {layout.directoryListOffset, directoryList.size()},
                    {layout.fileEntryOffset, layout.entries.size() * ENTRY_SIZE}};
    PlaceParts(parts, 3);
    const Part& table = parts[0];
    const Part& list = parts[1];
    const Part& entries = parts[2];

    std::vector<uint8_t> out;
    size_t end = PRODUCT_HEADER_SIZE;
    // Takes the furthest end of any part, since a given offset may put an early part last.
    for (const Part& part : parts)
        end = std::max(end, part.at + part.size);
    // Gaps that no part covers keep this fill byte.
    PutFill(&out, 0, end, layout.fill);

    Put16(&out, PRODUCT_FORMAT_VERSION_AT, layout.formatVersion);
    Put32(&out, PRODUCT_LEVEL_TABLE_OFFSET_AT, table.at);
    Put16(&out, PRODUCT_DIRECTORY_LIST_LENGTH_AT, static_cast<uint16_t>(directoryList.size()));
    Put32(&out, PRODUCT_DIRECTORY_LIST_OFFSET_AT, list.at);
    // A given count is stored as it is, even if it differs from the entries written.
    Put16(&out, PRODUCT_FILE_ENTRY_COUNT_AT,
          layout.entryCount ? *layout.entryCount : static_cast<uint16_t>(layout.entries.size()));
    Put32(&out, PRODUCT_FILE_ENTRY_OFFSET_AT, entries.at);

    PutLevelTable(&out, table.at, layout.level);
    PutBytes(&out, list.at, directoryList);
    for (size_t i = 0; i < layout.entries.size(); ++i)
        PutFileEntry(&out, entries.at + i * ENTRY_SIZE, layout.entries[i]);
    return out;
}
