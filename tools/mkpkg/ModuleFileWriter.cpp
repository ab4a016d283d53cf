/*
 * Builds a load module in one growing byte vector: the stub if wanted, a zeroed header, then the
 * name table. The table is written before the header fields that point to it, because its length
 * is known only once the last entry is placed. PutNameEntry hands each entry's end on as the next
 * one's start.
 */
#include "tools/mkpkg/ModuleFileWriter.h"

#include "tools/mkpkg/ByteWriter.h"
#include "tools/mkpkg/ModuleLayouts.h"

namespace {

// Puts one entry of a name table and answers the offset behind it.
size_t PutNameEntry(std::vector<uint8_t>* out, size_t at, const std::string& text,
                    uint16_t ordinal) {
    // The length field is one byte, so longer text is cut to 255.
    size_t length = text.size() > 255 ? 255 : text.size();
    Put8(out, at + NAME_ENTRY_LENGTH_AT, static_cast<uint8_t>(length));
    PutText(out, at + NAME_ENTRY_TEXT_AT, length, text);
    Put16(out, at + NAME_ENTRY_TEXT_AT + length, ordinal);
    return at + NAME_ENTRY_TEXT_AT + length + 2;
}

} // namespace

std::vector<uint8_t> BuildLoadModule(const LoadModuleLayout& layout) {
    std::vector<uint8_t> out;
    const bool linear = layout.format == ModuleFormat::Linear;
    // Without a stub the header starts the file and headerAt is ignored.
    const size_t header = layout.stub ? layout.headerAt : 0;
    const size_t headerSize = linear ? LX_HEADER_SIZE : NE_HEADER_SIZE;
    if (layout.stub) {
        PutText(&out, STUB_SIGNATURE_AT, 2, "MZ");
        Put32(&out, STUB_NEW_HEADER_AT, layout.headerAt);
        // Fills the gap between stub and header: 0x40 bytes for a header at 0x80, none for one at
        // 0x40 or below.
        PutFill(&out, STUB_HEADER_SIZE, header > STUB_HEADER_SIZE ? header - STUB_HEADER_SIZE : 0,
                0x90);
    }
    PutFill(&out, header, headerSize, 0);
    const std::string signature = !layout.signature.empty() ? layout.signature
                                  : linear                  ? "LX"
                                                            : "NE";
    PutText(&out, header + (linear ? LX_SIGNATURE_AT : NE_SIGNATURE_AT), 2, signature);

    // By default a linear header at 0x80 puts the table at 0x80 + 0xC4 = 0x144.
    const size_t table = layout.tableAt.value_or(static_cast<uint32_t>(header + headerSize));
    size_t end = PutNameEntry(&out, table, layout.description, 0);
    for (size_t i = 0; i < layout.names.size(); ++i)
        end = PutNameEntry(&out, end, layout.names[i], static_cast<uint16_t>(i + 1));
    Put8(&out, end, 0);
    // The closing zero byte counts too: the description "ABC" alone takes 1 + 3 + 2 bytes, so the
    // length is 7.
    const uint32_t tableLength = static_cast<uint32_t>(end + 1 - table);
    const uint32_t tableAt = static_cast<uint32_t>(table);
    if (linear) {
        Put32(&out, header + LX_NONRESIDENT_TABLE_AT, tableAt);
        Put32(&out, header + LX_NONRESIDENT_LENGTH_AT, tableLength);
    } else {
        Put32(&out, header + NE_NONRESIDENT_TABLE_AT, tableAt);
        Put16(&out, header + NE_NONRESIDENT_LENGTH_AT, static_cast<uint16_t>(tableLength));
    }
    return out;
}
