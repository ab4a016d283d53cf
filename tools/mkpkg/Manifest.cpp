#include "tools/mkpkg/Manifest.h"

#include "tools/mkpkg/ManifestFields.h"
#include "tools/mkpkg/ManifestNames.h"

#include <toml++/toml.h>

#include <cctype>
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

constexpr size_t ALTERNATE_MAX = 12;
constexpr size_t STAMP_MAX = 13;
constexpr size_t PRODUCTS_MAX = 999; // KVT$PROD.001 to KVT$PROD.999
constexpr size_t FILES_MAX = 0xFFFF;
// A bound against hostile input, not a limit of the formats: 999 products
// of 65,535 entries could be written in more, but the text is held whole
// and parsed into a tree several times its size. 64 MiB gives full
// products of 65,535 entries at about 1 KiB an entry, or several full
// products written as the manual shows (about 100 bytes an entry).
constexpr off_t MANIFEST_MAX = off_t{64} << 20;

// Ties a name in the manifest to one bit of an entry's two flag bytes: inB picks flagsB, otherwise
// the bit goes into flagsA.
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
// The mask is 0x28 and fits flagsA only: in flagsB the bit 0x08 is IN_NAMED_DIRECTORY, which names
// no file.
constexpr uint8_t NAMES_A_FILE = 0x08 | 0x20; // ADD_BESIDE, NEEDS_COMPANION

bool ReadFlags(FieldReader& r, const toml::node& node, const std::string& key, ManifestFile* file) {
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

bool ReadMachineBytes(FieldReader& r, const toml::node& node, const std::string& key,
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
bool ReadDate(FieldReader& r, const toml::node& node, const std::string& key, ManifestFile* file) {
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

} // namespace

size_t AttributeBlockSize(const std::vector<ManifestAttribute>& attributes) {
    size_t block = 0;
    for (const ManifestAttribute& a : attributes)
        block += PACKED_EA_NAME_AT + a.name.size() + a.value.size();
    return block;
}

namespace {

bool AddAttribute(FieldReader& r, const toml::node& node, const std::string& key,
                  const std::string& name, ManifestFile* file) {
    std::string value;
    if (!ReadText(r, node, key, ATTRIBUTE_VALUE_MAX, &value))
        return false;
    if (value.empty())
        return r.Fail(&node, key, "must not be empty");
    std::string why;
    if (!IsAttributeName(name, &why))
        return r.Fail(&node, key, why);
    for (const ManifestAttribute& a : file->attributes)
        if (UpperAscii(a.name) == UpperAscii(name))
            return r.Fail(&node, key, "names the attribute \"" + a.name + "\" a second time");
    file->attributes.push_back({name, value + '\0'});
    return true;
}

// `version` is the ".VERSION" attribute; `attributes` a table of any.
bool ReadAttributes(FieldReader& r, const toml::table& t, const std::string& prefix,
                    ManifestFile* file) {
    if (const toml::node* n = t.get("version"))
        if (!AddAttribute(r, *n, Join(prefix, "version"), ".VERSION", file))
            return false;
    const toml::node* n = t.get("attributes");
    if (n) {
        const toml::table* list = n->as_table();
        if (!list)
            return r.Fail(n, Join(prefix, "attributes"),
                          "must be a table of texts such as { \".VERSION\" = \"COMP:3.0\" }");
        for (const auto& [name, value] : *list)
            if (!AddAttribute(r, value,
                              Join(prefix, "attributes") + ".\"" + std::string(name.str()) + "\"",
                              std::string(name.str()), file))
                return false;
    }
    size_t block = AttributeBlockSize(file->attributes);
    if (block > ATTRIBUTE_BLOCK_MAX)
        return r.Fail(n ? n : t.get("version"), Join(prefix, n ? "attributes" : "version"),
                      "takes " + std::to_string(block) + " bytes, more than the " +
                          std::to_string(ATTRIBUTE_BLOCK_MAX) + " a packed file holds");
    return true;
}

bool ReadFile(FieldReader& r, const toml::node& node, const std::string& prefix,
              ManifestFile* file) {
    const toml::table* t = node.as_table();
    if (!t)
        return r.Fail(&node, prefix, "must be a table");
    if (!CheckKeys(r, *t, prefix,
                   {"name", "source", "media", "alternate", "flags", "stamp", "machine", "pack",
                    "date", "diskette", "version", "attributes"}))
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
    return ReadAttributes(r, *t, prefix, file);
}

bool ReadExit(FieldReader& r, const toml::node& node, const std::string& key, std::string* out) {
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

bool ReadProduct(FieldReader& r, const toml::node& node, const std::string& prefix,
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

bool ReadTop(FieldReader& r, const toml::table& root, PackageManifest* manifest) {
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
} // namespace

bool ReadManifest(const std::string& text, const std::string& file, PackageManifest* manifest,
                  std::string* error) {
    FieldReader r;
    r.file = file;
    r.folder = fs::path(file).parent_path().string();
    toml::table root;
    if (!ParseToml(text, file, &root, error))
        return false;
    PackageManifest read;
    read.file = file;
    if (!ReadTop(r, root, &read)) {
        *error = r.Complaint();
        return false;
    }
    *manifest = std::move(read);
    return true;
}

bool LoadManifest(const std::string& file, PackageManifest* manifest, std::string* error) {
    std::string text, absolute;
    if (!LoadTomlText(file, MANIFEST_MAX, "manifest of at most 64 MiB", &text, &absolute, error))
        return false;
    return ReadManifest(text, absolute, manifest, error);
}
