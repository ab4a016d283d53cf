#pragma once
// The reader of packed files (docs/packed-format.md): the header from the
// file's first bytes, then the data expanded piece by piece into a sink,
// checked against the header's size and CRC-32.

#include "engine/PackedLayout.h"
#include "platform/kernel/Result.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What the tool answers for a damaged packed file: the header or the data
// breaks the format, or the expanded bytes do not match their CRC-32.
constexpr uint16_t UNP_BAD_FORMAT = 13;
constexpr uint16_t UNP_BAD_CRC = 23;

// Results of ReadPackedHeader besides 0 and UNP_BAD_FORMAT.
constexpr uint16_t PACKED_NO_MAGIC = 0xFFFF; // not packed: copied as it is

struct PackedHeader {
    uint16_t variant;
    uint32_t size;
    uint16_t date;
    uint16_t time;
    uint8_t attributes;
    uint8_t method;
    char storedName[PACKED_NAME_MAX + 1]; // after the stored path's last backslash
    uint32_t crc;
    uint32_t packedLength;
    // The attribute block's entries: how many, their bytes, their CRC-32
    // and where they begin; all 0 but the offset in a file without a block.
    uint16_t attributeCount;
    uint32_t attributeLength;
    uint32_t attributeCrc;
    uint32_t attributeOffset;
    uint32_t dataOffset; // where the data begins, behind the entries
};

// One extended attribute the file carries for its expanded copy.
struct PackedAttribute {
    uint8_t flags; // 0 or PACKED_EA_NEEDED
    std::string name;
    std::string value;
};

// Why a packed file was refused, as a short text ("the CRC-32 ..."), for
// the tool's message line.
struct PackedFault {
    char text[120];
};

// Reads the header from the first `count` bytes of a file (the whole file
// when it is shorter than PACKED_HEADER_MAX). Answers 0, PACKED_NO_MAGIC, or
// UNP_BAD_FORMAT with `fault` saying why.
qrx::Result ReadPackedHeader(const uint8_t* bytes, size_t count, PackedHeader* header,
                             PackedFault* fault);

// The data behind the header, in pieces, and where the expanded bytes go.
// Each answers 0 or the platform's error code; a read of 0 bytes is the end.
struct PackedSource {
    void* context;
    uint16_t (*read)(void* context, uint8_t* buffer, uint32_t count, uint32_t* done);
};
struct PackedSink {
    void* context;
    uint16_t (*write)(void* context, const uint8_t* bytes, uint32_t count);
};

// Reads the attribute block's entries that `source` yields from the
// header's attribute offset on (none when the header has no block), so
// that the source then stands at the data. Answers 0; the error code of a
// read; UNP_BAD_FORMAT when the source ends inside them or an entry breaks
// the format (a flag other than 0 or 0x80, an empty name or value, a name
// with a control character, of the host layer's own (QRX. or DOSATTRIB),
// or twice, entries that do not fill the length exactly); UNP_BAD_CRC
// when their CRC-32 does not match.
qrx::Result ReadPackedAttributes(const PackedHeader& header, PackedSource source,
                                 std::vector<PackedAttribute>* attributes, PackedFault* fault);

// Expands the data that `source` yields from the header's data offset on.
// Answers 0; the error code of a read or write; UNP_BAD_FORMAT when the data
// ends early, goes on behind its length, or is no deflate stream of the
// header's size; UNP_BAD_CRC when the expanded bytes do not match. The sink
// may have received bytes before a fault is found.
qrx::Result ExpandPackedData(const PackedHeader& header, PackedSource source, PackedSink sink,
                             PackedFault* fault);
