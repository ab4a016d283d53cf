/*
 * Turns a TOML machine description into a MachineDescription and holds the one this process runs
 * on. LoadMachine reads the file under a size limit, parses it and walks its tables from ReadTop
 * down. The readers check type and range and store the value, or record one LoadError through
 * Reader::Fail and return false, which ends the load. The caller's object is written only when
 * everything passed. UseMachine copies a machine into the globals here and resets state left from
 * the one before; the accessors at the end read those globals.
 */
#include "platform/kernel/Machine.h"

#include "platform/kernel/Country.h"
#include "platform/kernel/Drives.h"
#include "platform/kernel/MachineState.h"

#include <toml++/toml.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace qrx {

namespace {

namespace fs = std::filesystem;

// A plain object without a lock. UseMachine replaces its contents in place, so that has to happen
// while no other thread is reading it.
MachineDescription g_machine;
// Read by both threads of the tool; the current drive also changes while
// the other thread resolves relative paths.
std::atomic<bool> g_loaded{false};
// Goes up by one with each UseMachine, so a remembered value that no longer matches means the
// machine was replaced since.
std::atomic<uint32_t> g_generation{0};
// Counted from 1 for A, so the initial 3 is C, the same drive as the default `boot`.
std::atomic<uint16_t> g_currentDrive{3};

// One failure: the line it was found on, the dotted key and what is wrong.
struct LoadError {
    // Stays 0 when the failure has no node to point at; TOML lines count from 1.
    uint32_t line = 0;
    std::string key;
    std::string what;
};

// Every check answers false after filling `error`; the caller stops there.
class Reader {
  public:
    // The error object is borrowed, not owned: it has to outlive the reader, as the local one in
    // LoadMachine does.
    Reader(std::string file, LoadError* error) : file_(std::move(file)), error_(error) {}

    // Returns false always, so a check can record its failure and leave in one statement, `return
    // r.Fail(...)`.
    bool Fail(const toml::node* node, const std::string& key, const std::string& what) {
        error_->line = node ? node->source().begin.line : 0;
        error_->key = key;
        error_->what = what;
        return false;
    }

    // Relative paths count from the description's own folder, not from the working directory: with
    // /home/m/box.toml, "disks/../c" becomes /home/m/c. The clean-up is purely textual, so
    // symbolic links are not followed and the path need not exist.
    std::string HostPath(const std::string& path) const {
        fs::path p(path);
        if (p.is_relative())
            p = fs::path(file_).parent_path() / p;
        return p.lexically_normal().string();
    }

    const std::string& File() const { return file_; }

