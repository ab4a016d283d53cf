#pragma once
// Inside the kernel layer only: the record of a file's attribute bits that
// the host keeps in `user.DOSATTRIB`. A file server of the host (Samba)
// reads and writes the same record, so both its forms are read and each is
// changed in its own form:
//   text    "0x" and 1 to 8 hexadecimal digits, maybe one zero after them:
//           what this layer writes for a new record;
//   binary  a zero-terminated hexadecimal text (maybe empty), at the next
//           even offset the version (16 bits, low byte first) and the same
//           number again, then at the next offset divisible by 4 the fields
//           of that version (1 to 5; their layout is in the .cpp). Offsets
//           count from the start of the value.
// Pure functions of the value: no host calls.

#include <cstddef>
#include <cstdint>
#include <string>

namespace qrx {

enum class RecordForm : uint8_t { Text, Binary, Unreadable };

struct AttributeRecord {
    RecordForm form = RecordForm::Unreadable;
    // False where the record says nothing of the bits: a binary record whose
    // valid-field flags lack them, or an unreadable one that does not begin
    // with a hexadecimal text.
    bool hasAttributes = false;
    // The stored bits, every one of them (the server keeps more than the
    // four the target knows). An unreadable value that begins with a
    // hexadecimal text answers that text.
    uint32_t attributes = 0;
    uint16_t version = 0;  // binary: 1 to 5
    size_t textLength = 0; // binary: the bytes of the text before its zero
    size_t infoAt = 0;     // binary: where the version's fields begin
    // Versions 3 to 5 keep a creation time (100 ns units since 1601 UTC);
    // true where the valid-field flags say it holds one and it is not zero.
    bool hasCreation = false;
    uint64_t creation = 0;
};

AttributeRecord ReadAttributeRecord(const std::string& value);

// `value`, read as `record` (text or binary), storing `attributes` instead
// of its bits. A text record becomes the text of the new bits. A binary one
// keeps every other byte: its attribute field takes the bits (and its
// valid-field flags say so); a hexadecimal text it has is written anew to
// match, and the version and fields move behind it to their alignment.
std::string RewriteAttributeRecord(const std::string& value, const AttributeRecord& record,
                                   uint32_t attributes);

// Whether `record` has a creation field: a binary record of version 3 to 5.
bool KeepsCreation(const AttributeRecord& record);

// `value`, read as `record`, with `creation` as its creation time. A binary
// record of version 3 to 5 changes that field and its valid-field flag
// alone; one of version 1 or 2 stays as it is (the file server reads no
// creation there). The text form, or none (an empty `value` read as
// Unreadable), becomes a version 5 record with the hexadecimal text of
// `attributes` before it, so that readers of either form find their part:
// attributes and creation valid, nothing else.
std::string RecordWithCreation(const std::string& value, const AttributeRecord& record,
                               uint32_t attributes, uint64_t creation);

// The text form of `attributes`: "0x" and lower-case digits, no zero ("0x22").
std::string AttributeText(uint32_t attributes);

} // namespace qrx
