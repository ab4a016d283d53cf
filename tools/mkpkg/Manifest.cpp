#include "tools/mkpkg/Manifest.h"

#include "tools/mkpkg/ManifestNames.h"

#include <toml++/toml.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr size_t LEVEL_LENGTH = 8;
constexpr size_t TEXT_MAX = 79; // the package name and a title keep their zero in 80 bytes
constexpr size_t COMPONENT_ID_MAX = 9;
constexpr size_t ALTERNATE_MAX = 12;
constexpr size_t STAMP_MAX = 13;
constexpr size_t DIRECTORY_MAX = 259;
constexpr size_t PRODUCTS_MAX = 999; // KVT$PROD.001 to KVT$PROD.999
constexpr size_t FILES_MAX = 0xFFFF;
constexpr uint32_t DIRECTORY_LIST_MAX = 0xFFFF; // its length is a 16-bit field
// A bound against hostile input, not a limit of the formats: 999 products
// of 65,535 entries could be written in more, but the text is held whole
// and parsed into a tree several times its size. 64 MiB gives full
// products of 65,535 entries at about 1 KiB an entry, or several full
// products written as the manual shows (about 100 bytes an entry).
constexpr off_t MANIFEST_MAX = off_t{64} << 20;

struct Flag {
    const char* name;
    bool inB;
    uint8_t bit;
};

// The entry flags an author may set. TO_UPDATE is the reader's own.
const Flag flagNames[] = {
    {"CHECK_ADAPTER", false, 0x02},   {"CHECK_VERSION_EA", false, 0x04},
    {"ADD_BESIDE", false, 0x08},      {"COLOUR_FILE", false, 0x10},
    {"NEEDS_COMPANION", false, 0x20}, {"CHECK_DESCRIPTION", false, 0x80},
    {"CHECK_NAME_EA", true, 0x01},    {"FIRMWARE_FILE", true, 0x02},
    {"CHECK_STAMP", true, 0x04},      {"IN_NAMED_DIRECTORY", true, 0x08},
};
constexpr uint8_t NAMES_A_FILE = 0x08 | 0x20; // ADD_BESIDE, NEEDS_COMPANION

// Every check answers false after filling the failure; the caller stops.
struct Reader {
    std::string file;
    std::string folder;
    uint32_t line = 0;
    std::string key;
    std::string what;

    bool Fail(const toml::node* node, const std::string& at, const std::string& why) {
        line = node ? node->source().begin.line : 0;
        key = at;
        what = why;
        return false;
    }
    std::string HostPath(const std::string& path) const {
        fs::path p(path);
        if (p.is_relative())
            p = fs::path(folder) / p;
        return p.lexically_normal().string();
    }
};

