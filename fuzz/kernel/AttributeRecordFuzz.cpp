// Feeds arbitrary bytes to the reader of the stored attribute record
// (`user.DOSATTRIB`), and what it reads to the writer that changes it.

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
        break;
    case RecordForm::Unreadable:
        Require(!r.hasAttributes || BeginsWithText(value));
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string value(reinterpret_cast<const char*>(data), size);
    AttributeRecord r = qrx::ReadAttributeRecord(value);
    CheckRead(value, r);
    if (r.form == RecordForm::Unreadable)
        return 0;
    for (uint32_t bits : {r.attributes, r.attributes ^ 0x27u, 0u, 0xFFFFFFFFu})
        CheckRewrite(value, r, bits);
    return 0;
}
