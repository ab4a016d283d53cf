#include "engine/FileAttributes.h"

#include "base/MemoryPool.h"
#include "platform/kernel/ExtendedAttributes.h"

#include <cstring>

namespace {

// The query's request area holds the list naming the attribute (list size,
// name length byte, name, zero) and the value list it fills (list size,
// flag, name length, value length, name, zero, value).
constexpr size_t REQUEST_AREA_SIZE = 1024;
constexpr size_t NAME_LIST_OVERHEAD = 4 + 1 + 1;
constexpr size_t VALUE_LIST_OVERHEAD = 4 + 1 + 1 + 2 + 1;
constexpr size_t LONGEST_NAME = 255;

} // namespace

qrx::Result ReadExtendedAttribute(char** value, const char* path, const char* name) {
    *value = nullptr;
    size_t nameLength = std::strlen(name);
    if (nameLength > LONGEST_NAME)
        return 0;
    const size_t room =
        REQUEST_AREA_SIZE - NAME_LIST_OVERHEAD - VALUE_LIST_OVERHEAD - 2 * nameLength;
    char bytes[REQUEST_AREA_SIZE];
    uint16_t length = 0;
    uint8_t flags = 0;
    if (qrx::ReadExtendedAttribute(path, name, bytes, static_cast<uint16_t>(room), &length,
                                   &flags) != 0 ||
        length == 0)
        return 0;
    char* copy = static_cast<char*>(PoolAlloc(static_cast<uint16_t>(length + 1)));
    std::memcpy(copy, bytes, length);
    copy[length] = '\0';
    *value = copy;
    return length;
}

qrx::Result WriteExtendedAttribute(const char* path, const char* name, const void* value,
                                   uint16_t length) {
    return qrx::WriteExtendedAttribute(path, name, value, length, qrx::EA_NEEDED);
}
