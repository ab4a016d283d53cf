// Feeds arbitrary bytes as the ".VERSION" values of a media file and of
// the installed file (the input's bytes up to its first line feed, and the
// rest), and as the installed file's "KVT.FILENAME", to the attribute
// reader and the checks that use it.

#include "base/MemoryPool.h"
#include "engine/FileAttributeChecks.h"
#include "engine/FileAttributes.h"
#include "fuzz/support/FuzzMachine.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* MEDIA = "C:\\FIX\\MEDIA.PK";
constexpr const char* INSTALLED = "C:\\QRX\\DLL\\TARGET.DLL";
// What the reader's 1024-byte request area leaves for a value of ".VERSION".
constexpr size_t VERSION_ROOM = 1024 - 6 - 9 - 2 * 8;

void LayOutFiles() {
    static bool done = false;
    if (done)
        return;
    done = true;
    const uint8_t content[] = "file";
    WriteFuzzFile("FIX/MEDIA.PK", content, sizeof content);
    WriteFuzzFile("QRX/DLL/TARGET.DLL", content, sizeof content);
}

// Writes `value` (none when empty); false when the host keeps no extended
// attributes or the value is too long for an attribute.
bool Give(const char* path, const char* name, const std::string& value) {
    if (value.size() > 0xFFFF)
        return false;
    return WriteExtendedAttribute(path, name, value.data(), static_cast<uint16_t>(value.size())) ==
           0;
}

// The reader answers the value's bytes with a zero behind them, or nothing
// when they do not fit its request area.
void CheckRead(const char* path, const char* name, const std::string& value, size_t room) {
    char* read = nullptr;
    uint16_t length = ReadExtendedAttribute(&read, path, name);
    if (value.empty() || value.size() > room) {
        if (length != 0 || read)
            std::abort();
        return;
    }
    if (length != value.size() || !read || std::memcmp(read, value.data(), length) != 0 ||
        read[length] != '\0')
        std::abort();
    PoolFree(read);
}

// The text as the check reads it (up to a zero), with blanks before each
// part and trailing spaces behind each, which the check drops.
std::string Padded(const std::string& value) {
    std::string text = value.c_str();
    size_t colon = text.find(':');
    if (colon == std::string::npos)
        return text;
    return "  " + text.substr(0, colon) + " \t:  " + text.substr(colon + 1) + "\t\r\n";
}

bool HasColon(const std::string& value) {
    return std::strchr(value.c_str(), ':') != nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    UseFuzzMachine();
    LayOutFiles();
    std::string input(reinterpret_cast<const char*>(data), size);
    size_t split = input.find('\n');
    std::string media = input.substr(0, split);
    std::string installed = split == std::string::npos ? "" : input.substr(split + 1);

    if (!Give(MEDIA, VERSION_ATTRIBUTE, media) || !Give(INSTALLED, VERSION_ATTRIBUTE, installed) ||
        !Give(INSTALLED, NAME_ATTRIBUTE, installed))
        return 0;
    CheckRead(MEDIA, VERSION_ATTRIBUTE, media, VERSION_ROOM);
    CheckRead(INSTALLED, VERSION_ATTRIBUTE, installed, VERSION_ROOM);

    bool mediaRead = !media.empty() && media.size() <= VERSION_ROOM;
    bool installedRead = !installed.empty() && installed.size() <= VERSION_ROOM;
    bool allowed = VersionAttributeAllowsUpdate(MEDIA, INSTALLED);
    // A value missing, unread or without a colon on either side refuses.
    if (allowed && !(mediaRead && installedRead && HasColon(media) && HasColon(installed)))
        std::abort();

    // Blanks around the parts change nothing.
    std::string paddedMedia = Padded(media), paddedInstalled = Padded(installed);
    if (mediaRead && installedRead && paddedMedia.size() <= VERSION_ROOM &&
        paddedInstalled.size() <= VERSION_ROOM && Give(MEDIA, VERSION_ATTRIBUTE, paddedMedia) &&
        Give(INSTALLED, VERSION_ATTRIBUTE, paddedInstalled) &&
        VersionAttributeAllowsUpdate(MEDIA, INSTALLED) != allowed)
        std::abort();

    // The same value on both sides allows exactly when it has a colon.
    if (mediaRead && Give(INSTALLED, VERSION_ATTRIBUTE, media) &&
        VersionAttributeAllowsUpdate(MEDIA, INSTALLED) != HasColon(media))
        std::abort();

    // The identity name: the value read is handed back whatever the answer.
    char alternate[13] = "TARGET";
    char* value = nullptr;
    NameAttributeMatches(alternate, INSTALLED, &value);
    if (value)
        PoolFree(value);
    ReleasePoolAfterInput();
    return 0;
}
