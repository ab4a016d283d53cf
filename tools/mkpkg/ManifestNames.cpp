/*
 * Checks the names a manifest gives, byte by byte and without shared state: file names against the
 * 8.3 form, attribute names against length, character range and the host layer's reserved names,
 * which match in either case.
 */
#include "tools/mkpkg/ManifestNames.h"

#include <cstring>

namespace {

constexpr size_t BASE_MAX = 8;
constexpr size_t EXTENSION_MAX = 3;

bool IsNameByte(unsigned char c) {
    // The lower bound also keeps a zero byte from strchr, which would find it as the list's own
    // end. Bytes from 0x80 up pass.
    return c > 0x20 && c != 0x7F && !std::strchr("\\/:*?\"<>|.", c);
}

} // namespace

bool IsShortFileName(const std::string& name) {
    size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (base.empty() || base.size() > BASE_MAX || extension.size() > EXTENSION_MAX)
        return false;
    // A full stop needs something behind it: "README" passes, "README." does not.
    if (dot != std::string::npos && extension.empty())
        return false;
    for (char c : base + extension)
        if (!IsNameByte(static_cast<unsigned char>(c)))
            return false;
    return true;
}

std::string UpperAscii(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

bool IsAttributeName(const std::string& name, std::string* why) {
    if (name.empty() || name.size() > ATTRIBUTE_NAME_MAX) {
        *why = "an attribute name is 1 to " + std::to_string(ATTRIBUTE_NAME_MAX) + " bytes";
        return false;
    }
    for (char c : name)
        if (c < 0x20 || c > 0x7E) {
            *why = "an attribute name is printable ASCII";
            return false;
        }
    if (UpperAscii(name.substr(0, 4)) == "QRX." || UpperAscii(name) == "DOSATTRIB") {
        *why = "\"" + name + "\" is a name the host layer keeps for itself";
        return false;
    }
    return true;
}
