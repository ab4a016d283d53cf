// Classifies arbitrary directory texts against an anchoring level file, and
// expands %BOOTDRIVE% into buffers of every size. The input is the text,
// then optionally a line feed and the anchor.

#include "base/ServiceState.h"
#include "fuzz/support/FuzzMachine.h"
#include "platform/kernel/FileInfo.h"
#include "products/DirectorySpec.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* const DEFAULT_ANCHOR = "C:\\QRX\\INSTALL\\SYSLEVEL.QRX";

void Require(bool holds) {
    if (!holds)
        std::abort();
}

// The text as classified: the drive form as it stands, a backslash form on
// the anchor's drive; a tree without its "\*".
std::string Expected(const std::string& spec, const std::string& anchor, uint16_t kind) {
    std::string text = spec[0] == '\\' ? anchor.substr(0, 1) + ":" + spec : spec;
    if (kind == SPEC_TREE)
        text.resize(text.size() - 2);
    return text;
}

void CheckClassified(const std::string& spec, const std::string& anchor) {
    char out[qrx::MAX_PATH_LENGTH + 1];
    std::memset(out, 0x55, sizeof out);
    uint16_t kind = ClassifyDirectorySpec(out, spec.c_str(), anchor.c_str());
    Require(kind <= SPEC_INVALID);
    Require(strnlen(out, qrx::MAX_PATH_LENGTH) < qrx::MAX_PATH_LENGTH);
    Require(out[qrx::MAX_PATH_LENGTH] == 0x55); // nothing written behind the field

    char root[qrx::MAX_PATH_LENGTH];
    bool searched = DirectorySpecSearchRoot(root, out, kind);
    Require(searched == (kind == SPEC_TREE || kind == SPEC_WHOLE_DRIVE));
    if (kind == SPEC_INVALID)
        return;
    // A valid text is never cut: it is the directory text itself, anchored.
    if (spec[0] != '.')
        Require(Expected(spec, anchor, kind) == out);
    if (out[0] != '+' && kind != SPEC_WHOLE_DRIVE)
        Require(qrx::PathExists(out));
    if (kind == SPEC_WHOLE_DRIVE)
        Require(std::strlen(root) == 3 && root[1] == ':' && root[2] == '\\');
}

// A smaller buffer holds a prefix of what a large enough one holds.
void CheckExpansion(const std::string& text) {
    std::string full(text.size() + 1, '\0');
    uint16_t size = static_cast<uint16_t>(full.size() > 65535 ? 65535 : full.size());
    uint16_t replaced = ExpandBootDriveReferences(text.c_str(), full.data(), size);
    size_t length = std::strlen(full.c_str());
    if (text.size() < 65535)
        Require(length + replaced * std::strlen("%BOOTDRIVE%") == text.size() + replaced);
    for (uint16_t small : {uint16_t(0), uint16_t(1), uint16_t(2), uint16_t(12), uint16_t(260)}) {
        if (small >= size)
            continue;
        char buffer[261];
        std::memset(buffer, 0x55, sizeof buffer);
        ExpandBootDriveReferences(text.c_str(), buffer, small);
        if (small == 0) {
            Require(static_cast<unsigned char>(buffer[0]) == 0x55);
            continue;
        }
        size_t cut = strnlen(buffer, small);
        Require(cut < small);
        Require(static_cast<unsigned char>(buffer[small]) == 0x55);
        Require(std::memcmp(buffer, full.c_str(), cut) == 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    UseFuzzMachine();
    ResetServiceState();
    std::strcpy(serviceState.bootDrive, "C:");
    std::string input(reinterpret_cast<const char*>(data), size);
    input = input.substr(0, input.find('\0'));
    size_t feed = input.find('\n');
    std::string spec = input.substr(0, feed);
    // An anchor is a level file's full path: a drive letter and a path field.
    std::string anchor = feed == std::string::npos ? DEFAULT_ANCHOR : input.substr(feed + 1);
    if (anchor.size() < 3 || anchor[1] != ':' || anchor.size() >= qrx::MAX_PATH_LENGTH)
        anchor = DEFAULT_ANCHOR;

    CheckClassified(spec, anchor);
    CheckExpansion(spec);
    ReleasePoolAfterInput();
    return 0;
}
