#include "engine/ModuleDescription.h"

#include "engine/PrefixCompare.h"
#include "platform/kernel/Files.h"
#include "products/BinaryRead.h"
#include "products/FieldText.h"
#include "products/PackageFile.h"

#include <cstring>

namespace {

// The old executable header: its signature, and where the new header lies.
constexpr uint32_t STUB_HEADER_SIZE = 64;
constexpr uint32_t STUB_NEW_HEADER_AT = 60;
// The new header, read whole: long enough for the linear header's fields.
constexpr uint32_t NEW_HEADER_SIZE = 196;
// File offsets of the non-resident name table.
constexpr uint32_t SEGMENTED_TABLE_AT = 0x2C;
constexpr uint32_t LINEAR_TABLE_AT = 0x88;

constexpr uint16_t NOT_A_MODULE = 1;
constexpr int32_t LARGEST_OFFSET = 0x7FFFFFFF;

uint32_t Le32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

bool Signed(const uint8_t* bytes, const char* signature) {
    return bytes[0] == signature[0] && bytes[1] == signature[1];
}

uint16_t SeekTo(qrx::FileHandle file, uint32_t offset) {
    // The platform's pointer is signed; beyond its reach lies no table.
    if (offset > static_cast<uint32_t>(LARGEST_OFFSET))
        return NOT_A_MODULE;
    uint32_t position = 0;
    return qrx::MoveFilePointer(file, static_cast<int32_t>(offset), qrx::FROM_BEGIN, &position);
}

// Where the description lies: the table offset of the NE or LX header that
// starts the file or that its stub points to. 0 is no table.
uint16_t FindDescription(qrx::FileHandle file, uint32_t* at) {
    uint8_t stub[STUB_HEADER_SIZE];
    uint16_t rc = ReadExactly(file, stub, sizeof stub);
    if (rc != 0)
        return rc;
    uint32_t headerAt = Signed(stub, "MZ") ? Le32(stub + STUB_NEW_HEADER_AT) : 0;
    if ((rc = SeekTo(file, headerAt)) != 0)
        return rc;
    uint8_t header[NEW_HEADER_SIZE];
    uint32_t got = 0;
    if ((rc = qrx::ReadFile(file, header, sizeof header, &got)) != 0)
        return rc;
    uint32_t field = 0;
    if (got >= 2 && Signed(header, "LX"))
        field = LINEAR_TABLE_AT;
    else if (got >= 2 && Signed(header, "NE"))
        field = SEGMENTED_TABLE_AT;
    else
        return NOT_A_MODULE;
    if (got < field + 4)
        return NOT_A_MODULE;
    *at = Le32(header + field);
    return *at == 0 ? NOT_A_MODULE : 0;
}

uint16_t ReadDescription(qrx::FileHandle file, char* out) {
    uint32_t at = 0;
    uint16_t rc = FindDescription(file, &at);
    if (rc == 0)
        rc = SeekTo(file, at);
    uint8_t length = 0;
    if (rc == 0)
        rc = ReadExactly(file, &length, 1);
    if (rc == 0 && length > 0)
        rc = ReadExactly(file, out, length);
    if (rc == 0)
        out[length] = '\0';
    return rc;
}

} // namespace

qrx::Result ReadModuleDescription(char* out, const char* path) {
    out[0] = '\0';
    qrx::FileHandle file = qrx::NO_HANDLE;
    uint16_t rc = OpenForReading(path, qrx::SHARE_DENY_NONE, &file);
    if (rc != 0)
        return rc;
    rc = ReadDescription(file, out);
    (void)qrx::CloseFile(file);
    if (rc != 0)
        out[0] = '\0';
    return rc;
}

bool DescriptionMatches(const char* alternateName, const char* path) {
    size_t length = FieldLength(alternateName, FILE_NAME_WIDTH);
    char description[MODULE_DESCRIPTION_SIZE];
    if (length == 0 || ReadModuleDescription(description, path) != 0)
        return false;
    if (char* blank = std::strchr(description, ' '))
        *blank = '\0';
    return PrefixEqualsNoCase(description, alternateName, length - 1);
}
