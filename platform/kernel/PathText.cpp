#include "platform/kernel/PathText.h"

#include "platform/kernel/Country.h"

#include <cstring>

namespace qrx {

namespace {

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// The last separator of `path`, or null.
const char* LastSeparator(const char* path) {
    const char* last = nullptr;
    for (const char* p = path; *p != '\0'; ++p) {
        // Only a byte above the ASCII range can begin a double-byte character.
        uint8_t byte = static_cast<uint8_t>(*p);
        if (byte >= 0x80 && IsDbcsLeadByte(byte) && p[1] != '\0')
            ++p;
        else if (IsSeparator(*p))
            last = p;
    }
    return last;
}

bool HasDrive(const char* path) {
    char letter = path[0];
    return ((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z')) && path[1] == ':';
}

// Empties `out` for a result that does not fit; false.
bool Refuse(char* out, uint16_t capacity) {
    if (capacity > 0)
        out[0] = '\0';
    return false;
}

// `head` bytes of `first`, `middle` and `last` into `out`; false, with `out`
// empty, when that does not fit.
bool Compose(const char* first, size_t head, const char* middle, const char* last, char* out,
             uint16_t capacity) {
    size_t middleLength = std::strlen(middle);
    size_t lastLength = std::strlen(last);
    if (head + middleLength + lastLength + 1 > capacity)
        return Refuse(out, capacity);
    std::memcpy(out, first, head);
    std::memcpy(out + head, middle, middleLength);
    std::memcpy(out + head + middleLength, last, lastLength + 1);
    return true;
}

} // namespace

const char* LastComponent(const char* path) {
    const char* separator = LastSeparator(path);
    if (separator != nullptr)
        return separator + 1;
    return HasDrive(path) ? path + 2 : path;
}

size_t FolderLength(const char* path) {
    const char* separator = LastSeparator(path);
    return separator ? static_cast<size_t>(separator - path) : 0;
}

bool FolderOf(const char* path, char* folder, uint16_t capacity) {
    size_t length = FolderLength(path);
    bool root = length == 2 && HasDrive(path);
    return Compose(path, length, root ? "\\" : "", "", folder, capacity);
}

bool JoinPath(const char* directory, const char* name, char* out, uint16_t capacity) {
    size_t length = std::strlen(directory);
    bool separated = length > 0 && LastSeparator(directory) == directory + length - 1;
    return Compose(directory, length, separated ? "" : "\\", name, out, capacity);
}

bool SiblingPath(const char* path, const char* name, char* out, uint16_t capacity) {
    return Compose(path, static_cast<size_t>(LastComponent(path) - path), "", name, out, capacity);
}

} // namespace qrx