  private:
    std::string file_;
    LoadError* error_;
};

// The empty prefix is the top level, where a key is reported without a leading dot.
std::string Join(const std::string& prefix, std::string_view key) {
    return prefix.empty() ? std::string(key) : prefix + "." + std::string(key);
}

// The cast to unsigned char is needed because toupper is undefined for negative values, which
// bytes above 0x7F would be where char is signed.
std::string Upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Refuses a table with a key outside `allowed`, so that a misspelled key is reported instead of
// quietly leaving a default in place. The readers call it before they look at any value, so an
// unknown key is reported ahead of a bad value in the same table.
bool CheckKeys(Reader& r, const toml::table& table, const std::string& prefix,
               const std::set<std::string>& allowed) {
    for (auto&& [key, node] : table) {
        if (!allowed.count(std::string(key.str())))
            return r.Fail(&node, Join(prefix, key.str()), "unknown key");
    }
    return true;
}

// Takes only a TOML string and converts nothing. An empty string passes, so callers that cannot
// use one check for it themselves.
bool ReadString(Reader& r, const toml::node& node, const std::string& key, std::string* out) {
    if (!node.is_string())
        return r.Fail(&node, key, "must be a string");
    *out = node.as_string()->get();
    return true;
}

// A whole number, written as a TOML integer (0xF8 included) or as a string
// holding one ("0xF8", "248").
bool ReadInteger(Reader& r, const toml::node& node, const std::string& key, int64_t low,
                 int64_t high, int64_t* out) {
    int64_t value = 0;
    if (node.is_integer()) {
        value = node.as_integer()->get();
    } else if (node.is_string()) {
        const std::string& text = node.as_string()->get();
        char* end = nullptr;
        // strtoll sets errno on overflow but does not clear it on success, so an old value would
        // look like a failure.
        errno = 0;
        // Base 0 lets the prefix choose: "0xF8" gives 248, "248" gives 248 and "010" is octal,
        // giving 8. The end pointer must reach the terminator, so "12a" is refused.
        value = std::strtoll(text.c_str(), &end, 0);
        if (text.empty() || *end != 0 || errno != 0)
            return r.Fail(&node, key, "must be a whole number");
    } else {
        return r.Fail(&node, key, "must be a whole number");
    }
    // Both limits are inclusive. Callers choose them to fit the field they fill, which is what
    // makes their narrowing casts lossless.
    if (value < low || value > high)
        return r.Fail(&node, key,
                      "must be between " + std::to_string(low) + " and " + std::to_string(high));
    *out = value;
    return true;
}

// "300M", "2G", "512K" or a plain number of bytes (string or integer).
bool ReadSize(Reader& r, const toml::node& node, const std::string& key, uint64_t* out) {
    if (node.is_integer()) {
        int64_t value = node.as_integer()->get();
        if (value < 0)
            return r.Fail(&node, key, "must not be negative");
        *out = static_cast<uint64_t>(value);
        return true;
    }
    if (!node.is_string())
        return r.Fail(&node, key, "must be a size such as \"300M\", \"2G\", \"512K\" or bytes");
    std::string text = node.as_string()->get();
    // A multiplier of 1 also means that no suffix was found, and then no character is cut off.
    // "300M" becomes "300" with 1 << 20, which gives 314572800 bytes.
    uint64_t multiplier = 1;
    if (!text.empty()) {
        switch (std::toupper(static_cast<unsigned char>(text.back()))) {
        case 'K':
            multiplier = 1ull << 10;
            break;
        case 'M':
            multiplier = 1ull << 20;
            break;
        case 'G':
            multiplier = 1ull << 30;
            break;
        case 'T':
            multiplier = 1ull << 40;
            break;
        }
        if (multiplier != 1)
            text.pop_back();
    }
    // strtoull alone would accept leading spaces and a sign and would wrap "-1" to a huge number,
    // so only digits are let through. A bare "M" is empty by now and is refused too.
    bool digits = !text.empty();
    for (char c : text)
        digits = digits && std::isdigit(static_cast<unsigned char>(c));
    if (!digits)
        return r.Fail(&node, key, "must be a size such as \"300M\", \"2G\", \"512K\" or bytes");
    errno = 0;
    uint64_t value = std::strtoull(text.c_str(), nullptr, 10);
    // Dividing the limit avoids a product that wraps. With T the largest value allowed is
    // 16777215; 16777216 times 2^40 would be 2^64, one more than fits.
    if (errno != 0 || value > std::numeric_limits<uint64_t>::max() / multiplier)
        return r.Fail(&node, key, "is too large");
    *out = value * multiplier;
    return true;
}

// The text comes apart from the node because a drive's letter is the key of its table while the
// boot letter is a value; the node only supplies the line number. Lower case is folded, so "c"
// gives 'C'.
bool ReadLetter(Reader& r, const toml::node* node, std::string_view text, const std::string& key,
                char* out) {
    if (text.size() != 1 || !std::isalpha(static_cast<unsigned char>(text[0])) ||
        static_cast<unsigned char>(text[0]) > 0x7F)
        return r.Fail(node, key, "must be a drive letter A to Z");
    *out = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return true;
}

// The size is counted in bytes, so a character that UTF-8 writes in several bytes is refused.
bool ReadSeparator(Reader& r, const toml::node& node, const std::string& key, std::string* out) {
    if (!ReadString(r, node, key, out))
        return false;
    if (out->size() != 1)
        return r.Fail(&node, key, "must be one character");
    return true;
}

// Keys that are absent leave the field as it was. LoadMachine has filled the fields from
// HostCountryDefaults by then, so a description needs to name only what differs from the host.
bool ReadCountry(Reader& r, const toml::node& node, CountryDescription* country) {
    const std::string prefix = "country";
    if (!node.is_table())
        return r.Fail(&node, prefix, "must be a table");
    const toml::table& t = *node.as_table();
    if (!CheckKeys(r, t, prefix,
                   {"date-format", "date-separator", "time-separator", "code-page", "country"}))
        return false;
    int64_t value = 0;
    if (auto* n = t.get("date-format")) {
        if (!ReadInteger(r, *n, "country.date-format", 0, 2, &value))
            return false;
        country->dateFormat = static_cast<uint16_t>(value);
    }
    if (auto* n = t.get("date-separator"))
        if (!ReadSeparator(r, *n, "country.date-separator", &country->dateSeparator))
            return false;
    if (auto* n = t.get("time-separator"))
        if (!ReadSeparator(r, *n, "country.time-separator", &country->timeSeparator))
            return false;
    if (auto* n = t.get("code-page")) {
        if (!ReadInteger(r, *n, "country.code-page", 0, 65535, &value))
            return false;
        // The range check above makes the cast to 16 bits lossless; this one narrows the choice to
        // the three code pages accepted.
        if (value != 850 && value != 437 && value != 932)
            return r.Fail(n, "country.code-page", "must be 850, 437 or 932");
        country->codePage = static_cast<uint16_t>(value);
    }
    if (auto* n = t.get("country")) {
        if (!ReadInteger(r, *n, "country.country", 1, 999, &value))
            return false;
        country->country = static_cast<uint16_t>(value);
    }
    return true;
}

bool ReadFirmware(Reader& r, const toml::node& node, MachineFirmware* firmware) {
    if (!node.is_table())
        return r.Fail(&node, "machine", "must be a table");
    const toml::table& t = *node.as_table();
    if (!CheckKeys(r, t, "machine", {"model", "submodel", "revision"}))
        return false;
    // Pairs each key with the byte it fills, so one loop applies the same 0 to 255 check to all
    // three. A key that is absent leaves its byte at 0.
    struct Field {
        const char* name;
        uint8_t* target;
    } fields[] = {{"model", &firmware->model},
                  {"submodel", &firmware->submodel},
                  {"revision", &firmware->revision}};
    for (const Field& f : fields) {
        const toml::node* n = t.get(f.name);
        if (!n)
            continue;
        int64_t value = 0;
        if (!ReadInteger(r, *n, std::string("machine.") + f.name, 0, 255, &value))
            return false;
        *f.target = static_cast<uint8_t>(value);
    }
    return true;
}

// Width and height are independent: giving one leaves the other at its default of 640 or 480.
bool ReadScreen(Reader& r, const toml::node& node, MachineDescription* machine) {
    if (!node.is_table())
        return r.Fail(&node, "screen", "must be a table");
    const toml::table& t = *node.as_table();
    if (!CheckKeys(r, t, "screen", {"width", "height"}))
        return false;
    int64_t value = 0;
    if (auto* n = t.get("width")) {
        if (!ReadInteger(r, *n, "screen.width", 1, 8192, &value))
            return false;
        machine->screenWidth = static_cast<int>(value);
    }
    if (auto* n = t.get("height")) {
        if (!ReadInteger(r, *n, "screen.height", 1, 8192, &value))
            return false;
        machine->screenHeight = static_cast<int>(value);
    }
    return true;
}

// Fills the two-level map of application, key and integer. Names keep the case they are written
// in, unlike shares and programs, which are stored in upper case.
bool ReadProfile(Reader& r, const toml::node& node, MachineDescription* machine) {
    if (!node.is_table())
        return r.Fail(&node, "profile", "must be a table of applications");
    for (auto&& [app, appNode] : *node.as_table()) {
        std::string appKey = "profile." + std::string(app.str());
        if (!appNode.is_table())
            return r.Fail(&appNode, appKey, "must be a table of integers");
        // Creates the application's entry even when its table turns out to be empty.
        auto& values = machine->profile[std::string(app.str())];
        for (auto&& [key, valueNode] : *appNode.as_table()) {
            int64_t value = 0;
            if (!ReadInteger(r, valueNode, appKey + "." + std::string(key.str()),
                             std::numeric_limits<int32_t>::min(),
                             std::numeric_limits<int32_t>::max(), &value))
                return false;
            values[std::string(key.str())] = static_cast<int32_t>(value);
        }
    }
    return true;
}

// The error_code form does not throw: a path that cannot be examined is reported the same way as
// one that does not exist. A symbolic link to a folder passes.
bool ExistingFolder(Reader& r, const toml::node& node, const std::string& key,
                    const std::string& hostPath) {
    std::error_code ec;
    if (!fs::is_directory(hostPath, ec))
        return r.Fail(&node, key, "the host folder \"" + hostPath + "\" does not exist");
    return true;
}

// The match is exact, so "Fixed" with a capital is an unknown kind.
bool ReadKind(Reader& r, const toml::node& node, const std::string& key, DriveKind* kind) {
    std::string text;
    if (!ReadString(r, node, key, &text))
        return false;
    static const std::pair<const char*, DriveKind> kinds[] = {{"diskette", DriveKind::Diskette},
                                                              {"fixed", DriveKind::Fixed},
                                                              {"removable", DriveKind::Removable},
                                                              {"cdrom", DriveKind::Cdrom},
                                                              {"network", DriveKind::Network}};
    for (auto& [name, value] : kinds) {
        if (text == name) {
            *kind = value;
            return true;
        }
    }
    return r.Fail(&node, key,
                  "unknown kind \"" + text + "\" (diskette, fixed, removable, cdrom or network)");
}

// Splits the drives in two: those described by a list of media with one inserted, and those with a
// single fixed `path`. ReadDrive picks its set of permitted keys by this.
bool HasMedia(DriveKind kind) {
    return kind == DriveKind::Diskette || kind == DriveKind::Removable;
}

// The name a drive reports when its description has no `fs` key. A fixed drive leaves the switch
// and gets the last one.
const char* DefaultFs(DriveKind kind) {
    switch (kind) {
    case DriveKind::Diskette:
    case DriveKind::Removable:
        return "FAT";
    case DriveKind::Cdrom:
        return "CDFS";
    case DriveKind::Network:
        return "NETFS";
    case DriveKind::Fixed:
        break;
    }
    return "QVFS";
}

// Used for drives and for single media alike. An empty label is allowed; the limit of 11 is in
// bytes.
bool ReadLabel(Reader& r, const toml::node& node, const std::string& key, std::string* label) {
    if (!ReadString(r, node, key, label))
        return false;
    if (label->size() > 11)
        return r.Fail(&node, key, "must be at most 11 characters");
    return true;
}

// Appends the media in the order they are listed, which matters because `inserted` refers to them
// by position.
bool ReadMedia(Reader& r, const toml::node& node, const std::string& prefix,
               DriveDescription* drive) {
    const std::string key = prefix + ".media";
    if (!node.is_array())
        return r.Fail(&node, key, "must be an array of { path, label } tables");
    size_t index = 0;
    for (const toml::node& item : *node.as_array()) {
        // Counts from 1 like `inserted`, so an error in the second medium of drive A names
        // drives.A.media[2].
        ++index;
        std::string itemKey = key + "[" + std::to_string(index) + "]";
        if (!item.is_table())
            return r.Fail(&item, itemKey, "must be a table { path = ..., label = ... }");
        const toml::table& t = *item.as_table();
        if (!CheckKeys(r, t, itemKey, {"path", "label"}))
            return false;
        // A fresh object for each item, so a medium without a label does not take over the one
        // before it.
        Medium medium;
        const toml::node* path = t.get("path");
        if (!path)
            return r.Fail(&item, itemKey + ".path", "is missing");
        std::string text;
        if (!ReadString(r, *path, itemKey + ".path", &text))
            return false;
        medium.hostPath = r.HostPath(text);
        if (!ExistingFolder(r, *path, itemKey + ".path", medium.hostPath))
            return false;
        if (auto* label = t.get("label"))
            if (!ReadLabel(r, *label, itemKey + ".label", &medium.label))
                return false;
        drive->media.push_back(medium);
    }
    return true;
}

// Fills one drive from its table. The kind has to be read before the rest, since it decides which
// keys are permitted and which file-system name is the default.
bool ReadDrive(Reader& r, std::string_view name, const toml::node& node, DriveDescription* drive) {
    const std::string prefix = "drives." + std::string(name);
    if (!ReadLetter(r, &node, name, prefix, &drive->letter))
        return false;
    if (!node.is_table())
        return r.Fail(&node, prefix, "must be a table");
    const toml::table& t = *node.as_table();
    if (!CheckKeys(
            r, t, prefix,
            {"kind", "path", "fs", "label", "form", "media", "inserted", "free", "needs-check"}))
        return false;
    const toml::node* kind = t.get("kind");
    if (!kind)
        return r.Fail(&node, prefix + ".kind", "is missing");
    if (!ReadKind(r, *kind, prefix + ".kind", &drive->kind))
        return false;

    const toml::node* path = t.get("path");
    if (HasMedia(drive->kind)) {
        if (path)
            return r.Fail(path, prefix + ".path", "a drive with media takes `media`, not `path`");
        if (auto* media = t.get("media"))
            if (!ReadMedia(r, *media, prefix, drive))
                return false;
        // Media listed without `inserted`: the first one is in the drive.
        drive->inserted = drive->media.empty() ? 0 : 1;
        // An explicit value overrides the default, and 0 leaves the drive empty. The upper limit
        // is the number of media: with two listed, 0 to 2 pass; with none, only 0 does.
        if (auto* n = t.get("inserted")) {
            int64_t value = 0;
            if (!ReadInteger(r, *n, prefix + ".inserted", 0,
                             static_cast<int64_t>(drive->media.size()), &value))
                return false;
            drive->inserted = static_cast<uint16_t>(value);
        }
        if (auto* n = t.get("form")) {
            if (!ReadString(r, *n, prefix + ".form", &drive->form))
                return false;
            if (drive->form != "3.5" && drive->form != "5.25")
                return r.Fail(n, prefix + ".form", "must be \"3.5\" or \"5.25\"");
        }
    } else {
        // These keys are known to CheckKeys, so without this loop a fixed drive with `media` would
        // load and the key would be ignored.
        for (const char* key : {"media", "inserted", "form"})
            if (auto* n = t.get(key))
                return r.Fail(n, prefix + "." + key, "only diskette and removable drives take it");
        if (!path)
            return r.Fail(&node, prefix + ".path", "is missing");
        std::string text;
        if (!ReadString(r, *path, prefix + ".path", &text))
            return false;
        drive->hostPath = r.HostPath(text);
        if (!ExistingFolder(r, *path, prefix + ".path", drive->hostPath))
            return false;
    }

    // The default goes in first and the `fs` key may then replace it; the drive's kind must be
    // known by this point.
    drive->fs = DefaultFs(drive->kind);
    if (auto* n = t.get("fs")) {
        if (!ReadString(r, *n, prefix + ".fs", &drive->fs))
            return false;
        if (drive->fs.empty() || drive->fs.size() > 15)
            return r.Fail(n, prefix + ".fs", "must be 1 to 15 characters");
    }
    if (auto* n = t.get("label"))
        if (!ReadLabel(r, *n, prefix + ".label", &drive->label))
            return false;
    // Without the key the cap stays unset, which differs from a cap of 0 bytes.
    if (auto* n = t.get("free")) {
        uint64_t cap = 0;
        if (!ReadSize(r, *n, prefix + ".free", &cap))
            return false;
        drive->freeCap = cap;
    }
    if (auto* n = t.get("needs-check")) {
        if (!n->is_boolean())
            return r.Fail(n, prefix + ".needs-check", "must be true or false");
        drive->needsCheck = n->as_boolean()->get();
    }
    return true;
}

bool ReadDrives(Reader& r, const toml::node& node, MachineDescription* machine) {
    if (!node.is_table())
        return r.Fail(&node, "drives", "must be a table of drives");
    for (auto&& [name, driveNode] : *node.as_table()) {
        DriveDescription drive;
        if (!ReadDrive(r, name.str(), driveNode, &drive))
            return false;
        // TOML sees "c" and "C" as two keys, but ReadLetter folds both to 'C'. Without this check
        // the second would silently replace the first.
        if (machine->drives.count(drive.letter))
            return r.Fail(&driveNode, "drives." + std::string(name.str()),
                          "the drive is described twice");
        machine->drives[drive.letter] = drive;
    }
    return true;
}

// "\\SERVER\SHARE": two leading backslashes, a server and a share name.
bool ValidShareName(const std::string& name) {
    // Five characters is the shortest form, \\A\B. There the search from index 2 finds the
    // separator at 3, leaving one character on each side. A separator at index 2 would mean an
    // empty server, one at the end an empty share, and a further one a path below the share.
    if (name.size() < 5 || name[0] != '\\' || name[1] != '\\')
        return false;
    size_t slash = name.find('\\', 2);
    return slash != std::string::npos && slash > 2 && slash + 1 < name.size() &&
           name.find('\\', slash + 1) == std::string::npos;
}

// Names are stored in upper case, so a lookup has to use upper case as well. Unlike the folder of
// a drive, the host path is not checked for existence here.
bool ReadShares(Reader& r, const toml::node& node, MachineDescription* machine) {
    if (!node.is_table())
        return r.Fail(&node, "shares", "must be a table");
    for (auto&& [name, pathNode] : *node.as_table()) {
        std::string key = "shares." + std::string(name.str());
        if (!ValidShareName(std::string(name.str())))
            return r.Fail(&pathNode, key, "a share is named \\\\SERVER\\SHARE");
        std::string text;
        if (!ReadString(r, pathNode, key, &text))
            return false;
        machine->shares[Upper(std::string(name.str()))] = r.HostPath(text);
    }
    return true;
}

bool ReadPrograms(Reader& r, const toml::node& node, MachineDescription* machine) {
    if (!node.is_table())
        return r.Fail(&node, "programs", "must be a table");
    for (auto&& [name, pathNode] : *node.as_table()) {
        std::string key = "programs." + std::string(name.str());
        // The name is matched without drive or folder, so separators and colons are refused.
        if (name.str().empty() || name.str().find_first_of("\\/:") != std::string_view::npos)
            return r.Fail(&pathNode, key, "must be a program name without a path");
        std::string text;
        if (!ReadString(r, pathNode, key, &text))
            return false;
        // Checked before HostPath, which would turn an empty text into the description's own
        // folder.
        if (text.empty())
            return r.Fail(&pathNode, key, "must name a host program");
        // A bare name such as "viewer" becomes a path beside the description; no search path is
        // consulted here.
        machine->programs[Upper(std::string(name.str()))] = r.HostPath(text);
    }
    return true;
}

// Reads the sections in a fixed order and stops at the first failure, so only one problem is
// reported per load. Sections that are absent keep the defaults already in `machine`.
bool ReadTop(Reader& r, const toml::table& root, MachineDescription* machine) {
    if (!CheckKeys(r, root, "",
                   {"boot", "program", "country", "machine", "screen", "profile", "drives",
                    "shares", "programs"}))
        return false;
    if (auto* n = root.get("boot")) {
        std::string text;
        // The letter is checked only after the string was read, since || stops at the first
        // failure.
        if (!ReadString(r, *n, "boot", &text) || !ReadLetter(r, n, text, "boot", &machine->boot))
            return false;
    }
    if (auto* n = root.get("program"))
        if (!ReadString(r, *n, "program", &machine->program))
            return false;
    if (auto* n = root.get("country"))
        if (!ReadCountry(r, *n, &machine->country))
            return false;
    if (auto* n = root.get("machine")) {
        // Read into a local first, so the optional is set only when the table exists. An empty
        // `machine` table therefore still gives firmware data, with all three bytes 0.
        MachineFirmware firmware;
        if (!ReadFirmware(r, *n, &firmware))
            return false;
        machine->firmware = firmware;
    }
    if (auto* n = root.get("screen"))
        if (!ReadScreen(r, *n, machine))
            return false;
    if (auto* n = root.get("profile"))
        if (!ReadProfile(r, *n, machine))
            return false;
    if (auto* n = root.get("drives"))
        if (!ReadDrives(r, *n, machine))
            return false;
    if (auto* n = root.get("shares"))
        if (!ReadShares(r, *n, machine))
            return false;
    if (auto* n = root.get("programs"))
        if (!ReadPrograms(r, *n, machine))
            return false;
    // `boot` may name a drive that is not described: such a machine still
    // starts, and its boot drive answers 15 to every file request.
    return true;
}

// The target path of this process's own host file when a drive holds it
// (C:\QRX\TOOL), else empty. The deepest drive folder wins.
std::string OwnTargetPath(const MachineDescription& machine) {
    std::error_code ec;
    // Resolves the link to the real path of the running file. The drive folders below are made
    // canonical too; otherwise a symbolic link on either side would defeat the comparison by text.
    fs::path self = fs::canonical("/proc/self/exe", ec);
    if (ec)
        return {};
    char bestLetter = 0;
    fs::path bestRelative;
    size_t bestDepth = 0;
    for (const auto& [letter, drive] : machine.drives) {
        std::string folder = drive.hostPath;
        // Drives with media have no path of their own; the inserted medium stands in for it, with
        // its 1-based number turned into an index.
        if (folder.empty() && drive.inserted > 0 && drive.inserted <= drive.media.size())
            folder = drive.media[drive.inserted - 1].hostPath;
        if (folder.empty())
            continue;
        fs::path root = fs::canonical(folder, ec);
        if (ec)
            continue;
        fs::path relative = self.lexically_relative(root);
        // A relative path starting with ".." leads out of the folder, so this drive does not hold
        // the file.
        if (relative.empty() || *relative.begin() == "..")
            continue;
        // Counts path components, the root included: /srv/c has 3 and /srv/c/sub has 4, so a drive
        // on the inner folder wins for a file inside it. On a tie the earlier letter stays,
        // because the map is walked in letter order.
        size_t depth = std::distance(root.begin(), root.end());
        if (!bestLetter || depth > bestDepth) {
            bestLetter = letter;
            bestRelative = relative;
            bestDepth = depth;
        }
    }
    if (!bestLetter)
        return {};
    std::string target = std::string(1, bestLetter) + ":";
    for (const fs::path& part : bestRelative) {
        std::string name;
        // Target paths use the code page. If one component cannot be converted the whole answer is
        // empty, rather than a path with a wrong name in it.
        if (!Utf8ToCodePage(part.string(), &name))
            return {};
        target += "\\" + name;
    }
    return target;
}

// The complaint stays one line whatever it quotes (a key, a value, the
// parser's view of the text): control characters are written as escapes.
std::string OneLine(const std::string& text) {
    std::string line;
    for (char c : text) {
        // Bytes from 0x80 up must compare as large values, so that UTF-8 text passes unchanged
        // instead of being taken for control characters.
        unsigned char byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            line += "\\n";
        } else if (c == '\r') {
            line += "\\r";
        } else if (c == '\t') {
            line += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            // Room for a backslash, x, two hex digits and the terminator, as in \x1B.
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            line += escape;
        } else {
            line += c;
        }
    }
    return line;
}

