// Feeds arbitrary bytes to the reader of the stored attribute record
// (`user.DOSATTRIB`), and what it reads to the writers that change its
// attributes and its creation time.

#include "platform/kernel/AttributeRecord.h"

#include <cstdlib>
#include <string>

using qrx::AttributeRecord;
using qrx::RecordForm;

namespace {

void Require(bool holds) {
    if (!holds)
        std::abort();
}

bool BeginsWithText(const std::string& value) {
    return value.size() >= 3 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X');
}

uint32_t Get32(const std::string& value, size_t at) {
    uint32_t n = 0;
    for (size_t i = 4; i-- > 0;)
        n = n << 8 | static_cast<uint8_t>(value[at + i]);
    return n;
}

// What was read is where the record says it is.
void CheckRead(const std::string& value, const AttributeRecord& r) {
    switch (r.form) {
    case RecordForm::Text:
        Require(r.hasAttributes && BeginsWithText(value) && value.size() <= 11);
        break;
    case RecordForm::Binary:
        Require(r.version >= 1 && r.version <= 5);
        Require(r.textLength == value.find('\0'));
        Require(r.infoAt % 4 == 0 && r.infoAt >= r.textLength + 5 && r.infoAt <= value.size());
        Require(r.hasAttributes || r.attributes == 0);
        Require(!r.hasCreation || (r.version >= 3 && r.creation != 0));
        break;
    case RecordForm::Unreadable:
        Require(!r.hasAttributes || BeginsWithText(value));
        Require(!r.hasCreation);
        break;
    }
}

// A change stores the new bits and nothing else: every byte of a binary
// record's fields but the attribute field and the valid flag's bit stays.
void CheckRewrite(const std::string& value, const AttributeRecord& r, uint32_t bits) {
    std::string written = qrx::RewriteAttributeRecord(value, r, bits);
    AttributeRecord again = qrx::ReadAttributeRecord(written);
    Require(again.form == r.form && again.hasAttributes && again.attributes == bits);
    // Writing the same bits again changes nothing.
    Require(qrx::RewriteAttributeRecord(written, again, bits) == written);
    if (r.form != RecordForm::Binary)
        return;
    Require(again.version == r.version && (again.textLength == 0) == (r.textLength == 0));
    std::string before = value.substr(r.infoAt), after = written.substr(again.infoAt);
    Require(before.size() == after.size());
    size_t attributesAt = r.version == 1 ? 0 : 4;
    bool validFlags = r.version >= 3;
    for (size_t i = 0; i < before.size(); ++i) {
        bool field = i >= attributesAt && i < attributesAt + 4;
        bool valid = validFlags && i < 4;
        if (!field && !valid)
            Require(before[i] == after[i]);
    }
    if (validFlags)
        Require(Get32(after, 0) == (Get32(before, 0) | 1));
    if (r.textLength == 0 && r.hasAttributes && bits == r.attributes)
        Require(written == value); // Samba's own form, unchanged: not a byte moves
}

uint64_t Get64(const std::string& value, size_t at) {
    return Get32(value, at) | uint64_t{Get32(value, at + 4)} << 32;
}

// A new creation time changes its field and the valid flag's bit alone in
// a record that has the field; any other readable record becomes a version
// 5 record with the text of the bits before it.
void CheckCreation(const std::string& value, const AttributeRecord& r, uint64_t creation) {
    uint32_t bits = r.attributes ^ 0x21u;
    std::string written = qrx::RecordWithCreation(value, r, bits, creation);
    if (r.form == RecordForm::Binary && !qrx::KeepsCreation(r)) {
        Require(written == value); // versions 1 and 2 hold no creation the server reads
        return;
    }
    AttributeRecord again = qrx::ReadAttributeRecord(written);
    Require(again.form == RecordForm::Binary);
    Require(again.hasCreation == (creation != 0) &&
            (!again.hasCreation || again.creation == creation));
    if (!qrx::KeepsCreation(r)) {
        Require(r.form == RecordForm::Text);
        Require(again.version == 5 && again.hasAttributes && again.attributes == bits);
        Require(written.compare(0, again.textLength, qrx::AttributeText(bits)) == 0);
        return;
    }
    Require(written.size() == value.size() && again.version == r.version &&
            again.infoAt == r.infoAt && again.attributes == r.attributes &&
            again.hasAttributes == r.hasAttributes);
    size_t createdAt = r.infoAt + (r.version == 3 ? 28 : r.version == 4 ? 16 : 8);
    for (size_t i = 0; i < value.size(); ++i) {
        bool field = i >= createdAt && i < createdAt + 8;
        bool valid = i >= r.infoAt && i < r.infoAt + 4;
        if (!field && !valid)
            Require(value[i] == written[i]);
    }
    Require(Get64(written, createdAt) == creation);
    Require(Get32(written, r.infoAt) == (Get32(value, r.infoAt) | 0x10));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string value(reinterpret_cast<const char*>(data), size);
    AttributeRecord r = qrx::ReadAttributeRecord(value);
    CheckRead(value, r);
    if (r.form == RecordForm::Unreadable)
        return 0;
    for (uint32_t bits : {r.attributes, r.attributes ^ 0x27u, 0u, 0xFFFFFFFFu})
        CheckRewrite(value, r, bits);
    for (uint64_t creation : {uint64_t{0x01D9000011112222ull}, r.creation + 1, ~uint64_t{0}})
        CheckCreation(value, r, creation);
    return 0;
}
