/*
 * Lays out one packed file in memory and, for host files, writes it to disk. BuildPackedFile
 * deflates or keeps the content, puts the fixed header fields at their offsets, then the stored
 * path. Everything behind the path is placed relative to PackedPathEnd, since the path's length
 * varies. The optional attribute block comes next and pushes the data further back. PackHostFile
 * wraps this with reading the input and writing the result.
 */
#include "tools/unpack/PackedWriter.h"

#include "tools/mkpkg/ByteWriter.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <zlib.h>

namespace {

// compress2 takes the buffer's capacity in `length` and replaces it with the bytes produced, so
// the buffer starts at the worst-case size and is cut down afterwards.
std::vector<uint8_t> Deflated(const std::vector<uint8_t>& content) {
    uLongf length = compressBound(static_cast<uLong>(content.size()));
    std::vector<uint8_t> out(length);
    compress2(out.data(), &length, content.data(), static_cast<uLong>(content.size()),
              Z_BEST_COMPRESSION);
    out.resize(length);
    return out;
}

uint32_t Crc32(const uint8_t* bytes, size_t size) {
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes 32-bit lengths; feed large contents in slices.
    for (size_t at = 0; at < size;) {
        // The running CRC carries over between slices: 2.5 GiB goes in as 1, 1 and 0.5 GiB and
        // gives the same value as one pass. Empty content skips the loop and yields 0.
        uInt slice = static_cast<uInt>(std::min<size_t>(size - at, 1u << 30));
        crc = crc32(crc, bytes + at, slice);
        at += slice;
    }
    return static_cast<uint32_t>(crc);
}

uint32_t Crc32(const std::vector<uint8_t>& content) {
    return Crc32(content.data(), content.size());
}

std::vector<uint8_t> AttributeEntries(const std::vector<PackedAttributeFields>& attributes) {
    std::vector<uint8_t> out;
    for (const PackedAttributeFields& a : attributes) {
        // Taken once, because the writes below grow `out`. Entries follow each other without
        // padding or a zero behind the name: a 4-byte name and 6-byte value put the next entry
        // PACKED_EA_NAME_AT + 10 bytes on.
        size_t at = out.size();
        Put8(&out, at + PACKED_EA_FLAG_AT, a.flags);
        Put8(&out, at + PACKED_EA_NAME_LENGTH_AT, static_cast<uint8_t>(a.name.size()));
        Put16(&out, at + PACKED_EA_VALUE_LENGTH_AT, static_cast<uint16_t>(a.value.size()));
        PutBytes(&out, at + PACKED_EA_NAME_AT, std::vector<uint8_t>(a.name.begin(), a.name.end()));
        PutBytes(&out, at + PACKED_EA_NAME_AT + a.name.size(),
                 std::vector<uint8_t>(a.value.begin(), a.value.end()));
    }
    return out;
}

size_t PathOffset(uint16_t variant) {
    return variant == PACKED_VARIANT_FFFE ? PACKED_PATH_AT_FFFE : PACKED_PATH_AT_FFFF;
}

} // namespace

// With the path "FILE.DLL" this is the path offset plus 9: eight characters and the zero.
size_t PackedPathEnd(const PackedFileFields& fields) {
    return PathOffset(fields.variant) + fields.storedPath.size() + 1;
}

std::vector<uint8_t> BuildPackedFile(const PackedFileFields& fields,
                                     const std::vector<uint8_t>& content) {
    std::vector<uint8_t> data =
        fields.method == PACKED_METHOD_DEFLATE ? Deflated(content) : content;
    std::vector<uint8_t> out;
    Put16(&out, PACKED_MAGIC_AT, PACKED_MAGIC);
    Put16(&out, PACKED_VARIANT_AT, fields.variant);
    Put32(&out, PACKED_SIZE_AT, static_cast<uint32_t>(content.size()));
    Put16(&out, PACKED_DATE_AT, fields.date);
    Put16(&out, PACKED_TIME_AT, fields.time);
    Put8(&out, PACKED_ATTRIBUTES_AT, fields.attributes);
    Put8(&out, PACKED_METHOD_AT, fields.method);
    size_t pathAt = PathOffset(fields.variant);
    // Zeroes everything from the flags up to the path, a gap that depends on the variant. The flag
    // byte must be set after this, or the fill would erase it.
    PutFill(&out, PACKED_FLAGS_AT, pathAt - PACKED_FLAGS_AT, 0);
    bool block = !fields.extendedAttributes.empty();
    Put8(&out, PACKED_FLAGS_AT, block ? PACKED_HAS_ATTRIBUTES : 0);
    PutText(&out, pathAt, fields.storedPath.size() + 1, fields.storedPath);
    size_t p = PackedPathEnd(fields);
    // The CRC covers the content before deflating, while the length beside it counts the bytes
    // actually stored.
    Put32(&out, p + PACKED_CRC_AFTER_PATH, Crc32(content));
    Put32(&out, p + PACKED_LENGTH_AFTER_PATH, static_cast<uint32_t>(data.size()));
    size_t dataAt = p + PACKED_DATA_AFTER_PATH;
    if (block) {
        std::vector<uint8_t> entries = AttributeEntries(fields.extendedAttributes);
        Put16(&out, p + PACKED_EA_COUNT_AFTER_PATH,
              static_cast<uint16_t>(fields.extendedAttributes.size()));
        Put32(&out, p + PACKED_EA_LENGTH_AFTER_PATH, static_cast<uint32_t>(entries.size()));
        Put32(&out, p + PACKED_EA_CRC_AFTER_PATH, Crc32(entries));
        PutBytes(&out, p + PACKED_EA_ENTRIES_AFTER_PATH, entries);
        dataAt = p + PACKED_EA_ENTRIES_AFTER_PATH + entries.size();
    }
    PutBytes(&out, dataAt, data);
    // Fixes the file's end even when there is no data to put at dataAt.
    out.resize(dataAt + data.size());
    return out;
}

bool PackHostFile(const std::string& from, const std::string& to, const PackedFileFields& fields,
                  std::string* error) {
    std::ifstream in(from, std::ios::binary);
    if (!in) {
        *error = from + ": cannot be opened";
        return false;
    }
    // The input is read and packed before `to` is opened, so an unreadable source leaves an
    // existing target untouched.
    std::vector<uint8_t> content((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
    std::vector<uint8_t> packed = BuildPackedFile(fields, content);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(packed.data()),
              static_cast<std::streamsize>(packed.size()));
    // A failed open also leaves the stream failed, so this one check covers it too.
    if (!out) {
        *error = to + ": cannot be written";
        return false;
    }
    return true;
}
