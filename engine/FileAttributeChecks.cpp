/*
 * Decides from extended attributes whether an installed file may be updated, by a name prefix or
 * by comparing two "component:order" texts. Each value arrives as a pool copy that is cut and
 * split in place, so the parts live only as long as that copy.
 */
#include "engine/FileAttributeChecks.h"

#include "base/MemoryPool.h"
#include "engine/FileAttributes.h"
#include "engine/PrefixCompare.h"
#include "platform/kernel/Country.h"
#include "products/FieldText.h"
#include "products/PackageFile.h"

#include <cstring>

namespace {

bool IsTrailingSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// `from` without leading blanks, cut in place before its trailing spaces.
char* Trimmed(char* from) {
    while (*from == ' ')
        ++from;
    size_t length = std::strlen(from);
    while (length > 0 && IsTrailingSpace(from[length - 1]))
        from[--length] = '\0';
    return from;
}

struct Version {
    char* value; // owned
    char* component;
    char* order;
};

// A false answer can still leave `value` allocated, as when the colon is missing, so the caller
// runs FreeVersion either way.
bool ReadVersion(const char* path, Version* version) {
    *version = {};
    if (ReadExtendedAttribute(&version->value, path, VERSION_ATTRIBUTE) == 0)
        return false;
    char* colon = std::strchr(version->value, ':');
    if (!colon)
        return false;
    *colon = '\0';
    // "ABC :  0120" followed by CR LF gives "ABC" and "0120".
    version->component = Trimmed(version->value);
    version->order = Trimmed(colon + 1);
    return true;
}

void FreeVersion(Version* version) {
    if (version->value)
        PoolFree(version->value);
}

} // namespace

bool NameAttributeMatches(const char* alternateName, const char* path, char** value) {
    size_t length = FieldLength(alternateName, FILE_NAME_WIDTH);
    // The read stands first so that `value` is set even when the name is empty.
    if (ReadExtendedAttribute(value, path, NAME_ATTRIBUTE) == 0 || length == 0)
        return false;
    return PrefixEqualsNoCase(*value, alternateName, length - 1);
}

bool VersionAttributeAllowsUpdate(const char* mediaPath, const char* path) {
    Version media{};
    Version installed{};
    // A failed media read skips the installed file, whose zeroed Version then frees nothing.
    // Orders compare as text: "0120" is above "0099", but "10" is below "9".
    bool allowed = ReadVersion(mediaPath, &media) && ReadVersion(path, &installed) &&
                   qrx::CompareNoCase(media.component, installed.component) == 0 &&
                   qrx::CompareNoCase(media.order, installed.order) >= 0;
    FreeVersion(&media);
    FreeVersion(&installed);
    return allowed;
}
