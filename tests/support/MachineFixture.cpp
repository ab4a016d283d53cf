/*
 * Builds a machine on the host in two ways at once: calls that describe drives only add text to
 * the description, while calls that write files, folders or times act on the disk at once. Target
 * paths are turned into host paths through HostPath, which needs to know a diskette drive's
 * inserted medium, so Diskette comes before the files meant for that drive. Attributes and
 * extended attributes need a loaded machine and wait in a queue until Load has written the
 * description, loaded it and made it current. A drive described after Load changes only the text
 * until Load runs again.
 */
#include "tests/support/MachineFixture.h"

#include "platform/kernel/ExtendedAttributes.h"
#include "platform/kernel/FileInfo.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

char Lower(char c) {
    // The cast matters: tolower is undefined for a negative char other than EOF.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// "C:\A\B" -> {'C', "A/B"}
bool SplitTarget(const std::string& target, char* letter, std::string* rest) {
    // Without a drive letter the outputs stay untouched, and HostPath places such a path directly
    // under the root folder.
    if (target.size() < 2 || target[1] != ':')
        return false;
    *letter = static_cast<char>(std::toupper(static_cast<unsigned char>(target[0])));
    std::string r = target.substr(2);
    for (char& c : r)
        if (c == '\\')
            c = '/';
    // All leading slashes go, so "C:\A", "C:A" and "C:\\\A" give the same rest, and "C:\" gives an
    // empty one, which stands for the drive's own folder.
    while (!r.empty() && r.front() == '/')
        r.erase(r.begin());
    *rest = r;
    return true;
}

std::string TomlString(const std::string& s) {
    // In a TOML literal string a backslash is an ordinary character, so a target path such as
    // A:\TENDRAK.EXE goes in without escaping.
    std::string out = "'";
    out += s; // literal string: host paths hold no single quote here
    out += "'";
    return out;
}

} // namespace

MachineFixture::MachineFixture() {
    std::string tmpl = (fs::temp_directory_path() / "tendrak-fixture-XXXXXX").string();
    // mkdtemp writes the final name over the X's in the buffer of tmpl, so the result is copied to
    // root_ before tmpl goes away.
    char* made = mkdtemp(tmpl.data());
    if (!made)
        throw std::runtime_error("mkdtemp failed");
    root_ = made;
    head_ = "boot = \"C\"\n";
}

