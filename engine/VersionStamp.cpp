/*
 * Decides from build-level stamps whether a package file may replace an installed module. The
 * package's bare field is first wrapped in markers, so that it and the installed module's
 * description go through the same parser. Vendor and level are then compared, and the pool copies
 * of the vendor texts are freed before the answer is returned.
 */
#include "engine/VersionStamp.h"

#include "base/MemoryPool.h"
#include "engine/ModuleDescription.h"
#include "platform/kernel/Country.h"
#include "products/FieldText.h"
#include "products/PackageFile.h"

#include <cstring>

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The decimal number at *p, which moves past its digits.
uint32_t ReadNumber(const char** p) {
    uint32_t value = 0;
    for (; IsDigit(**p); ++*p) {
        uint32_t digit = static_cast<uint32_t>(**p - '0');
        // Stops at the maximum instead of wrapping: after 429496729 a digit 5 still fits, a 6
        // gives 0xFFFFFFFF, and further digits leave it there.
        value = value > (0xFFFFFFFFu - digit) / 10 ? 0xFFFFFFFFu : value * 10 + digit;
    }
    return value;
}

struct Stamp {
    bool parsed;
    uint32_t level;
    uint32_t sublevel;
    char* vendor;
};

void Parse(char* text, Stamp* stamp) {
    stamp->parsed = ParseStamp(text, &stamp->level, &stamp->sublevel, &stamp->vendor);
}

bool NotHigher(const Stamp& installed, const Stamp& package) {
    if (installed.level != package.level)
        return installed.level < package.level;
    // Sublevels compare as whole numbers, so 6.9 is below 6.10; equal stamps pass.
    return installed.sublevel <= package.sublevel;
}

} // namespace

bool ParseStamp(char* text, uint32_t* level, uint32_t* sublevel, char** vendor) {
    *level = 0;
    *sublevel = 0;
    *vendor = nullptr;
    char* open = std::strstr(text, "@#");
    if (!open)
        return false;
    char* body = open + 2;
    // Searched from behind the opening marker, so the "#" in "@#@" cannot serve both markers.
    char* close = std::strstr(body, "#@");
    if (!close)
        return false;
    *close = '\0';
    char* colon = std::strchr(body, ':');
    if (!colon)
        return false;
    *colon = '\0';
    const char* p = colon + 1;
    // Without a digit this stops at the zero, and the stamp still parses, with level 0.
    while (*p && !IsDigit(*p))
        ++p;
    *level = ReadNumber(&p);
    if (*p == '.') {
        ++p;
        *sublevel = ReadNumber(&p);
    }
    *vendor = PoolCopyText(body);
    return true;
}

bool StampAllowsUpdate(const char* stamp, const char* path) {
    char text[FILE_STAMP_WIDTH + 5] = "@#";
    size_t length = FieldLength(stamp, FILE_STAMP_WIDTH);
    std::memcpy(text + 2, stamp, length);
    // Three bytes, to include the terminating zero; a full 13-byte field fills the buffer exactly
    // (2 + 13 + 3).
    std::memcpy(text + 2 + length, "#@", 3);
    Stamp package{};
    Parse(text, &package);

    Stamp installed{};
    char description[MODULE_DESCRIPTION_SIZE];
    if (ReadModuleDescription(description, path) == 0)
        Parse(description, &installed);

    bool allowed = !installed.parsed;
    if (package.parsed && installed.parsed)
        allowed = qrx::CompareNoCase(package.vendor, installed.vendor) == 0 &&
                  NotHigher(installed, package);
    if (package.vendor)
        PoolFree(package.vendor);
    if (installed.vendor)
        PoolFree(installed.vendor);
    return allowed;
}