std::string Join(const std::string& prefix, std::string_view key) {
    return prefix + "." + std::string(key);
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

bool CheckKeys(Reader& r, const toml::table& table, const std::string& prefix,
               const std::set<std::string>& allowed) {
    for (auto&& [key, node] : table)
        if (!allowed.count(std::string(key.str())))
            return r.Fail(&node, prefix.empty() ? std::string(key.str()) : Join(prefix, key.str()),
                          "unknown key");
    return true;
}

bool HasControl(const std::string& text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return true;
    return false;
}

// A text of at most `longest` bytes without control characters.
bool ReadText(Reader& r, const toml::node& node, const std::string& key, size_t longest,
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

bool ReadLevel(Reader& r, const toml::node& node, const std::string& key, std::string* out) {
    if (!ReadText(r, node, key, LEVEL_LENGTH, out))
        return false;
    if (out->size() != LEVEL_LENGTH)
        return r.Fail(&node, key, "must be eight characters");
    return true;
}

bool ReadShortName(Reader& r, const toml::node& node, const std::string& key, std::string* out) {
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

bool ReadInteger(Reader& r, const toml::node& node, const std::string& key, int64_t low,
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

template <typename T>
bool ReadOptional(Reader& r, const toml::table& t, const std::string& prefix, const char* name,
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

const toml::node* Required(Reader& r, const toml::table& t, const std::string& prefix,
                           const char* name) {
    const toml::node* n = t.get(name);
    if (!n)
        r.Fail(&t, Join(prefix, name), "is missing");
    return n;
}

bool ReadBool(Reader& r, const toml::node& node, const std::string& key, bool* out) {
    if (!node.is_boolean())
        return r.Fail(&node, key, "must be true or false");
    *out = node.as_boolean()->get();
    return true;
}

bool ReadFlags(Reader& r, const toml::node& node, const std::string& key, ManifestFile* file) {
    if (!node.is_array())
        return r.Fail(&node, key, "must be a list of flag names such as [\"CHECK_STAMP\"]");
    const toml::array& list = *node.as_array();
    for (size_t i = 0; i < list.size(); ++i) {
        const toml::node& item = list[i];
        if (!item.is_string())
            return r.Fail(&item, Indexed(key, i), "must be a flag name");
        std::string name = UpperAscii(item.as_string()->get());
        const Flag* found = nullptr;
        for (const Flag& f : flagNames)
            if (name == f.name)
                found = &f;
        if (!found)
            return r.Fail(&item, Indexed(key, i),
                          "\"" + item.as_string()->get() + "\" is no flag an entry can carry");
        (found->inB ? file->flagsB : file->flagsA) |= found->bit;
    }
    return true;
}

bool ReadMachineBytes(Reader& r, const toml::node& node, const std::string& key,
                      ManifestFile* file) {
    const toml::array* list = node.as_array();
    if (!list || list->size() != 3)
        return r.Fail(&node, key, "must be [model, submodel, revision]");
    for (size_t i = 0; i < 3; ++i) {
        int64_t value = 0;
        if (!ReadInteger(r, (*list)[i], Indexed(key, i), 0, 0xFF, &value))
            return false;
        file->machine[i] = static_cast<uint8_t>(value);
    }
    return true;
}

// A TOML date-time without an offset, 1980 to 2107 (the packed forms'
// range); seconds are kept to the two-second step of the packed time.
bool ReadDate(Reader& r, const toml::node& node, const std::string& key, ManifestFile* file) {
    const toml::value<toml::date_time>* value = node.as_date_time();
    if (!value || value->get().offset)
        return r.Fail(&node, key, "must be a local date and time such as 2024-05-01 10:30:00");
    const toml::date_time& when = value->get();
    if (when.date.year < 1980 || when.date.year > 2107)
        return r.Fail(&node, key, "must lie in the years 1980 to 2107");
    file->date = static_cast<uint16_t>(((when.date.year - 1980) << 9) | (when.date.month << 5) |
                                       when.date.day);
    file->time = static_cast<uint16_t>((when.time.hour << 11) | (when.time.minute << 5) |
                                       (when.time.second / 2));
    return true;
}

bool ReadFile(Reader& r, const toml::node& node, const std::string& prefix, ManifestFile* file) {
    const toml::table* t = node.as_table();
    if (!t)
        return r.Fail(&node, prefix, "must be a table");
    if (!CheckKeys(r, *t, prefix,
                   {"name", "source", "media", "alternate", "flags", "stamp", "machine", "pack",
                    "date", "diskette"}))
        return false;
    file->line = t->source().begin.line;
    const toml::node* n = Required(r, *t, prefix, "name");
    if (!n || !ReadShortName(r, *n, Join(prefix, "name"), &file->name))
        return false;
    file->mediaName = file->name;
    if (!(n = Required(r, *t, prefix, "source")) ||
        !ReadText(r, *n, Join(prefix, "source"), 4095, &file->source))
        return false;
    if (file->source.empty())
        return r.Fail(n, Join(prefix, "source"), "must name the file's content");
    file->source = r.HostPath(file->source);
    if ((n = t->get("media"))) {
        if (!ReadShortName(r, *n, Join(prefix, "media"), &file->mediaName))
            return false;
    }
    // The product's folder also holds its product file and its user exit.
    if (file->mediaName.rfind("KVT$PROD", 0) == 0 || file->mediaName == "PRODUCT.CMD" ||
        file->mediaName == "PRODUCT.EXE") {
        const char* key = t->get("media") ? "media" : "name";
        return r.Fail(t->get(key), Join(prefix, key),
                      "is the media name of the product file or of a user exit: give the file "
                      "another media name");
    }
    if ((n = t->get("flags")) && !ReadFlags(r, *n, Join(prefix, "flags"), file))
        return false;
    if ((n = t->get("alternate"))) {
        if (file->flagsA & NAMES_A_FILE) {
            if (!ReadShortName(r, *n, Join(prefix, "alternate"), &file->alternateName))
                return false;
        } else if (!ReadText(r, *n, Join(prefix, "alternate"), ALTERNATE_MAX,
                             &file->alternateName)) {
            return false;
        }
    } else if (file->flagsA & NAMES_A_FILE) {
        return r.Fail(t, Join(prefix, "alternate"),
                      "is missing: ADD_BESIDE and NEEDS_COMPANION name a file there");
    }
    if ((n = t->get("stamp")) && !ReadText(r, *n, Join(prefix, "stamp"), STAMP_MAX, &file->stamp))
        return false;
    if ((n = t->get("machine")) && !ReadMachineBytes(r, *n, Join(prefix, "machine"), file))
        return false;
    if ((n = t->get("pack")) && !ReadBool(r, *n, Join(prefix, "pack"), &file->pack))
        return false;
    if ((n = t->get("date")) && !ReadDate(r, *n, Join(prefix, "date"), file))
        return false;
    if ((n = t->get("diskette"))) {
        int64_t value = 0;
        if (!ReadInteger(r, *n, Join(prefix, "diskette"), 1, 0xFFFF, &value))
            return false;
        file->diskette = static_cast<uint16_t>(value);
    }
    return true;
}

bool ReadDirectories(Reader& r, const toml::node& node, const std::string& key,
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

bool ReadExit(Reader& r, const toml::node& node, const std::string& key, std::string* out) {
    std::string path;
    if (!ReadText(r, node, key, 4095, &path))
        return false;
    std::string extension = UpperAscii(fs::path(path).extension().string());
    if (extension != ".CMD" && extension != ".EXE")
        return r.Fail(&node, key,
                      "must name a command file (.cmd) or a program (.exe): it is put on the "
                      "package as PRODUCT.CMD or PRODUCT.EXE");
    *out = r.HostPath(path);
    return true;
}

bool ReadLevelFields(Reader& r, const toml::table& t, const std::string& prefix,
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

bool ReadProduct(Reader& r, const toml::node& node, const std::string& prefix,
                 ManifestProduct* product) {
    const toml::table* t = node.as_table();
    if (!t)
        return r.Fail(&node, prefix, "must be a table");
    if (!CheckKeys(r, *t, prefix,
                   {"folder", "title", "component-id", "level", "previous-level", "system-id",
                    "version", "edition", "revision", "refresh", "update-word", "directories",
                    "exit", "files"}))
        return false;
    product->line = t->source().begin.line;
    const toml::node* n = Required(r, *t, prefix, "folder");
    if (!n || !ReadShortName(r, *n, Join(prefix, "folder"), &product->folder))
        return false;
    if (!ReadLevelFields(r, *t, prefix, &product->level))
        return false;
    if ((n = t->get("directories")) &&
        !ReadDirectories(r, *n, Join(prefix, "directories"), &product->directories))
        return false;
    if ((n = t->get("exit")) && !ReadExit(r, *n, Join(prefix, "exit"), &product->exit))
        return false;
    if (!(n = Required(r, *t, prefix, "files")))
        return false;
    const toml::array* files = n->as_array();
    if (!files || files->empty())
        return r.Fail(n, Join(prefix, "files"), "must be one or more [[products.files]] tables");
    if (files->size() > FILES_MAX)
        return r.Fail(n, Join(prefix, "files"),
                      "holds " + std::to_string(files->size()) +
                          " files; a product file holds at most 65535 entries");
    std::set<std::string> media;
    for (size_t i = 0; i < files->size(); ++i) {
        ManifestFile file;
        std::string key = Indexed(Join(prefix, "files"), i);
        if (!ReadFile(r, (*files)[i], key, &file))
            return false;
        const toml::table* fileTable = (*files)[i].as_table();
        const toml::node* named =
            fileTable->get("media") ? fileTable->get("media") : fileTable->get("name");
        if (!media.insert(file.mediaName).second)
            return r.Fail(named, key + ".media",
                          "\"" + file.mediaName +
                              "\" is already another file's media name in "
                              "this product");
        product->files.push_back(file);
    }
    return true;
}

bool ReadTop(Reader& r, const toml::table& root, PackageManifest* manifest) {
    if (!CheckKeys(r, root, "", {"name", "level", "products"}))
        return false;
    const toml::node* n = root.get("name");
    if (n && !ReadText(r, *n, "name", TEXT_MAX, &manifest->name))
        return false;
    if (!(n = root.get("level")))
        return r.Fail(&root, "level", "is missing");
    if (!ReadLevel(r, *n, "level", &manifest->level))
        return false;
    if (!(n = root.get("products")))
        return r.Fail(&root, "products", "is missing");
    const toml::array* products = n->as_array();
    if (!products || products->empty())
        return r.Fail(n, "products", "must be one or more [[products]] tables");
    if (products->size() > PRODUCTS_MAX)
        return r.Fail(n, "products",
                      "holds " + std::to_string(products->size()) +
                          " products; a package names at most 999 (KVT$PROD.001 to .999)");
    std::set<std::string> folders;
    for (size_t i = 0; i < products->size(); ++i) {
        ManifestProduct product;
        std::string key = Indexed("products", i);
        if (!ReadProduct(r, (*products)[i], key, &product))
            return false;
        if (!folders.insert(product.folder).second)
            return r.Fail((*products)[i].as_table()->get("folder"), key + ".folder",
                          "\"" + product.folder + "\" is already another product's folder");
        manifest->products.push_back(product);
    }
    return true;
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

bool ReadManifest(const std::string& text, const std::string& file, PackageManifest* manifest,
                  std::string* error) {
    Reader r;
    r.file = file;
    r.folder = fs::path(file).parent_path().string();
    toml::table root;
    try {
        root = toml::parse(text, file);
    } catch (const toml::parse_error& e) {
        *error = OneLine(file + ":" + std::to_string(e.source().begin.line) +
                         ": (syntax): " + std::string(e.description()));
        return false;
    }
    PackageManifest read;
    read.file = file;
    if (!ReadTop(r, root, &read)) {
        *error = OneLine(file + ":" + std::to_string(r.line) + ": " + r.key + ": " + r.what);
        return false;
    }
    *manifest = std::move(read);
    return true;
}

bool LoadManifest(const std::string& file, PackageManifest* manifest, std::string* error) {
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = OneLine(file + ":0: (file): cannot be opened: " + std::strerror(errno));
        return false;
    }
    struct stat st;
    std::string text;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= MANIFEST_MAX;
    if (ok) {
        text.resize(static_cast<size_t>(st.st_size));
        ok = ReadWhole(fd, &text);
    }
    close(fd);
    if (!ok) {
        *error = OneLine(file + ":0: (file): is not a readable manifest of at most 64 MiB");
        return false;
    }
    std::error_code ec;
    std::string absolute = fs::absolute(file, ec).lexically_normal().string();
    return ReadManifest(text, ec ? file : absolute, manifest, error);
}
