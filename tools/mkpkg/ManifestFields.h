#pragma once
// The checks that the builder's TOML readers share (the package manifest
// and the level description): each reads one key's value, answers false
// after naming the fault, and the caller stops at the first.

#include "tools/mkpkg/LevelFileWriter.h"

#include <toml++/toml.h>

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

constexpr size_t LEVEL_LENGTH = 8;
constexpr size_t TEXT_MAX = 79; // the package name and a title keep their zero in 80 bytes
constexpr size_t COMPONENT_ID_MAX = 9;
constexpr size_t DIRECTORY_MAX = 259;
constexpr uint32_t DIRECTORY_LIST_MAX = 0xFFFF; // its length is a 16-bit field

// The first fault found, and the file's folder for relative host paths.
struct FieldReader {
    std::string file;
    std::string folder;
    uint32_t line = 0;
    std::string key;
    std::string what;

    bool Fail(const toml::node* node, const std::string& at, const std::string& why);
    std::string HostPath(const std::string& path) const;
    // "FILE:LINE: KEY: what", one line.
    std::string Complaint() const;
};

// "prefix.key", or the key alone at the top.
std::string Join(const std::string& prefix, std::string_view key);
std::string Indexed(const std::string& key, size_t index);
// Control characters are written as escapes, so a complaint stays one line.
std::string OneLine(const std::string& text);

bool CheckKeys(FieldReader& r, const toml::table& table, const std::string& prefix,
               const std::set<std::string>& allowed);
// A text of at most `longest` bytes without control characters.
bool ReadText(FieldReader& r, const toml::node& node, const std::string& key, size_t longest,
              std::string* out);
// Exactly eight characters.
bool ReadLevel(FieldReader& r, const toml::node& node, const std::string& key, std::string* out);
// An 8.3 name of the target, upper-cased.
bool ReadShortName(FieldReader& r, const toml::node& node, const std::string& key,
                   std::string* out);
bool ReadInteger(FieldReader& r, const toml::node& node, const std::string& key, int64_t low,
                 int64_t high, int64_t* out);
bool ReadBool(FieldReader& r, const toml::node& node, const std::string& key, bool* out);
// The node of key `name`, or null after a "is missing" fault.
const toml::node* Required(FieldReader& r, const toml::table& t, const std::string& prefix,
                           const char* name);
// Directory texts, none empty, whose list (each with its zero, then one
// more) fits a 16-bit length.
bool ReadDirectories(FieldReader& r, const toml::node& node, const std::string& key,
                     std::vector<std::string>* out);
// title, component-id, level, previous-level (default: the level),
// system-id, version, and the optional edition, revision, refresh and
// update-word.
bool ReadLevelFields(FieldReader& r, const toml::table& t, const std::string& prefix,
                     LevelTableFields* level);

template <typename T>
bool ReadOptional(FieldReader& r, const toml::table& t, const std::string& prefix, const char* name,
                  int64_t low, int64_t high, T* out) {
    const toml::node* n = t.get(name);
    if (!n)
        return true;
    int64_t value = 0;
    if (!ReadInteger(r, *n, Join(prefix, name), low, high, &value))
        return false;
    *out = static_cast<T>(value);
    return true;
}

// Reads the regular file `file` of at most `longest` bytes whole; on
// failure sets `error` to "FILE:0: (file): ..." saying it is no readable
// `what`. `absolute` gets the file's absolute path, for complaints and
// relative paths.
bool LoadTomlText(const std::string& file, off_t longest, const std::string& what,
                  std::string* text, std::string* absolute, std::string* error);

// Parses `text`; on a syntax error sets `error` to "FILE:LINE: (syntax): ...".
bool ParseToml(const std::string& text, const std::string& file, toml::table* root,
               std::string* error);