// Gives, for example, "/home/m/box.toml:4: country.code-page: must be 850, 437 or 932".
std::string FormatError(const std::string& file, const LoadError& e) {
    return OneLine(file + ":" + std::to_string(e.line) + ": " + e.key + ": " + e.what);
}

// A description is a small text file. Anything else (a folder, a device, a
// pipe, a file of megabytes) is refused before it is read, so that neither an
// empty read nor an endless one passes for a machine.
constexpr off_t MAX_DESCRIPTION_BYTES = 1 << 20;

// Called only once the file is known not to be regular, so the last answer covers whatever the
// tests above do not name.
const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISFIFO(mode))
        return "a pipe";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a regular file";
}

bool ReadOpenDescription(int fd, std::string* text, std::string* reason) {
    // The open descriptor is examined, not the path, so the checks hold for the very file that is
    // then read.
    struct stat st;
    if (fstat(fd, &st) != 0) {
        *reason = std::string("the machine description cannot be read: ") + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        *reason = std::string("the machine description is ") + KindOf(st.st_mode) + ", not a file";
        return false;
    }
    const std::string tooLarge = "the machine description is larger than 1 MiB";
    if (st.st_size > MAX_DESCRIPTION_BYTES) {
        *reason = tooLarge;
        return false;
    }
    // The file may grow while it is read: one byte past the limit tells.
    text->assign(static_cast<size_t>(MAX_DESCRIPTION_BYTES) + 1, '\0');
    size_t got = 0;
    // read may return fewer bytes than asked for, so the loop goes on until the end of the file or
    // a full buffer. A file of exactly 1048576 bytes leaves one byte of the buffer unused and
    // passes; one byte more fills it and is refused.
    while (got < text->size()) {
        ssize_t n = read(fd, text->data() + got, text->size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *reason =
                std::string("the machine description cannot be read: ") + std::strerror(errno);
            return false;
        }
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    if (got > static_cast<size_t>(MAX_DESCRIPTION_BYTES)) {
        *reason = tooLarge;
        return false;
    }
    // Cuts off the unused zero bytes, which would otherwise reach the parser as part of the text.
    text->resize(got);
    return true;
}

// The text of description `file`, or false with `reason` set.
bool ReadDescription(const std::string& file, std::string* text, std::string* reason) {
    // Without blocking, so that a pipe is refused instead of waited on.
    int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *reason = std::string("the machine description cannot be read: ") + std::strerror(errno);
        return false;
    }
    bool read = ReadOpenDescription(fd, text, reason);
    // Closes on success and failure alike. The reason text is complete by now, so a change of
    // errno does no harm.
    close(fd);
    return read;
}

} // namespace

