/*
 * Takes a packed file apart in three steps that share one PackedHeader: the header is decoded from
 * a buffer, the attribute block is read from a source, and the data is then expanded from that
 * source into a sink. A caller that goes on from the attributes to the data can use the same
 * source, since the attribute step reads exactly the block's length. Lengths and offsets from the
 * file are checked before they are used, and a breach ends the step with a short text in
 * PackedFault. Data passes through in pieces, so the sink has received bytes before the final
 * CRC-32 check can refuse them.
 */
#include "tools/unpack/PackedReader.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>
#include <zlib.h>

namespace {

// One read of the media file and one write of the new file for nearly all
// files of a package; the tool's memory stays a few of these.
constexpr uint32_t PIECE = 1 << 18;

// Reads the low byte first: 34 12 gives 0x1234. Nothing is checked here, so the caller must know
// that the bytes are there.
uint16_t Get16(const uint8_t* bytes, size_t at) {
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// The upper half is widened before the shift; as a promoted int, a half of 0x8000 or more would
// not fit once shifted by 16.
uint32_t Get32(const uint8_t* bytes, size_t at) {
    return Get16(bytes, at) | static_cast<uint32_t>(Get16(bytes, at + 2)) << 16;
}

// Formats the reason and answers UNP_BAD_FORMAT, so that a check can refuse in one return
// statement. The format may use up to two unsigned numbers; a text too long for the buffer is cut,
// still ending in a zero.
uint16_t Fault(PackedFault* fault, const char* format, unsigned a = 0, unsigned b = 0) {
    std::snprintf(fault->text, sizeof fault->text, format, a, b);
    return UNP_BAD_FORMAT;
}

// A name a file on the target can have: no control character, none of
// \ / : * ? " < > |, and not "." or "..".
bool IsFileName(const char* name) {
    if (!*name || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        return false;
    // The cast keeps bytes from 0x80 up from counting as negative and so as control characters.
    for (const char* p = name; *p; ++p)
        if (static_cast<uint8_t>(*p) < 0x20 || std::strchr("\\/:*?\"<>|", *p))
            return false;
    return true;
}

bool SameNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    // tolower is only defined for values of unsigned char and EOF, hence the casts.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A packed FAT date and time that name a real moment, or both zero.
bool IsDateTime(uint16_t date, uint16_t time) {
    if (date == 0 && time == 0)
        return true;
    // The bit fields can hold more than a clock can, such as hour 31, so each is checked. Seconds
    // are kept in twos: time 0xBF7D is hour 23, minute 59 and 29 twos, or 23:59:58, and passes,
    // while 30 twos would not.
    unsigned month = date >> 5 & 0x0F, day = date & 0x1F;
    unsigned hours = time >> 11, minutes = time >> 5 & 0x3F, halfSeconds = time & 0x1F;
    return month >= 1 && month <= 12 && day >= 1 && hours < 24 && minutes < 60 && halfSeconds < 30;
}

// Reads and checks the stored path at `at`; fills the stored name.
uint16_t ReadStoredPath(const uint8_t* bytes, size_t count, size_t at, PackedHeader* header,
                        size_t* length, PackedFault* fault) {
    // One byte beyond the longest path is looked at, the place of its ending zero. A path of
    // exactly PACKED_PATH_MAX bytes stops there on the zero; reaching the limit means that the
    // path is longer.
    size_t limit = at + PACKED_PATH_MAX + 1;
    size_t end = at;
    while (end < count && end < limit && bytes[end] != 0)
        ++end;
    // This must come before the other checks: with end equal to count there is no zero to stop at,
    // and the path is cut off.
    if (end == count)
        return Fault(fault, "it ends inside its stored path");
    if (end == limit)
        return Fault(fault, "its stored path is longer than %u bytes", PACKED_PATH_MAX);
    if (end == at)
        return Fault(fault, "its stored path is empty");
    // Walks back to just behind the last backslash, or to the path's start when it has none. A
    // path that ends in a backslash leaves an empty name, which IsFileName refuses.
    size_t name = end;
    while (name > at && bytes[name - 1] != '\\')
        --name;
    if (end - name > PACKED_NAME_MAX)
        return Fault(fault, "its stored name is longer than %u bytes", PACKED_NAME_MAX);
    std::memcpy(header->storedName, bytes + name, end - name);
    header->storedName[end - name] = 0;
    if (!IsFileName(header->storedName))
        return Fault(fault, "its stored name is not a file name");
    *length = end - at;
    return 0;
}

} // namespace

// Fills the header as it goes, so after a fault it holds what was read up to then. Each group of
// fields is read only after count has been found to reach it.
qrx::Result ReadPackedHeader(const uint8_t* bytes, size_t count, PackedHeader* header,
                             PackedFault* fault) {
    std::memset(header, 0, sizeof *header);
    fault->text[0] = 0;
    // A file shorter than two bytes counts as not packed, not as damaged.
    if (count < 2 || Get16(bytes, PACKED_MAGIC_AT) != PACKED_MAGIC)
        return PACKED_NO_MAGIC;
    if (count < PACKED_PATH_AT_FFFF)
        return Fault(fault, "it ends inside its header");
    header->variant = Get16(bytes, PACKED_VARIANT_AT);
    if (header->variant != PACKED_VARIANT_FFFF && header->variant != PACKED_VARIANT_FFFE)
        return Fault(fault, "its variant %04X is none the tool knows", header->variant);
    header->size = Get32(bytes, PACKED_SIZE_AT);
    header->date = Get16(bytes, PACKED_DATE_AT);
    header->time = Get16(bytes, PACKED_TIME_AT);
    header->attributes = bytes[PACKED_ATTRIBUTES_AT];
    header->method = bytes[PACKED_METHOD_AT];
    if (header->attributes & ~PACKED_ATTRIBUTE_BITS)
        return Fault(fault, "its attributes %02X are not those of a file", header->attributes);
    if (header->method != PACKED_METHOD_STORED && header->method != PACKED_METHOD_DEFLATE)
        return Fault(fault, "its method %u is none the tool knows", header->method);
    if (!IsDateTime(header->date, header->time))
        return Fault(fault, "its date %04X and time %04X name no moment", header->date,
                     header->time);
    // The two variants keep the path at different offsets, so the length is checked again for the
    // one in use.
    size_t pathAt =
        header->variant == PACKED_VARIANT_FFFE ? PACKED_PATH_AT_FFFE : PACKED_PATH_AT_FFFF;
    if (count <= pathAt)
        return Fault(fault, "it ends inside its header");
    size_t length = 0;
    uint16_t rc = ReadStoredPath(bytes, count, pathAt, header, &length, fault);
    if (rc != 0)
        return rc;
    // The first byte behind the path's zero: a path of 5 bytes puts it at pathAt + 6. The fields
    // that follow are found relative to it.
    size_t p = pathAt + length + 1;
    bool block = bytes[PACKED_FLAGS_AT] & PACKED_HAS_ATTRIBUTES;
    if (count < p + (block ? PACKED_EA_ENTRIES_AFTER_PATH : PACKED_DATA_AFTER_PATH))
        return Fault(fault, "it ends inside its header");
    header->crc = Get32(bytes, p + PACKED_CRC_AFTER_PATH);
    header->packedLength = Get32(bytes, p + PACKED_LENGTH_AFTER_PATH);
    // Set without a block too; with an attribute length of 0 the data offset then comes out as
    // this same place.
    header->attributeOffset = static_cast<uint32_t>(p + PACKED_DATA_AFTER_PATH);
    if (block) {
        header->attributeCount = Get16(bytes, p + PACKED_EA_COUNT_AFTER_PATH);
        header->attributeLength = Get32(bytes, p + PACKED_EA_LENGTH_AFTER_PATH);
        header->attributeCrc = Get32(bytes, p + PACKED_EA_CRC_AFTER_PATH);
        header->attributeOffset = static_cast<uint32_t>(p + PACKED_EA_ENTRIES_AFTER_PATH);
        if (header->attributeCount == 0)
            return Fault(fault, "its attribute block is empty");
        // This bound also limits the buffer that ReadPackedAttributes allocates from the header's
        // length.
        if (header->attributeLength > PACKED_EA_BLOCK_MAX)
            return Fault(fault, "its attributes take %u bytes, more than %u",
                         header->attributeLength, PACKED_EA_BLOCK_MAX);
    }
    header->dataOffset = header->attributeOffset + header->attributeLength;
    // Stored data is copied byte for byte, so the two lengths must agree. ExpandStored counts by
    // the packed length alone and relies on this.
    if (header->method == PACKED_METHOD_STORED && header->packedLength != header->size)
        return Fault(fault, "it is stored in %u bytes but says it has %u", header->packedLength,
                     header->size);
    return 0;
}

namespace {

bool IsAttributeName(const std::string& name) {
    for (char c : name)
        if (static_cast<uint8_t>(c) < 0x20)
            return false;
    // The host layer keeps its own under these names.
    return !SameNoCase(name.substr(0, 4), "QRX.") && !SameNoCase(name, "DOSATTRIB");
}

// Checks the entries of `bytes` one by one into `attributes`.
uint16_t ParseAttributes(const std::vector<uint8_t>& bytes, uint16_t count,
                         std::vector<PackedAttribute>* attributes, PackedFault* fault) {
    // Between entries, at never exceeds the block's size, so the subtractions below cannot wrap.
    // Each entry moves it by PACKED_EA_NAME_AT plus both lengths.
    size_t at = 0;
    for (unsigned n = 0; n < count; ++n) {
        if (bytes.size() - at < PACKED_EA_NAME_AT)
            return Fault(fault, "its attribute block ends inside attribute %u", n + 1);
        uint8_t flags = bytes[at + PACKED_EA_FLAG_AT];
        size_t nameLength = bytes[at + PACKED_EA_NAME_LENGTH_AT];
        size_t valueLength = Get16(bytes.data(), at + PACKED_EA_VALUE_LENGTH_AT);
        size_t nameAt = at + PACKED_EA_NAME_AT;
        if (bytes.size() - nameAt < nameLength + valueLength)
            return Fault(fault, "its attribute block ends inside attribute %u", n + 1);
        if (flags != 0 && flags != PACKED_EA_NEEDED)
            return Fault(fault, "attribute %u has the flag %02X", n + 1, flags);
        if (nameLength == 0 || valueLength == 0)
            return Fault(fault, "attribute %u has an empty name or value", n + 1);
        PackedAttribute a{flags,
                          std::string(bytes.begin() + nameAt, bytes.begin() + nameAt + nameLength),
                          std::string(bytes.begin() + nameAt + nameLength,
                                      bytes.begin() + nameAt + nameLength + valueLength)};
        if (!IsAttributeName(a.name))
            return Fault(fault, "attribute %u has a name no attribute can have", n + 1);
        // Names that differ only in case count as the same, so "Icon" after "ICON" is refused.
        for (const PackedAttribute& earlier : *attributes)
            if (SameNoCase(earlier.name, a.name))
                return Fault(fault, "attribute %u has the name of an earlier one", n + 1);
        attributes->push_back(std::move(a));
        at = nameAt + nameLength + valueLength;
    }
    // Count and length must agree: too few bytes fail inside the loop, left over ones here.
    if (at != bytes.size())
        return Fault(fault, "bytes follow its %u attributes in their block", count);
    return 0;
}

} // namespace

// The source must stand at the header's attribute offset. The list is filled only on success;
// after any failure it is empty.
qrx::Result ReadPackedAttributes(const PackedHeader& header, PackedSource source,
                                 std::vector<PackedAttribute>* attributes, PackedFault* fault) {
    fault->text[0] = 0;
    attributes->clear();
    std::vector<uint8_t> bytes(header.attributeLength);
    // A read may give less than was asked, so it is repeated until the block is full. It never
    // asks beyond the block, which leaves the source at the data.
    for (uint32_t at = 0; at < header.attributeLength;) {
        uint32_t got = 0;
        uint16_t rc =
            source.read(source.context, bytes.data() + at, header.attributeLength - at, &got);
        if (rc != 0)
            return rc;
        if (got == 0)
            return Fault(fault, "it ends inside its attribute block");
        at += got;
    }
    if (header.attributeCount == 0)
        return 0;
    // The sum is checked before the entries are parsed, so a damaged block is reported as a bad
    // CRC-32 and not as some odd entry.
    if (static_cast<uint32_t>(crc32(0L, bytes.data(), static_cast<uInt>(bytes.size()))) !=
        header.attributeCrc) {
        // Written directly because Fault would answer UNP_BAD_FORMAT.
        std::snprintf(fault->text, sizeof fault->text,
                      "the CRC-32 of its attribute block does not match its header's %08X",
                      static_cast<unsigned>(header.attributeCrc));
        return UNP_BAD_CRC;
    }
    uint16_t rc = ParseAttributes(bytes, header.attributeCount, attributes, fault);
    if (rc != 0)
        attributes->clear();
    return rc;
}

namespace {

// A piece's buffer, kept from one file to the next: a quarter mebibyte asked of
// the host for each file would cost it calls of its own.
std::vector<uint8_t>& KeptPiece(int which) {
    // One pair for each thread, 0 for input and 1 for output, holding the last file's bytes until
    // overwritten. A source or sink must not start another expansion on the same thread, as that
    // would use the same buffers.
    static thread_local std::vector<uint8_t> pieces[2];
    pieces[which].resize(PIECE);
    return pieces[which];
}

// Reads the next piece of at most `left` bytes of data; a source that ends
// first is a fault. The last piece asks for one byte more: a source that
// gives it has bytes behind the data, one that gives less has ended, and no
// read is needed to tell which.
uint16_t ReadPiece(PackedSource source, std::vector<uint8_t>* buffer, uint32_t left, uint32_t* got,
                   PackedFault* fault) {
    // With left at PIECE - 1 the extra byte just fills the buffer. With left at PIECE there is no
    // room for it, and the last read in ExpandPackedData finds any byte behind the data.
    uint32_t want = left < PIECE ? left + 1 : PIECE;
    uint16_t rc = source.read(source.context, buffer->data(), want, got);
    if (rc != 0)
        return rc;
    if (*got == 0)
        return Fault(fault, "it ends %u bytes before its data does", left);
    if (*got > left)
        return Fault(fault, "bytes follow its data");
    return 0;
}

uint16_t ExpandStored(const PackedHeader& header, PackedSource source, PackedSink sink, uLong* crc,
                      PackedFault* fault) {
    std::vector<uint8_t>& buffer = KeptPiece(0);
    for (uint32_t left = header.packedLength; left > 0;) {
        uint32_t got = 0;
        uint16_t rc = ReadPiece(source, &buffer, left, &got, fault);
        if (rc == 0)
            rc = sink.write(sink.context, buffer.data(), got);
        if (rc != 0)
            return rc;
        *crc = crc32(*crc, buffer.data(), got);
        // Cannot wrap, since ReadPiece refuses a piece larger than left.
        left -= got;
    }
    return 0;
}

// Ends the zlib stream on every way out of ExpandDeflated, but only once inflateInit has
// succeeded.
struct Inflater {
    z_stream stream{};
    bool open = false;
    ~Inflater() {
        if (open)
            inflateEnd(&stream);
    }
};

uint16_t ExpandDeflated(const PackedHeader& header, PackedSource source, PackedSink sink,
                        uLong* crc, PackedFault* fault) {
    Inflater z;
    if (inflateInit(&z.stream) != Z_OK)
        return Fault(fault, "the tool has no memory to expand it");
    z.open = true;
    std::vector<uint8_t>&in = KeptPiece(0), &out = KeptPiece(1);
    uint32_t left = header.packedLength, written = 0;
    for (;;) {
        // New input is read only when the last piece is used up. With none left, inflate is still
        // called, as it may hold output that did not fit the buffer before.
        if (z.stream.avail_in == 0 && left > 0) {
            uint32_t got = 0;
            uint16_t rc = ReadPiece(source, &in, left, &got, fault);
            if (rc != 0)
                return rc;
            left -= got;
            z.stream.next_in = in.data();
            z.stream.avail_in = got;
        }
        z.stream.next_out = out.data();
        z.stream.avail_out = PIECE;
        int zrc = inflate(&z.stream, Z_NO_FLUSH);
        // Z_BUF_ERROR only says that this call could make no progress; whether the stream is cut
        // short is decided below.
        if (zrc != Z_OK && zrc != Z_STREAM_END && zrc != Z_BUF_ERROR)
            return Fault(fault, "its data is no deflate stream");
        uint32_t made = PIECE - z.stream.avail_out;
        // Checked before the write, so the sink never gets more than the header's size. Because
        // written stays at or below that size, the subtraction cannot wrap: for 300000 bytes, a
        // first piece of 262144 leaves room for 37856.
        if (made > header.size - written)
            return Fault(fault, "it expands to more than the %u bytes it says", header.size);
        if (made) {
            uint16_t rc = sink.write(sink.context, out.data(), made);
            if (rc != 0)
                return rc;
            *crc = crc32(*crc, out.data(), made);
            written += made;
        }
        if (zrc == Z_STREAM_END)
            break;
        // All data read and nothing more comes out: the stream stops short.
        if (made == 0 && z.stream.avail_in == 0 && left == 0)
            return Fault(fault, "its deflate stream ends early");
    }
    // The stream marks its own end, which must fall on the last packed byte. Input unused in the
    // buffer or not yet read means that the packed length covers more than the stream.
    if (z.stream.avail_in != 0 || left != 0)
        return Fault(fault, "its data goes on behind its deflate stream");
    if (written != header.size)
        return Fault(fault, "it expands to %u bytes but says it has %u", written, header.size);
    return 0;
}

} // namespace

// The source must stand at the header's data offset. Both methods add to one running CRC-32, taken
// over the expanded bytes.
qrx::Result ExpandPackedData(const PackedHeader& header, PackedSource source, PackedSink sink,
                             PackedFault* fault) {
    fault->text[0] = 0;
    uLong crc = crc32(0L, Z_NULL, 0);
    uint16_t rc = header.method == PACKED_METHOD_STORED
                      ? ExpandStored(header, source, sink, &crc, fault)
                      : ExpandDeflated(header, source, sink, &crc, fault);
    if (rc != 0)
        return rc;
    // One more read must find the end. It is the only such check when stored data is empty, as
    // ReadPiece is then never called.
    uint8_t extra;
    uint32_t got = 0;
    rc = source.read(source.context, &extra, 1, &got);
    if (rc != 0)
        return rc;
    if (got != 0)
        return Fault(fault, "bytes follow its data");
    if (static_cast<uint32_t>(crc) != header.crc) {
        std::snprintf(fault->text, sizeof fault->text,
                      "the CRC-32 of its expanded bytes is %08X, its header says %08X",
                      static_cast<unsigned>(crc), static_cast<unsigned>(header.crc));
        return UNP_BAD_CRC;
    }
    return 0;
}
