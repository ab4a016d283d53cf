#pragma once
// Stored attribute records (`user.DOSATTRIB`) as Samba writes them, laid
// out from the byte offsets of its record description, never from the
// layer's reader: the text and its zero at 0, the version twice at
// `versionAt`, the version's fields from `infoAt`.

#include <cstdint>
#include <string>

namespace samba {

// Valid-field flags of versions 3 to 5.
constexpr uint32_t VALID_ATTRIBUTES = 0x01;
constexpr uint32_t VALID_EA_SIZE = 0x02;
constexpr uint32_t VALID_SIZE = 0x04;
constexpr uint32_t VALID_ALLOCATION = 0x08;
constexpr uint32_t VALID_CREATION = 0x10;
constexpr uint32_t VALID_CHANGE = 0x20;
constexpr uint32_t VALID_ITIME = 0x40;

// Every field of every version; each version takes its own. The numbers are
// all different, so a field written at a wrong offset shows.
struct Fields {
    uint32_t valid = VALID_ATTRIBUTES | VALID_CREATION;
    uint32_t attributes = 0x20;
    uint32_t flags = 0x00000000;  // version 2
    uint32_t eaSize = 0x0A0B0C0D; // 1 to 3
    uint64_t size = 0x0000001122334455ull;
    uint64_t allocation = 0x0000002233445566ull;
    uint64_t itime = 0x01D9000011112222ull; // 4
    uint64_t created = 0x01DD938B2F645AFBull;
    uint64_t changed = 0x01DD938B33334444ull;
    uint64_t written = 0x01DD938B55556666ull; // 2
    std::string name = "note";                // 2, with its zero
};

inline void Put(std::string* value, size_t at, uint64_t number, int bytes) {
    if (value->size() < at + static_cast<size_t>(bytes))
        value->resize(at + static_cast<size_t>(bytes), '\0');
    for (int i = 0; i < bytes; ++i)
        (*value)[at + static_cast<size_t>(i)] = static_cast<char>((number >> (8 * i)) & 0xFF);
}

// `level` is the second copy of the version (the choice of fields); it
// differs only in records that are damaged on purpose.
inline std::string Record(const std::string& text, uint16_t version, size_t versionAt,
                          size_t infoAt, const Fields& f, int level = -1) {
    std::string v = text;
    v.resize(versionAt, '\0');
    Put(&v, versionAt, version, 2);
    Put(&v, versionAt + 2, level < 0 ? version : static_cast<uint32_t>(level), 2);
    v.resize(infoAt, '\0');
    size_t i = infoAt;
    switch (version) {
    case 1:
        Put(&v, i + 0, f.attributes, 4);
        Put(&v, i + 4, f.eaSize, 4);
        Put(&v, i + 8, f.size, 8);
        Put(&v, i + 16, f.allocation, 8);
        Put(&v, i + 24, f.created, 8);
        Put(&v, i + 32, f.changed, 8);
        break;
    case 2:
        Put(&v, i + 0, f.flags, 4);
        Put(&v, i + 4, f.attributes, 4);
        Put(&v, i + 8, f.eaSize, 4);
        Put(&v, i + 12, f.size, 8);
        Put(&v, i + 20, f.allocation, 8);
        Put(&v, i + 28, f.created, 8);
        Put(&v, i + 36, f.changed, 8);
        Put(&v, i + 44, f.written, 8);
        v += f.name;
        v.push_back('\0');
        break;
    case 3:
        Put(&v, i + 0, f.valid, 4);
        Put(&v, i + 4, f.attributes, 4);
        Put(&v, i + 8, f.eaSize, 4);
        Put(&v, i + 12, f.size, 8);
        Put(&v, i + 20, f.allocation, 8);
        Put(&v, i + 28, f.created, 8);
        Put(&v, i + 36, f.changed, 8);
        break;
    case 4:
        Put(&v, i + 0, f.valid, 4);
        Put(&v, i + 4, f.attributes, 4);
        Put(&v, i + 8, f.itime, 8);
        Put(&v, i + 16, f.created, 8);
        break;
    default: // 5, and versions no reader knows laid out like it
        Put(&v, i + 0, f.valid, 4);
        Put(&v, i + 4, f.attributes, 4);
        Put(&v, i + 8, f.created, 8);
        break;
    }
    return v;
}

// The bytes of a hexadecimal dump ("00 0a ff"; blanks ignored).
inline std::string Bytes(const char* hex) {
    std::string out;
    int high = -1;
    for (const char* c = hex; *c; ++c) {
        int d = *c >= '0' && *c <= '9' ? *c - '0' : *c >= 'a' && *c <= 'f' ? *c - 'a' + 10 : -1;
        if (d < 0)
            continue;
        if (high < 0) {
            high = d;
        } else {
            out.push_back(static_cast<char>(high << 4 | d));
            high = -1;
        }
    }
    return out;
}

// The creation time of a version 5 record with an empty text.
inline uint64_t CreatedOfVersion5(const std::string& value) {
    uint64_t t = 0;
    for (int i = 7; i >= 0; --i)
        t = t << 8 | static_cast<uint8_t>(value[16 + static_cast<size_t>(i)]);
    return t;
}

} // namespace samba
