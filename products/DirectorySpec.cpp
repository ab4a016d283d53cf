#include "products/DirectorySpec.h"

#include "base/ServiceState.h"
#include "drives/FixedDriveSearch.h"
#include "platform/kernel/Country.h"
#include "platform/kernel/FileInfo.h"
#include "platform/kernel/PathText.h"
#include "platform/kernel/Paths.h"
#include "platform/kernel/Process.h"

#include <cctype>
#include <cstring>

namespace {

// Copies `source` behind what `destination` holds; false when it does not
// fit, since a cut path would name another directory.
bool Append(char* destination, size_t capacity, const char* source) {
    size_t used = std::strlen(destination);
    size_t length = std::strlen(source);
    if (used + length + 1 > capacity)
        return false;
    std::memcpy(destination + used, source, length + 1);
    return true;
}

// Step 1: the drive form as it stands; a backslash spec on the anchor's
// drive; a period spec against the anchor's directory, qualified by the
// platform. False, with `out` empty, when the platform refused to qualify
// it or the text does not fit a path.
bool NormaliseSpec(char* out, const char* spec, const char* anchor) {
    out[0] = '\0';
    bool fits = true;
    if (spec[0] == '\\') {
        char drive[3] = {anchor[0], ':', '\0'};
        fits = Append(out, qrx::MAX_PATH_LENGTH, drive) && Append(out, qrx::MAX_PATH_LENGTH, spec);
    } else if (spec[0] == '.') {
        char relative[qrx::MAX_PATH_LENGTH];
        fits = qrx::SiblingPath(anchor, spec, relative, sizeof relative) &&
               qrx::QueryFullPath(relative, out, qrx::MAX_PATH_LENGTH) == 0;
    } else {
        fits = Append(out, qrx::MAX_PATH_LENGTH, spec);
    }
    if (!fits)
        out[0] = '\0';
    return fits;
}

// The any-drive form: tries the eligible drives in place of the plus sign
// and puts the plus sign back.
bool ExistsOnSomeDrive(char* out) {
    out[0] = 'C';
    bool found = FindFileOnFixedDrive(out);
    out[0] = '+';
    return found;
}

bool EndsWithBackslashStar(const char* text, size_t length) {
    return length >= 2 && text[length - 2] == '\\' && text[length - 1] == '*';
}

char BootDriveLetter() {
    if (serviceState.bootDrive[0] != '\0')
        return serviceState.bootDrive[0];
    return static_cast<char>('A' + qrx::BootDrive() - 1);
}

bool IsBootDriveName(const char* name, size_t length) {
    static const char bootName[] = "BOOTDRIVE";
    if (length != sizeof bootName - 1)
        return false;
    for (size_t i = 0; i < length; ++i) {
        if (std::toupper(static_cast<unsigned char>(name[i])) != bootName[i])
            return false;
    }
    return true;
}

char Upper(char c) {
    return static_cast<char>(qrx::UpperCaseByte(static_cast<uint8_t>(c)));
}

// `directory` begins with `tree` (case-insensitive over the tree's length)
// and goes on with nothing or a backslash.
bool IsWithinTree(const char* directory, const char* tree) {
    size_t length = std::strlen(tree);
    if (std::strlen(directory) < length)
        return false;
    char head[qrx::MAX_PATH_LENGTH];
    std::memcpy(head, directory, length);
    head[length] = '\0';
    if (qrx::CompareNoCase(head, tree) != 0)
        return false;
    return directory[length] == '\0' || directory[length] == '\\';
}

// ExpandBootDriveReferences, telling in `*whole` whether the whole source
// was copied.
uint16_t Expand(const char* source, char* destination, uint16_t size, bool* whole) {
    *whole = false;
    if (size == 0)
        return 0;
    uint16_t replaced = 0;
    size_t written = 0;
    const char* next = source;
    while (*next != '\0' && written + 1 < size) {
        if (*next == '%') {
            const char* closing = std::strchr(next + 1, '%');
            if (closing && IsBootDriveName(next + 1, static_cast<size_t>(closing - next - 1)) &&
                size - written >= 2) {
                destination[written++] = BootDriveLetter();
                next = closing + 1;
                ++replaced;
                continue;
            }
        }
        destination[written++] = *next++;
    }
    destination[written] = '\0';
    *whole = *next == '\0';
    return replaced;
}

} // namespace

uint16_t ClassifyDirectorySpec(char* out, const char* spec, const char* anchor) {
    if (!NormaliseSpec(out, spec, anchor))
        return SPEC_INVALID;

    size_t length = std::strlen(out);
    if (EndsWithBackslashStar(out, length)) {
        if (length == 4)
            return SPEC_WHOLE_DRIVE;
        out[length - 2] = '\0';
        if (out[0] == '+')
            return ExistsOnSomeDrive(out) ? SPEC_TREE : SPEC_INVALID;
        return qrx::PathExists(out) ? SPEC_TREE : SPEC_INVALID;
    }
    if (out[0] == '+')
        return ExistsOnSomeDrive(out) ? SPEC_DIRECTORY_MARKED : SPEC_INVALID;
    if (!qrx::PathExists(out))
        return SPEC_INVALID;
    return length > 0 && out[length - 1] == '\\' ? SPEC_DIRECTORY_MARKED : SPEC_DIRECTORY;
}

bool DirectoryUnderSpec(const char* directory, const char* classified, uint16_t kind) {
    switch (kind) {
    case SPEC_DIRECTORY:
    case SPEC_DIRECTORY_MARKED:
        return qrx::CompareNoCase(directory, classified) == 0;
    case SPEC_TREE:
        return IsWithinTree(directory, classified);
    case SPEC_WHOLE_DRIVE:
        return directory[0] != '\0' && Upper(directory[0]) == Upper(classified[0]) &&
               directory[1] == classified[1];
    default:
        return false;
    }
}

bool DirectorySpecSearchRoot(char* root, const char* classified, uint16_t kind) {
    root[0] = '\0';
    if (kind == SPEC_TREE)
        return Append(root, qrx::MAX_PATH_LENGTH, classified);
    if (kind == SPEC_WHOLE_DRIVE) {
        char drive[4] = {classified[0], ':', '\\', '\0'};
        return Append(root, qrx::MAX_PATH_LENGTH, drive);
    }
    return false;
}

uint16_t ExpandBootDriveReferences(const char* source, char* destination, uint16_t size) {
    bool whole = false;
    return Expand(source, destination, size, &whole);
}

bool ExpandDirectoryText(const char* source, char* destination, uint16_t size) {
    bool whole = false;
    Expand(source, destination, size, &whole);
    return whole;
}
