/*
 * Turns a level description, given as TOML text, as options or as both, into a checked
 * LevelDescription, and writes such a description out as a new level file. Options are merged into
 * the parsed TOML table before any field is read, so both sources pass through the same field
 * checks. The names of the keys that options set are kept beside the table, so that a complaint
 * can point at the option or at the file. Writing is a separate step that takes a finished
 * description.
 */
#include "tools/mkpkg/LevelDescription.h"

#include "tools/mkpkg/ManifestFields.h"
#include "tools/mkpkg/ManifestNames.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A description is a dozen lines; the bound only stops hostile input.
constexpr off_t DESCRIPTION_MAX = off_t{1} << 20;

// These two sets decide which keys a file and an option may name, and numberKeys also which option
// texts are parsed as numbers. The directory list is in neither, since the file calls it
// "directories" and an option "directory".
const std::set<std::string> textKeys = {"title", "component-id", "level", "previous-level"};
const std::set<std::string> numberKeys = {"system-id", "version", "edition",
                                          "revision",  "refresh", "update-word"};

// "0x13" or "19"; anything else stays a text, which the field's check
// then refuses as no whole number.
bool ParseNumber(const std::string& text, int64_t* value) {
    int base = 10;
    size_t at = 0;
    // Needs at least one character after the prefix, so a bare "0x" is read as decimal, stops at
    // the x and is refused. "0x13" gives 19, and so does "19"; a leading zero alone does not
    // change the base, so "010" is 10.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        at = 2;
    }
    const char* end = text.data() + text.size();
    auto [stop, ec] = std::from_chars(text.data() + at, end, *value, base);
    // The whole text must be used up: "19a" stops before the a and fails, and a value too large
    // for 64 bits fails through ec.
    return !text.empty() && ec == std::errc() && stop == end;
}

// The options laid over the description's root; answers the keys they set.
std::set<std::string> LayOptions(const std::vector<LevelOption>& options, toml::table* root) {
    std::set<std::string> given;
    toml::array directories;
    for (const auto& [key, text] : options) {
        if (key == "directory") {
            // Collected apart from the table, in the order given, because assigning each one to
            // the key would keep only the last.
            directories.push_back(text);
            given.insert("directories");
            continue;
        }
        int64_t number = 0;
        if (numberKeys.count(key) && ParseNumber(text, &number))
            root->insert_or_assign(key, number);
        else
            root->insert_or_assign(key, text);
        given.insert(key);
    }
    // Without a directory option the file's own list stays as it is.
    if (given.count("directories"))
        root->insert_or_assign("directories", std::move(directories));
    return given;
}

// "--KEY: what" when the fault lies in an option, else the file's form.
std::string Complaint(const FieldReader& r, const std::set<std::string>& given) {
    // A fault in a list element carries an index, so "directories[1]" is cut to "directories" for
    // the lookup and then shown as "--directory[1]". With no file, even a missing key is reported
    // as an option.
    std::string key = r.key.substr(0, r.key.find('['));
    if (given.count(key) || r.file.empty()) {
        std::string option = key == "directories" ? "directory" + r.key.substr(key.size()) : r.key;
        return OneLine("--" + option + ": " + r.what);
    }
    return r.Complaint();
}

} // namespace

bool IsLevelOption(const std::string& key) {
    return key == "directory" || textKeys.count(key) || numberKeys.count(key);
}

bool ReadLevelDescription(const std::string& text, const std::string& file,
                          const std::vector<LevelOption>& options, LevelDescription* description,
                          std::string* error) {
    toml::table root;
    if (!file.empty() && !ParseToml(text, file, &root, error))
        return false;
    FieldReader r;
    r.file = file;
    std::set<std::string> given;
    if (!file.empty()) {
        std::set<std::string> allowed = textKeys;
        allowed.insert(numberKeys.begin(), numberKeys.end());
        allowed.insert("directories");
        // Runs before the options are laid over the table, so an unknown key found here can only
        // come from the file.
        if (!CheckKeys(r, root, "", allowed)) {
            *error = r.Complaint();
            return false;
        }
    }
    // Has to come before LayOptions, which would put an unknown key into the table as text without
    // complaint.
    for (const auto& [key, value] : options)
        if (!IsLevelOption(key)) {
            *error = "--" + key + ": is no key of a level file";
            return false;
        }
    given = LayOptions(options, &root);
    // Filled apart from the caller's description, which is therefore left untouched when a field
    // is refused.
    LevelDescription read;
    // Keys sit at the top, so their names carry no prefix.
    bool ok = ReadLevelFields(r, root, "", &read.level);
    if (ok) {
        const toml::node* n = root.get("directories");
        // The list may be absent, in which case the description has no directories.
        ok = !n || ReadDirectories(r, *n, "directories", &read.directories);
    }
    if (!ok) {
        *error = Complaint(r, given);
        return false;
    }
    *description = std::move(read);
    return true;
}

bool LoadLevelDescription(const std::string& file, const std::vector<LevelOption>& options,
                          LevelDescription* description, std::string* error) {
    if (file.empty())
        return ReadLevelDescription("", "", options, description, error);
    std::string text, absolute;
    if (!LoadTomlText(file, DESCRIPTION_MAX, "level description of at most 1 MiB", &text, &absolute,
                      error))
        return false;
    return ReadLevelDescription(text, absolute, options, description, error);
}

bool WriteDescribedLevelFile(const LevelDescription& description, const std::string& output,
                             std::string* error) {
    std::string name = fs::path(output).filename().string();
    // Only the last part of the path is tested, and without regard to case: "out/syslevel.qrx"
    // passes the prefix test. rfind from position 0 matches at the start alone.
    if (!IsShortFileName(name) || UpperAscii(name).rfind("SYSLEVEL.", 0) != 0) {
        *error = output + ": the tool finds level files by the name SYSLEVEL.* (such as "
                          "SYSLEVEL.QRX); give the file such a name";
        return false;
    }
    LevelFileLayout layout;
    layout.level = description.level;
    layout.directories = description.directories;
    std::vector<uint8_t> bytes = BuildLevelFile(layout);
    // O_EXCL makes the existence check and the creation one step, so a file that appears in
    // between is not overwritten. It also ensures that the unlink below removes a file this call
    // created.
    int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        *error = output + ": cannot be created: " + std::strerror(errno) +
                 (errno == EEXIST ? " (an existing level file is never replaced)" : "");
        return false;
    }
    size_t done = 0;
    // write may take fewer bytes than asked, so each round continues from done: after 150 of 200
    // bytes, the next call sends the last 50. An interrupted call is repeated; any other failure
    // leaves done short, which the check after close detects.
    while (done < bytes.size()) {
        ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            break;
        done += static_cast<size_t>(put);
    }
    // Saved because close may change errno before the message is built.
    int saved = errno;
    // Some write errors only show up at close, so a failed close counts as a failed write even
    // when all bytes were taken.
    bool closed = close(fd) == 0;
    if (done < bytes.size() || !closed) {
        *error =
            output + ": cannot be written: " + std::strerror(done < bytes.size() ? saved : errno);
        unlink(output.c_str()); // our own half-written file, never another's
        return false;
    }
    return true;
}
