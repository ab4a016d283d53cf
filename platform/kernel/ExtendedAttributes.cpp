/*
 * Reads, writes and lists a file's named attributes, which are kept as host attributes under
 * "user." with names converted between the code page and UTF-8. The path functions check their
 * arguments, open the file and pass the descriptor to the same three workers that the handle
 * functions call directly. Reading and writing both find the stored spelling through FindHostName,
 * so a name matches whatever its case. A value and its flag byte are two separate host attributes,
 * tied together by FlagName.
 */
#include "platform/kernel/ExtendedAttributes.h"
#include "platform/kernel/ReadOnlyMode.h"

#include "platform/kernel/Country.h"
#include "platform/kernel/Find.h"
#include "platform/kernel/HandleRecords.h"
#include "platform/kernel/HostAttributes.h"
#include "platform/kernel/HostErrors.h"
#include "platform/kernel/TargetPath.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <vector>

namespace qrx {

namespace {

constexpr const char* USER_PREFIX = "user.";
constexpr size_t USER_PREFIX_LENGTH = 5;

// Expects the full host name, "user." included. The comparison is by exact case; ValidName refuses
// the reserved names in any case.
bool IsPrivate(const std::string& hostName) {
    return hostName.compare(0, std::strlen(PRIVATE_PREFIX), PRIVATE_PREFIX) == 0 ||
           hostName == DOS_ATTRIBUTE_NAME;
}

// The target names of the file's named attributes with their host names.
struct NamedAttribute {
    std::string targetName;
    std::string hostName;
};

// A file whose attributes cannot be listed gives an empty result, the same as a file that has
// none.
std::vector<NamedAttribute> NamedAttributes(int fd) {
    std::vector<NamedAttribute> result;
    std::string list;
    if (!ListHostAttributes(fd, &list))
        return result;
    // The list holds zero-terminated names back to back, so each step skips the name and its zero.
    for (size_t at = 0; at < list.size();) {
        std::string hostName = list.c_str() + at;
        at += hostName.size() + 1;
        if (hostName.compare(0, USER_PREFIX_LENGTH, USER_PREFIX) != 0 || IsPrivate(hostName))
            continue;
        NamedAttribute a;
        a.hostName = hostName;
        // A host name that the code page cannot express is left out, so it is neither listed nor
        // found by the search without case.
        if (Utf8ToCodePage(hostName.substr(USER_PREFIX_LENGTH), &a.targetName))
            result.push_back(a);
    }
    // Host names may differ only in case, such as user.Note and user.NOTE. The tie on the host
    // name gives such pairs a fixed order, so FindHostName picks the same one each time.
    std::sort(result.begin(), result.end(), [](const NamedAttribute& a, const NamedAttribute& b) {
        int c = CompareNoCase(a.targetName.c_str(), b.targetName.c_str());
        return c != 0 ? c < 0 : a.hostName < b.hostName;
    });
    return result;
}

// The host name of attribute `name`: its exact spelling first, else one
// that matches without case. False when the file has none.
bool FindHostName(int fd, const char* name, std::string* hostName) {
    std::string utf8;
    if (!CodePageToUtf8(name, &utf8))
        return false;
    std::string exact = USER_PREFIX + utf8;
    std::string value;
    if (!IsPrivate(exact) && GetHostAttribute(fd, exact, &value)) {
        *hostName = exact;
        return true;
    }
    for (const NamedAttribute& a : NamedAttributes(fd)) {
        if (CompareNoCase(a.targetName.c_str(), name) == 0) {
            *hostName = a.hostName;
            return true;
        }
    }
    return false;
}

// `hostName` must start with "user.", which is cut off before the flag prefix goes on. The flag
// follows the stored spelling, not the one the caller used.
std::string FlagName(const std::string& hostName) {
    return FLAG_PREFIX + hostName.substr(USER_PREFIX_LENGTH);
}

// The host keeps attribute names of at most 255 bytes, and the flag of
// attribute NAME lives under the longest of its names, user.QRX.FLAG.NAME.
constexpr size_t MAX_HOST_NAME_LENGTH = 255;

// With the 14 bytes of "user.QRX.FLAG." in front, 241 bytes of UTF-8 remain for the name itself.
// Testing the flag's name covers the shorter name of the value too.
bool FitsOnHost(const std::string& hostName) {
    return FlagName(hostName).size() <= MAX_HOST_NAME_LENGTH;
}

bool ValidName(const char* name) {
    size_t length = std::strlen(name);
    if (length == 0)
        return false;
    // The private attributes live under this prefix, and the attribute
    // bits under DOSATTRIB.
    std::string probe(name, std::min<size_t>(length, 4));
    // "qrx.note" is cut to "qrx." and refused, while plain "QRX" has no dot and passes.
    return CompareNoCase(probe.c_str(), "QRX.") != 0 && CompareNoCase(name, "DOSATTRIB") != 0;
}

Result OpenPath(const char* path, HostFd* file) {
    ResolvedPath resolved;
    Result rc = ResolveTargetPath(path, &resolved);
    if (rc != RC_OK)
        return rc;
    return OpenExisting(resolved, O_PATH, file);
}

Result ReadAttributeOf(int fd, const char* name, void* value, uint16_t capacity, uint16_t* length,
                       uint8_t* flags) {
    if (!name || !length || !flags || (!value && capacity))
        return RC_INVALID_PARAMETER;
    *length = 0;
    *flags = 0;
    std::string hostName, bytes;
    if (!ValidName(name) || !FindHostName(fd, name, &hostName) ||
        !GetHostAttribute(fd, hostName, &bytes))
        return RC_OK; // none found, or a host without extended attributes
    // Such a size cannot be expressed in `*length`, which therefore stays 0 here, unlike in the
    // overflow below.
    if (bytes.size() > 0xFFFF)
        return RC_BUFFER_OVERFLOW;
    *length = static_cast<uint16_t>(bytes.size());
    std::string flag;
    // A missing flag, or one that is not exactly one byte long, leaves `*flags` at 0.
    if (GetHostAttribute(fd, FlagName(hostName), &flag) && flag.size() == 1)
        *flags = static_cast<uint8_t>(flag[0]);
    // Length and flags are already set, so a caller can ask with capacity 0 and a null `value` to
    // learn the size it needs.
    if (bytes.size() > capacity)
        return RC_BUFFER_OVERFLOW;
    if (!bytes.empty())
        std::memcpy(value, bytes.data(), bytes.size());
    return RC_OK;
}

Result WriteAttributeOf(int fd, const char* name, const void* value, uint16_t length,
                        uint8_t flags) {
    if (!name || (!value && length))
        return RC_INVALID_PARAMETER;
    if (std::strlen(name) > MAX_NAME_LENGTH)
        return RC_FILENAME_TOO_LONG;
    if (!ValidName(name))
        return RC_INVALID_NAME;
    WritableForAttributes writable(fd);
    std::string hostName;
    // A match in another case is overwritten under its stored name; only a new attribute takes the
    // caller's spelling.
    if (!FindHostName(fd, name, &hostName)) {
        std::string utf8;
        if (!CodePageToUtf8(name, &utf8))
            return RC_INVALID_NAME;
        hostName = USER_PREFIX + utf8;
    }
    // Checked before anything is stored, so that no value is kept without its flag.
    if (length != 0 && !FitsOnHost(hostName))
        return RC_FILENAME_TOO_LONG;
    if (length == 0) {
        if (hostName.size() > MAX_HOST_NAME_LENGTH)
            return RC_OK; // no host attribute can have that name
        // On a host without extended attributes there is nothing to remove, so that counts as
        // success.
        if (!RemoveHostAttribute(fd, hostName) && errno != ENOTSUP)
            return ResultFromErrno(errno);
        // The result does not matter: reading looks for the value first, so a flag left alone is
        // not reported, and the next write of that name replaces or removes it.
        RemoveHostAttribute(fd, FlagName(hostName));
        return RC_OK;
    }
    std::string bytes(static_cast<const char*>(value), length);
    if (!SetHostAttribute(fd, hostName, bytes))
        return errno == ENOTSUP ? RC_EAS_NOT_SUPPORTED : ResultFromErrno(errno);
    // Flags of 0 are stored as no flag attribute at all, which reads back as 0. Removing it also
    // clears the flag of an earlier value.
    bool flagKept =
        flags ? SetHostAttribute(fd, FlagName(hostName), std::string(1, static_cast<char>(flags)))
              : RemoveHostAttribute(fd, FlagName(hostName));
    return flagKept ? RC_OK : ResultFromErrno(errno);
}

// The names A and BC pack into five bytes, zeros included, giving `*count` 2 and `*used` 5.
Result ListAttributesOf(int fd, char* names, uint16_t capacity, uint16_t* count, uint16_t* used) {
    if (!count || !used || (!names && capacity))
        return RC_INVALID_PARAMETER;
    *count = 0;
    *used = 0;
    std::string packed;
    uint16_t listed = 0;
    for (const NamedAttribute& a : NamedAttributes(fd)) {
        packed += a.targetName;
        packed += '\0';
        ++listed;
    }
    // No partial list is given: `names` is untouched and `*count` stays 0, while `*used` tells the
    // room needed, capped at 65535.
    if (packed.size() > capacity) {
        *used = static_cast<uint16_t>(std::min<size_t>(packed.size(), 0xFFFF));
        return RC_BUFFER_OVERFLOW;
    }
    if (!packed.empty())
        std::memcpy(names, packed.data(), packed.size());
    *count = listed;
    *used = static_cast<uint16_t>(packed.size());
    return RC_OK;
}

} // namespace

Result ReadExtendedAttribute(const char* path, const char* name, void* value, uint16_t capacity,
                             uint16_t* length, uint8_t* flags) {
    // Checked and cleared before the path is opened, so the outputs are 0 even when the lookup
    // fails.
    if (!name || !length || !flags || (!value && capacity))
        return RC_INVALID_PARAMETER;
    *length = 0;
    *flags = 0;
    HostFd file;
    Result rc = OpenPath(path, &file);
    return rc != RC_OK ? rc : ReadAttributeOf(file.Get(), name, value, capacity, length, flags);
}

Result WriteExtendedAttribute(const char* path, const char* name, const void* value,
                              uint16_t length, uint8_t flags) {
    if (InReadOnlyMode())
        return RC_WRITE_PROTECT;
    if (!name || (!value && length))
        return RC_INVALID_PARAMETER;
    if (std::strlen(name) > MAX_NAME_LENGTH)
        return RC_FILENAME_TOO_LONG;
    if (!ValidName(name))
        return RC_INVALID_NAME;
    HostFd file;
    Result rc = OpenPath(path, &file);
    return rc != RC_OK ? rc : WriteAttributeOf(file.Get(), name, value, length, flags);
}

Result ListExtendedAttributes(const char* path, char* names, uint16_t capacity, uint16_t* count,
                              uint16_t* used) {
    if (!count || !used || (!names && capacity))
        return RC_INVALID_PARAMETER;
    *count = 0;
    *used = 0;
    HostFd file;
    Result rc = OpenPath(path, &file);
    return rc != RC_OK ? rc : ListAttributesOf(file.Get(), names, capacity, count, used);
}

Result ReadFileExtendedAttribute(FileHandle handle, const char* name, void* value,
                                 uint16_t capacity, uint16_t* length, uint8_t* flags) {
    return ReadAttributeOf(static_cast<int>(handle), name, value, capacity, length, flags);
}

Result WriteFileExtendedAttribute(FileHandle handle, const char* name, const void* value,
                                  uint16_t length, uint8_t flags) {
    if (InReadOnlyMode())
        return RC_WRITE_PROTECT;
    // Asked here because the descriptor comes from the caller; the path function opens its own.
    if (!HandleMayWrite(handle))
        return RC_ACCESS_DENIED;
    return WriteAttributeOf(static_cast<int>(handle), name, value, length, flags);
}

Result ListFileExtendedAttributes(FileHandle handle, char* names, uint16_t capacity,
                                  uint16_t* count, uint16_t* used) {
    return ListAttributesOf(static_cast<int>(handle), names, capacity, count, used);
}

} // namespace qrx
