#include "tools/mkpkg/ManifestFields.h"

#include "tools/mkpkg/ManifestNames.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

bool HasControl(const std::string& text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return true;
    return false;
}

// Reads until `text` is full; a large file may come in several reads.
bool ReadWhole(int fd, std::string* text) {
    size_t done = 0;
    while (done < text->size()) {
        ssize_t got = read(fd, text->data() + done, text->size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

} // namespace

bool FieldReader::Fail(const toml::node* node, const std::string& at, const std::string& why) {
    line = node ? node->source().begin.line : 0;
    key = at;
    what = why;
    return false;
}

std::string FieldReader::HostPath(const std::string& path) const {
    fs::path p(path);
    if (p.is_relative())
        p = fs::path(folder) / p;
    return p.lexically_normal().string();
}

std::string FieldReader::Complaint() const {
    return OneLine(file + ":" + std::to_string(line) + ": " + key + ": " + what);
}

std::string Join(const std::string& prefix, std::string_view key) {
    return prefix.empty() ? std::string(key) : prefix + "." + std::string(key);
}

std::string Indexed(const std::string& key, size_t index) {
    return key + "[" + std::to_string(index) + "]";
}

// Control characters are written as escapes, so a complaint stays one line.
std::string OneLine(const std::string& text) {
    std::string out;
    for (char c : text) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    return out;
}

// An author's key as the complaint names it: a bare key as it is, any
// other (empty, or holding ": ", a full stop, blanks) quoted as the
// manifest would quote it, so the key always stands apart from the line
// number and the complaint.
std::string KeyText(std::string_view key) {
    bool bare = !key.empty();
    for (char c : key)
        bare = bare && (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-');
    if (bare)
        return std::string(key);
    std::string quoted = "\"";
    for (char c : key) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

bool CheckKeys(FieldReader& r, const toml::table& table, const std::string& prefix,
               const std::set<std::string>& allowed) {
    for (auto&& [key, node] : table)
        if (!allowed.count(std::string(key.str())))
            return r.Fail(&node, Join(prefix, KeyText(key.str())), "unknown key");
    return true;
}

// A text of at most `longest` bytes without control characters.
bool ReadText(FieldReader& r, const toml::node& node, const std::string& key, size_t longest,
              std::string* out) {
    if (!node.is_string())
        return r.Fail(&node, key, "must be a string");
    const std::string& text = node.as_string()->get();
    if (text.size() > longest)
        return r.Fail(&node, key, "is longer than " + std::to_string(longest) + " bytes");
    if (HasControl(text))
        return r.Fail(&node, key, "holds a control character");
    *out = text;
    return true;
}

bool ReadLevel(FieldReader& r, const toml::node& node, const std::string& key, std::string* out) {
    if (!ReadText(r, node, key, LEVEL_LENGTH, out))
        return false;
    if (out->size() != LEVEL_LENGTH)
        return r.Fail(&node, key, "must be eight characters");
    return true;
}

bool ReadShortName(FieldReader& r, const toml::node& node, const std::string& key,
                   std::string* out) {
    if (!node.is_string())
        return r.Fail(&node, key, "must be a string");
    const std::string& text = node.as_string()->get();
    if (!IsShortFileName(text))
        return r.Fail(&node, key,
                      "\"" + text +
                          "\" cannot be a file name on the target (8.3, no blank and "
                          "none of \\ / : * ? \" < > |)");
    *out = UpperAscii(text);
    return true;
}

bool ReadInteger(FieldReader& r, const toml::node& node, const std::string& key, int64_t low,
                 int64_t high, int64_t* out) {
    if (!node.is_integer())
        return r.Fail(&node, key, "must be a whole number");
    int64_t value = node.as_integer()->get();
    if (value < low || value > high)
        return r.Fail(&node, key,
                      "must be between " + std::to_string(low) + " and " + std::to_string(high));
    *out = value;
    return true;
}

const toml::node* Required(FieldReader& r, const toml::table& t, const std::string& prefix,
                           const char* name) {
    const toml::node* n = t.get(name);
    if (!n)
        r.Fail(&t, Join(prefix, name), "is missing");
    return n;
}

bool ReadBool(FieldReader& r, const toml::node& node, const std::string& key, bool* out) {
    if (!node.is_boolean())
        return r.Fail(&node, key, "must be true or false");
    *out = node.as_boolean()->get();
    return true;
}

bool ReadDirectories(FieldReader& r, const toml::node& node, const std::string& key,
                     std::vector<std::string>* out) {
    const toml::array* list = node.as_array();
    if (!list)
        return r.Fail(&node, key, "must be a list of directory texts");
    for (size_t i = 0; i < list->size(); ++i) {
        std::string text;
        if (!ReadText(r, (*list)[i], Indexed(key, i), DIRECTORY_MAX, &text))
            return false;
        if (text.empty())
            return r.Fail(&(*list)[i], Indexed(key, i), "must not be empty: it would end the list");
        out->push_back(text);
    }
    // Each text with its zero, and the empty text that ends the list.
    size_t length = 1;
    for (const std::string& text : *out)
        length += text.size() + 1;
    if (length > DIRECTORY_LIST_MAX)
        return r.Fail(&node, key,
                      "take " + std::to_string(length) +
                          " bytes as a directory list; a product file holds at most 65535");
    return true;
}

bool ReadLevelFields(FieldReader& r, const toml::table& t, const std::string& prefix,
                     LevelTableFields* level) {
    const toml::node* n = Required(r, t, prefix, "title");
    if (!n || !ReadText(r, *n, Join(prefix, "title"), TEXT_MAX, &level->title))
        return false;
    if (!(n = Required(r, t, prefix, "component-id")) ||
        !ReadText(r, *n, Join(prefix, "component-id"), COMPONENT_ID_MAX, &level->componentId))
        return false;
    if (!(n = Required(r, t, prefix, "level")) ||
        !ReadLevel(r, *n, Join(prefix, "level"), &level->currentLevel))
        return false;
    level->previousLevel = level->currentLevel;
    if ((n = t.get("previous-level")) &&
        !ReadLevel(r, *n, Join(prefix, "previous-level"), &level->previousLevel))
        return false;
    int64_t value = 0;
    if (!(n = Required(r, t, prefix, "system-id")) ||
        !ReadInteger(r, *n, Join(prefix, "system-id"), 0, 0xFFFF, &value))
        return false;
    level->systemId = static_cast<uint16_t>(value);
    if (!(n = Required(r, t, prefix, "version")) ||
        !ReadInteger(r, *n, Join(prefix, "version"), 0, 0xFF, &value))
        return false;
    level->version = static_cast<uint8_t>(value);
    level->edition = 0;
    level->revision = 0;
    level->refresh = 0;
    level->updateWord = 0;
    return ReadOptional(r, t, prefix, "edition", 0, 0xFF, &level->edition) &&
           ReadOptional(r, t, prefix, "revision", 0, 9, &level->revision) &&
           ReadOptional(r, t, prefix, "refresh", 0, 9, &level->refresh) &&
           ReadOptional(r, t, prefix, "update-word", 0, 0xFFFF, &level->updateWord);
}

bool LoadTomlText(const std::string& file, off_t longest, const std::string& what,
                  std::string* text, std::string* absolute, std::string* error) {
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = OneLine(file + ":0: (file): cannot be opened: " + std::strerror(errno));
        return false;
    }
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= longest;
    if (ok) {
        text->resize(static_cast<size_t>(st.st_size));
        ok = ReadWhole(fd, text);
    }
    close(fd);
    if (!ok) {
        *error = OneLine(file + ":0: (file): is not a readable " + what);
        return false;
    }
    std::error_code ec;
    *absolute = fs::absolute(file, ec).lexically_normal().string();
    if (ec)
        *absolute = file;
    return true;
}

bool ParseToml(const std::string& text, const std::string& file, toml::table* root,
               std::string* error) {
    try {
        *root = toml::parse(text, file);
    } catch (const toml::parse_error& e) {
        *error = OneLine(file + ":" + std::to_string(e.source().begin.line) +
                         ": (syntax): " + std::string(e.description()));
        return false;
    }
    return true;
}