MachineFixture::~MachineFixture() {
    // The error code forms of the filesystem calls report failure without throwing, which a
    // destructor must not do.
    std::error_code ec;
    // Read-only files and folders must get their write bits back before removal.
    for (auto it = fs::recursive_directory_iterator(root_, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
        // An entry gets its bits before the increment that steps into it, so a locked folder is
        // opened up before its contents are listed. Links are passed over because permissions
        // would change their target, which may lie outside the root.
        if (!it->is_symlink())
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(root_, ec);
}

MachineFixture& MachineFixture::Boot(char letter) {
    head_ = "boot = \"" + std::string(1, letter) + "\"\n";
    return *this;
}

MachineFixture& MachineFixture::Program(const std::string& targetPath) {
    program_ = "program = " + TomlString(targetPath) + "\n";
    return *this;
}

MachineFixture& MachineFixture::Drive(char letter, std::string_view kind,
                                      std::string_view extraToml) {
    // Host folders use the lower-case letter, the table header the letter as given: 'C' gives
    // drives/c and [drives.C].
    std::string folder = root_ + "/drives/" + Lower(letter);
    fs::create_directories(folder);
    tables_ += "\n[drives." + std::string(1, letter) + "]\n";
    tables_ += "kind = \"" + std::string(kind) + "\"\n";
    tables_ += "path = " + TomlString(folder) + "\n";
    if (!extraToml.empty())
        tables_ += std::string(extraToml) + "\n";
    return *this;
}

MachineFixture& MachineFixture::Diskette(char letter, const std::vector<std::string>& labels,
                                         int inserted, std::string_view form,
                                         std::string_view kind) {
    tables_ += "\n[drives." + std::string(1, letter) + "]\n";
    tables_ += "kind = \"" + std::string(kind) + "\"\n";
    tables_ += "form = \"" + std::string(form) + "\"\n";
    tables_ += "media = [";
    for (size_t i = 0; i < labels.size(); ++i) {
        // Media count from 1 while labels count from 0: for drive 'A' with two labels the folders
        // are media/a1 and media/a2.
        std::string folder = MediumHostPath(letter, static_cast<int>(i + 1));
        fs::create_directories(folder);
        tables_ += (i ? ", " : " ");
        tables_ += "{ path = " + TomlString(folder) + ", label = \"" + labels[i] + "\" }";
    }
    tables_ += " ]\n";
    tables_ += "inserted = " + std::to_string(inserted) + "\n";
    // Stored under the upper-case letter because SplitTarget hands HostPath an upper-case one; any
    // other key would not be found there.
    insertedMedia_[static_cast<char>(std::toupper(static_cast<unsigned char>(letter)))] = inserted;
    return *this;
}

MachineFixture& MachineFixture::Toml(std::string_view lines) {
    tables_ += "\n";
    tables_ += lines;
    tables_ += "\n";
    return *this;
}

std::string MachineFixture::HostPath(const std::string& targetPath) const {
    char letter = 0;
    std::string rest;
    if (!SplitTarget(targetPath, &letter, &rest))
        return root_ + "/" + targetPath;
    std::string base = root_ + "/drives/" + Lower(letter);
    auto media = insertedMedia_.find(letter);
    if (media != insertedMedia_.end()) {
        // Zero means no medium, so no folder is right: the test is marked as failed, and the path
        // under drives is still returned so that the caller can go on.
        if (media->second == 0)
            ADD_FAILURE() << "fixture: " << targetPath << " is on an empty drive";
        else
            base = MediumHostPath(letter, media->second);
    }
    return rest.empty() ? base : base + "/" + rest;
}

std::string MachineFixture::MediumHostPath(char letter, int medium) const {
    return root_ + "/media/" + Lower(letter) + std::to_string(medium);
}

MachineFixture& MachineFixture::Folder(const std::string& targetPath) {
    fs::create_directories(HostPath(targetPath));
    return *this;
}

void MachineFixture::WriteHostFile(const std::string& hostPath, const void* data, size_t size) {
    // Parent folders are made on the way, so a test need not call Folder first. A second write to
    // the same path replaces the content.
    fs::create_directories(fs::path(hostPath).parent_path());
    std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out)
        ADD_FAILURE() << "fixture could not write " << hostPath;
}

MachineFixture& MachineFixture::File(const std::string& targetPath, std::string_view content) {
    WriteHostFile(HostPath(targetPath), content.data(), content.size());
    return *this;
}

MachineFixture& MachineFixture::File(const std::string& targetPath,
                                     const std::vector<uint8_t>& bytes) {
    WriteHostFile(HostPath(targetPath), bytes.data(), bytes.size());
    return *this;
}

MachineFixture& MachineFixture::MediumFile(char letter, int medium, const std::string& relativePath,
                                           std::string_view content) {
    std::string rest = relativePath;
    for (char& c : rest)
        if (c == '\\')
            c = '/';
    while (!rest.empty() && rest.front() == '/')
        rest.erase(rest.begin());
    WriteHostFile(MediumHostPath(letter, medium) + "/" + rest, content.data(), content.size());
    return *this;
}

MachineFixture& MachineFixture::MediumFile(char letter, int medium, const std::string& relativePath,
                                           const std::vector<uint8_t>& bytes) {
    return MediumFile(letter, medium, relativePath,
                      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

MachineFixture& MachineFixture::Attributes(const std::string& targetPath, uint16_t attributes) {
    // Checked against loaded_ and not the file: before Load the entry is only queued, so the file
    // may be created after this call.
    Pending p{Pending::Attr, targetPath, attributes, {}, {}, 0};
    if (loaded_)
        Apply(p);
    else
        pending_.push_back(p);
    return *this;
}

MachineFixture& MachineFixture::ExtendedAttribute(const std::string& targetPath,
                                                  const std::string& name, std::string_view value,
                                                  uint8_t flags) {
    Pending p{Pending::Ea, targetPath, 0, name, std::string(value), flags};
    if (loaded_)
        Apply(p);
    else
        pending_.push_back(p);
    return *this;
}

MachineFixture& MachineFixture::Modified(const std::string& targetPath, int year, int month,
                                         int day, int hour, int minute, int second) {
    std::tm tm{};
    // tm counts years from 1900 and months from 0: March 1994 becomes 94 and 2.
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // A negative value lets mktime work out whether summer time applies on that date.
    tm.tm_isdst = -1;
    std::time_t t = std::mktime(&tm);
    struct timespec times[2] = {{t, 0}, {t, 0}};
    // Takes effect at once, so the file must already exist, and writing it again afterwards would
    // replace this time. Access and write time are both set.
    if (utimensat(AT_FDCWD, HostPath(targetPath).c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        ADD_FAILURE() << "fixture could not set the time of " << targetPath;
    return *this;
}

void MachineFixture::Apply(const Pending& p) {
    if (p.kind == Pending::Attr) {
        qrx::Result rc = qrx::SetFileAttributes(p.path.c_str(), p.attributes);
        if (rc != qrx::RC_OK)
            ADD_FAILURE() << "fixture could not set attributes of " << p.path << ": " << rc;
    } else {
        qrx::Result rc =
            qrx::WriteExtendedAttribute(p.path.c_str(), p.name.c_str(), p.value.data(),
                                        static_cast<uint16_t>(p.value.size()), p.flags);
        if (rc != qrx::RC_OK)
            ADD_FAILURE() << "fixture could not write " << p.name << " of " << p.path << ": " << rc;
    }
}

std::string MachineFixture::DescriptionText() const {
    // Top-level keys must come before the first table header, or TOML would count them as part of
    // that table; hence boot and program are kept apart from the tables and can be set in any
    // order.
    return head_ + program_ + tables_;
}

void MachineFixture::Load() {
    {
        // The inner block closes the stream, so the whole text is on disk before LoadMachine reads
        // it.
        std::ofstream out(DescriptionPath(), std::ios::trunc);
        out << DescriptionText();
    }
    qrx::MachineDescription machine;
    std::string error;
    if (!qrx::LoadMachine(DescriptionPath(), &machine, &error)) {
        ADD_FAILURE() << "fixture description did not load: " << error << "\n" << DescriptionText();
        // On failure loaded_ stays as it was and the queue is kept, with nothing applied.
        return;
    }
    qrx::UseMachine(machine);
    setenv("QRX_MACHINE", DescriptionPath().c_str(), 1);
    loaded_ = true;
    // Runs after UseMachine because the kernel calls in Apply take target paths, which are looked
    // up on the current machine. Entries go in the order they were queued; clearing them keeps a
    // second Load from applying them again.
    for (const Pending& p : pending_)
        Apply(p);
    pending_.clear();
}
