// Feeds arbitrary bytes to the unpack tool's reader as a packed file: the
// header, the attribute block, then the data expanded into memory. What it
// accepts must keep its promises, be named the same by the engine's
// PackedStoredName, and pack again into a file that reads back the same
// attributes and expands to the same bytes.

#include "engine/UnpackTool.h"
#include "fuzz/support/FuzzMachine.h"
#include "tools/unpack/PackedReader.h"
#include "tools/unpack/PackedWriter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>
#include <zlib.h>

namespace {

void Require(bool holds) {
    if (!holds)
        std::abort();
}

struct Memory {
    const uint8_t* data;
    size_t size;
    size_t at;
    std::vector<uint8_t> out;
    uint32_t limit; // the header's size: the sink never gets more
};

uint16_t ReadMemory(void* context, uint8_t* buffer, uint32_t count, uint32_t* done) {
    Memory* m = static_cast<Memory*>(context);
    size_t n = std::min<size_t>(count, m->size - m->at);
    std::memcpy(buffer, m->data + m->at, n);
    m->at += n;
    *done = static_cast<uint32_t>(n);
    return 0;
}

uint16_t WriteMemory(void* context, const uint8_t* bytes, uint32_t count) {
    Memory* m = static_cast<Memory*>(context);
    Require(m->out.size() + count <= m->limit);
    m->out.insert(m->out.end(), bytes, bytes + count);
    return 0;
}

// Each accepted attribute as the tool will write it: a flag it knows, a
// name and a value of the lengths an entry holds, every name once.
void CheckAttributes(const PackedHeader& header, const std::vector<PackedAttribute>& attributes) {
    Require(attributes.size() == header.attributeCount);
    size_t entries = 0;
    for (size_t i = 0; i < attributes.size(); ++i) {
        const PackedAttribute& a = attributes[i];
        Require(a.flags == 0 || a.flags == PACKED_EA_NEEDED);
        Require(!a.name.empty() && a.name.size() <= 255);
        Require(!a.value.empty() && a.value.size() <= 0xFFFF);
        for (char c : a.name)
            Require(static_cast<uint8_t>(c) >= 0x20);
        for (size_t j = 0; j < i; ++j)
            Require(strcasecmp(attributes[j].name.c_str(), a.name.c_str()) != 0);
        entries += PACKED_EA_NAME_AT + a.name.size() + a.value.size();
    }
    Require(entries == header.attributeLength);
}

// Reads and expands `size` bytes; answers the result, the attributes and
// the content.
uint16_t ReadPacked(const uint8_t* data, size_t size, PackedHeader* header,
                    std::vector<PackedAttribute>* attributes, std::vector<uint8_t>* content) {
    PackedFault fault;
    uint16_t rc = ReadPackedHeader(data, std::min(size, PACKED_HEADER_MAX), header, &fault);
    Require(rc == 0 || rc == PACKED_NO_MAGIC || rc == UNP_BAD_FORMAT);
    Require(rc != UNP_BAD_FORMAT || fault.text[0] != 0);
    if (rc != 0)
        return rc;
    size_t name = std::strlen(header->storedName);
    Require(name >= 1 && name <= PACKED_NAME_MAX && !std::strchr(header->storedName, '\\'));
    Require(header->attributeOffset <= size && header->attributeOffset <= PACKED_HEADER_MAX);
    Require(header->attributeLength <= PACKED_EA_BLOCK_MAX);
    Require(header->dataOffset == header->attributeOffset + header->attributeLength);
    bool block = data[PACKED_FLAGS_AT] & PACKED_HAS_ATTRIBUTES;
    Require((header->attributeCount != 0) == block && (block || header->attributeLength == 0));
    Require(header->method != PACKED_METHOD_STORED || header->packedLength == header->size);
    Memory m{data, size, header->attributeOffset, {}, header->size};
    rc = ReadPackedAttributes(*header, PackedSource{&m, ReadMemory}, attributes, &fault);
    Require(rc == 0 || rc == UNP_BAD_FORMAT || rc == UNP_BAD_CRC);
    Require(rc == 0 ? m.at == header->dataOffset : fault.text[0] != 0 && attributes->empty());
    if (rc != 0)
        return rc;
    CheckAttributes(*header, *attributes);
    rc = ExpandPackedData(*header, PackedSource{&m, ReadMemory}, PackedSink{&m, WriteMemory},
                          &fault);
    Require(rc == 0 || rc == UNP_BAD_FORMAT || rc == UNP_BAD_CRC);
    Require(rc == 0 || fault.text[0] != 0);
    if (rc == 0) {
        Require(m.out.size() == header->size);
        Require(crc32(0, m.out.data(), static_cast<uInt>(m.out.size())) == header->crc);
    }
    *content = std::move(m.out);
    return rc;
}

// The engine reads the same name from the same file as the tool.
void CheckStoredName(const uint8_t* data, size_t size, uint16_t headerResult,
                     const PackedHeader& header) {
    WriteFuzzFile("PACKED.FUZ", data, size);
    char name[STORED_NAME_SIZE];
    PackedStoredName("C:\\PACKED.FUZ", name);
    if (headerResult == 0)
        Require(std::strcmp(name, header.storedName) == 0);
    else if (headerResult == PACKED_NO_MAGIC)
        Require(std::strcmp(name, "PACKED.FUZ") == 0);
}

// Packed again with the fields read, the file reads back the same
// attributes and expands to the same bytes.
void CheckRepacked(const uint8_t* data, const PackedHeader& header,
                   const std::vector<PackedAttribute>& attributes,
                   const std::vector<uint8_t>& content) {
    size_t at = header.variant == PACKED_VARIANT_FFFE ? PACKED_PATH_AT_FFFE : PACKED_PATH_AT_FFFF;
    PackedFileFields fields{.storedPath = reinterpret_cast<const char*>(data + at),
                            .variant = header.variant,
                            .method = header.method,
                            .date = header.date,
                            .time = header.time,
                            .attributes = header.attributes};
    for (const PackedAttribute& a : attributes)
        fields.extendedAttributes.push_back({a.name, a.value, a.flags});
    std::vector<uint8_t> again = BuildPackedFile(fields, content);
    PackedHeader reread;
    std::vector<PackedAttribute> named;
    std::vector<uint8_t> expanded;
    Require(ReadPacked(again.data(), again.size(), &reread, &named, &expanded) == 0);
    Require(expanded == content && std::strcmp(reread.storedName, header.storedName) == 0);
    Require(named.size() == attributes.size());
    for (size_t i = 0; i < named.size(); ++i)
        Require(named[i].name == attributes[i].name && named[i].value == attributes[i].value &&
                named[i].flags == attributes[i].flags);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    UseFuzzMachine();
    PackedHeader header;
    PackedFault fault;
    uint16_t headerResult =
        ReadPackedHeader(data, std::min(size, PACKED_HEADER_MAX), &header, &fault);
    std::vector<PackedAttribute> attributes;
    std::vector<uint8_t> content;
    uint16_t rc = ReadPacked(data, size, &header, &attributes, &content);
    CheckStoredName(data, size, headerResult, header);
    if (headerResult == 0 && rc == 0)
        CheckRepacked(data, header, attributes, content);
    return 0;
}
