#include "platform/kernel/AttributeRecord.h"

#include <cstdio>

namespace qrx {

namespace {

// The fields of each version, from the offset the version's fields begin
// at; every number low byte first, times in 100 ns units since 1601:
//   1: attributes 0, EA size 4, size 8 (64 bits), allocation 16 (64),
//      creation 24 (64), change 32 (64)                             40 bytes
//   2: flags 0, attributes 4, EA size 8, size 12, allocation 20,
//      creation 28, change 36, write 44, then a zero-terminated name  52 + name
//   3: valid flags 0, attributes 4, EA size 8, size 12, allocation 20,
//      creation 28, change 36                                       44 bytes
//   4: valid flags 0, attributes 4, itime 8 (64), creation 16 (64)  24 bytes
//   5: valid flags 0, attributes 4, creation 8 (64)                 16 bytes
struct Layout {
    size_t length;
    size_t attributesAt;
    bool validFlags;  // the first field says which of the others hold a value
    bool name;        // a zero-terminated name follows the fixed fields
    size_t createdAt; // 0: a creation time the file server does not read
};

// Versions 1 and 2 have a creation field, but no flag says whether it holds
// a value: the file server takes neither, so neither is read nor written.
constexpr Layout LAYOUTS[] = {
    {40, 0, false, false, 0}, // version 1
    {52, 4, false, true, 0},  // 2
    {44, 4, true, false, 28}, // 3
    {24, 4, true, false, 16}, // 4
    {16, 4, true, false, 8},  // 5
};
constexpr uint16_t LAST_VERSION = 5;
constexpr uint32_t VALID_ATTRIBUTES = 0x00000001;
constexpr uint32_t VALID_CREATION = 0x00000010;
constexpr size_t MAX_DIGITS = 8;

const Layout& LayoutOf(uint16_t version) {
    return LAYOUTS[version - 1];
}

size_t Aligned(size_t offset, size_t to) {
    return (offset + to - 1) / to * to;
}

uint32_t Get16(const std::string& value, size_t at) {
    auto byte = [&](size_t i) {
        return static_cast<uint32_t>(static_cast<uint8_t>(value[at + i]));
    };
    return byte(0) | byte(1) << 8;
}

uint32_t Get32(const std::string& value, size_t at) {
    return Get16(value, at) | Get16(value, at + 2) << 16;
}

uint64_t Get64(const std::string& value, size_t at) {
    return Get32(value, at) | uint64_t{Get32(value, at + 4)} << 32;
}

void Put16(std::string* value, size_t at, uint32_t number) {
    (*value)[at] = static_cast<char>(number & 0xFF);
    (*value)[at + 1] = static_cast<char>((number >> 8) & 0xFF);
}

void Put32(std::string* value, size_t at, uint32_t number) {
    Put16(value, at, number & 0xFFFF);
    Put16(value, at + 2, number >> 16);
}

void Put64(std::string* value, size_t at, uint64_t number) {
    Put32(value, at, static_cast<uint32_t>(number));
    Put32(value, at + 4, static_cast<uint32_t>(number >> 32));
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The hexadecimal text at the start of `value`: "0x" and 1 to 8 digits.
// `end` receives the offset after the digits.
bool LeadingText(const std::string& value, uint32_t* bits, size_t* end) {
    if (value.size() < 3 || value[0] != '0' || (value[1] != 'x' && value[1] != 'X'))
        return false;
    uint32_t number = 0;
    size_t at = 2;
    while (at < value.size() && at < 2 + MAX_DIGITS && HexDigit(value[at]) >= 0)
        number = number << 4 | static_cast<uint32_t>(HexDigit(value[at++]));
    if (at == 2)
        return false;
    *bits = number;
    *end = at;
    return true;
}

bool ReadBinary(const std::string& value, AttributeRecord* record) {
    size_t zero = value.find('\0');
    if (zero == std::string::npos)
        return false;
    size_t versionAt = Aligned(zero + 1, 2);
    if (versionAt + 4 > value.size())
        return false;
    uint32_t version = Get16(value, versionAt);
    // The version's number comes twice: once for the record, once for the
    // choice of fields.
    if (version == 0 || version > LAST_VERSION || Get16(value, versionAt + 2) != version)
        return false;
    const Layout& layout = LayoutOf(static_cast<uint16_t>(version));
    size_t infoAt = Aligned(versionAt + 4, 4);
    if (infoAt + layout.length > value.size())
        return false;
    if (layout.name && value.find('\0', infoAt + layout.length) == std::string::npos)
        return false;
    record->form = RecordForm::Binary;
    record->version = static_cast<uint16_t>(version);
    record->textLength = zero;
    record->infoAt = infoAt;
    record->attributes = Get32(value, infoAt + layout.attributesAt);
    record->hasAttributes = !layout.validFlags || (Get32(value, infoAt) & VALID_ATTRIBUTES);
    if (!record->hasAttributes)
        record->attributes = 0;
    if (layout.createdAt && (Get32(value, infoAt) & VALID_CREATION)) {
        record->creation = Get64(value, infoAt + layout.createdAt);
        record->hasCreation = record->creation != 0;
    }
    return true;
}

} // namespace

AttributeRecord ReadAttributeRecord(const std::string& value) {
    AttributeRecord record;
    uint32_t bits = 0;
    size_t end = 0;
    bool leading = LeadingText(value, &bits, &end);
    if (leading && (end == value.size() || (end + 1 == value.size() && value[end] == '\0'))) {
        record.form = RecordForm::Text;
        record.hasAttributes = true;
        record.attributes = bits;
        return record;
    }
    if (ReadBinary(value, &record))
        return record;
    // Unreadable: the text at its start is still the best answer a reader
    // has, but no change may build on it.
    record = AttributeRecord{};
    record.hasAttributes = leading;
    record.attributes = leading ? bits : 0;
    return record;
}

std::string AttributeText(uint32_t attributes) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", attributes);
    return text;
}

bool KeepsCreation(const AttributeRecord& record) {
    return record.form == RecordForm::Binary && LayoutOf(record.version).createdAt != 0;
}

std::string RecordWithCreation(const std::string& value, const AttributeRecord& record,
                               uint32_t attributes, uint64_t creation) {
    if (KeepsCreation(record)) {
        const Layout& layout = LayoutOf(record.version);
        std::string changed = value;
        Put64(&changed, record.infoAt + layout.createdAt, creation);
        Put32(&changed, record.infoAt, Get32(changed, record.infoAt) | VALID_CREATION);
        return changed;
    }
    if (record.form == RecordForm::Binary)
        return value; // versions 1 and 2: no field the file server reads
    // The text and its zero, the version twice at the next even offset,
    // the fields at the next offset divisible by 4.
    std::string made = AttributeText(attributes);
    made.push_back('\0');
    made.resize(Aligned(made.size(), 2), '\0');
    size_t versionAt = made.size();
    size_t infoAt = Aligned(versionAt + 4, 4);
    made.resize(infoAt + LayoutOf(LAST_VERSION).length, '\0');
    Put16(&made, versionAt, LAST_VERSION);
    Put16(&made, versionAt + 2, LAST_VERSION);
    Put32(&made, infoAt, VALID_ATTRIBUTES | VALID_CREATION);
    Put32(&made, infoAt + LayoutOf(LAST_VERSION).attributesAt, attributes);
    Put64(&made, infoAt + LayoutOf(LAST_VERSION).createdAt, creation);
    return made;
}

std::string RewriteAttributeRecord(const std::string& value, const AttributeRecord& record,
                                   uint32_t attributes) {
    if (record.form != RecordForm::Binary)
        return AttributeText(attributes);
    const Layout& layout = LayoutOf(record.version);
    std::string info = value.substr(record.infoAt);
    Put32(&info, layout.attributesAt, attributes);
    if (layout.validFlags)
        Put32(&info, 0, Get32(info, 0) | VALID_ATTRIBUTES);
    std::string text = record.textLength == 0 ? std::string() : AttributeText(attributes);
    if (value.compare(0, record.textLength, text) == 0)
        return value.substr(0, record.infoAt) + info; // the same text: every offset stays
    std::string rewritten = text;
    rewritten.push_back('\0');
    rewritten.resize(Aligned(rewritten.size(), 2), '\0');
    size_t versionAt = rewritten.size();
    rewritten.resize(Aligned(versionAt + 4, 4), '\0');
    Put16(&rewritten, versionAt, record.version);
    Put16(&rewritten, versionAt + 2, record.version);
    return rewritten + info;
}

} // namespace qrx