bool LoadMachine(const std::string& hostFile, MachineDescription* machine, std::string* error) {
    std::error_code ec;
    // Made absolute first, because HostPath builds on this file's folder and the paths it gives
    // must not depend on a later change of the working directory.
    std::string file = fs::absolute(hostFile, ec).lexically_normal().string();
    if (ec)
        file = hostFile;

    std::string text, reason;
    if (!ReadDescription(file, &text, &reason)) {
        *error = OneLine(file + ":0: (file): " + reason);
        return false;
    }

    toml::table root;
    try {
        root = toml::parse(text, file);
    } catch (const toml::parse_error& e) {
        *error = OneLine(file + ":" + std::to_string(e.source().begin.line) +
                         ": (syntax): " + std::string(e.description()));
        return false;
    }

    // Filled apart from `*machine`, so a description that fails halfway leaves the caller's object
    // untouched.
    MachineDescription loaded;
    loaded.file = file;
    loaded.country = HostCountryDefaults();
    LoadError failure;
    Reader reader(file, &failure);
    if (!ReadTop(reader, root, &loaded)) {
        *error = FormatError(file, failure);
        return false;
    }
    *machine = std::move(loaded);
    return true;
}

bool StartMachine() {
    const char* file = std::getenv("QRX_MACHINE");
    // An empty variable counts as not set.
    if (!file || !*file) {
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, MACHINE_NOT_SET);
        return false;
    }
    MachineDescription machine;
    std::string error;
    if (!LoadMachine(file, &machine, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    UseMachine(machine);
    return true;
}

// Takes a copy, so the `program` worked out at the end is stored in the global and the caller's
// object keeps its own. Calling it again replaces the machine, and the current drive goes back to
// the boot drive: 'C' - 'A' + 1 is 3.
void UseMachine(const MachineDescription& machine) {
    g_machine = machine;
    g_loaded = true;
    ++g_generation;
    g_currentDrive = static_cast<uint16_t>(machine.boot - 'A' + 1);
    // A new machine starts as a fresh process does: pop-ups on, no caches.
    (void)SetHardErrorPopups(true);
    ResetFileState();
    // A write to a pipe whose reader has gone answers 109 to the writer, as
    // target programs expect, instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    // Argument 0 by default: where the program's own host file lies.
    if (g_machine.program.empty())
        g_machine.program = OwnTargetPath(g_machine);
}

// The reference is to the one global object, so one that is kept across a UseMachine shows the new
// machine.
const MachineDescription& CurrentMachine() {
    return g_machine;
}

// Changes made through it show at once in CurrentMachine; they take no lock and do not raise the
// generation.
MachineDescription& MutableMachine() {
    return g_machine;
}

// False until the first UseMachine, then true for the rest of the process; nothing here sets it
// back.
bool MachineLoaded() {
    return g_loaded;
}

uint32_t MachineGeneration() {
    return g_generation;
}

uint16_t CurrentDriveNumber() {
    return g_currentDrive;
}

// Uses the same numbering, 1 for A, and stores the value as given. It lasts until the next
// UseMachine.
void SetCurrentDriveNumber(uint16_t drive) {
    g_currentDrive = drive;
}

} // namespace qrx
