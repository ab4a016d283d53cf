#include "platform/kernel/TargetPath.h"

#include "platform/kernel/Country.h"
#include "platform/kernel/FileCensus.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Find.h"
#include "platform/kernel/HostErrors.h"
#include "platform/kernel/MachineState.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/openat2.h>
#include <map>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <unordered_map>

namespace qrx {

HostFd& HostFd::operator=(HostFd&& other) noexcept {
    if (this != &other) {
        Reset();
        fd_ = other.fd_;
        owned_ = other.owned_;
        other.fd_ = -1;
        other.owned_ = true;
    }
    return *this;
}

int HostFd::Release() {
    int fd = fd_;
    fd_ = -1;
    owned_ = true;
    return fd;
}

void HostFd::Reset() {
    if (fd_ >= 0 && owned_)
        close(fd_);
    fd_ = -1;
    owned_ = true;
}

// The path leads to the open object itself, whatever its name is now, and works only while this
// descriptor stays open.
std::string HostFd::ProcPath() const {
    return "/proc/self/fd/" + std::to_string(fd_);
}

namespace {

// A drive root kept open: the host folder it was opened from and what that
// folder was. While the descriptor is open its folder cannot be freed, so
// no other folder can have its device and inode number: a folder at the
// same path with the same numbers is the kept one.
struct KeptRoot {
    int fd;
    dev_t dev;
    ino_t ino;
};

// A folder below a kept root, kept open from one lookup to the next: the
// service works through the same few folders file after file. Paths that
// use it hold it (ResolvedPath::folderKeeper), so it closes with the last
// of them once it has left the table.
struct KeptFolder {
    KeptFolder(int f, dev_t d, ino_t i, int r) : fd(f), dev(d), ino(i), rootFd(r) {}
    ~KeptFolder() { close(fd); }
    KeptFolder(const KeptFolder&) = delete;
    KeptFolder& operator=(const KeptFolder&) = delete;
    int fd;
    dev_t dev;
    ino_t ino;
    int rootFd; // the kept root it was opened below
};

struct KeptFolderEntry {
    std::shared_ptr<const KeptFolder> folder;
    uint64_t lastUse = 0;
};

// Enough for the media folder and the target folders a service moves
// between; the least recently used goes first.
constexpr size_t KEPT_FOLDERS = 64;

struct FileState {
    std::mutex lock;
    std::map<char, std::vector<std::string>> currentDirectories;
    std::map<std::string, KeptRoot> roots; // by host folder
    // Roots whose folder was replaced: lookups begun before may still use
    // them, so they close only with the machine.
    std::vector<int> retiredRoots;
    std::unordered_map<std::string, KeptFolderEntry> folders; // by host root, NUL, relative path
    uint64_t folderUses = 0;
};

FileState& State() {
    static FileState state;
    return state;
}

bool KeepsRoot(const ResolvedPath& path) {
    if (!path.drive)
        return false;
    auto it = CurrentMachine().drives.find(path.drive);
    return it != CurrentMachine().drives.end() && it->second.kind != DriveKind::Network;
}

std::string KeptFolderKey(const ResolvedPath& path, const std::string& relative) {
    return path.hostRoot + '\0' + relative;
}

// Keeps `opened`, the folder at `relative` below the path's kept root, and
// answers a borrowed descriptor of it that `keeper` holds open.
// `st` gets the folder's status; false when it could not be taken, and the
// folder is then not kept.
HostFd KeepFolder(const ResolvedPath& path, const std::string& relative, HostFd opened,
                  std::shared_ptr<const void>* keeper, struct stat* st, bool* statusTaken) {
    *statusTaken = fstat(opened.Get(), st) == 0;
    if (!*statusTaken)
        return opened;
    auto kept = std::make_shared<const KeptFolder>(opened.Release(), st->st_dev, st->st_ino,
                                                   path.root.Get());
    FileState& s = State();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        if (s.folders.size() >= KEPT_FOLDERS) {
            auto oldest = s.folders.begin();
            for (auto it = s.folders.begin(); it != s.folders.end(); ++it)
                if (it->second.lastUse < oldest->second.lastUse)
                    oldest = it;
            s.folders.erase(oldest);
        }
        s.folders[KeptFolderKey(path, relative)] = KeptFolderEntry{kept, ++s.folderUses};
    }
    *keeper = kept;
    return HostFd::Borrowed(kept->fd);
}

// The kept folder at `relative` below the path's root when the host path
// names that very folder still (its status in `st`), below the root kept
// now (its descriptor in `rootFd`); else none, and the entry goes.
//
// The status call follows the host path as it is, links and all, but only
// to compare: while the descriptor is open its folder cannot be freed, so
// a folder with the same device and inode number is the kept one, which a
// confined open found inside the drive.
std::shared_ptr<const KeptFolder> FindKeptFolder(const ResolvedPath& path,
                                                 const std::string& relative, struct stat* st,
                                                 int* rootFd) {
    FileState& s = State();
    std::string key = KeptFolderKey(path, relative);
    std::shared_ptr<const KeptFolder> kept;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        auto it = s.folders.find(key);
        if (it == s.folders.end())
            return nullptr;
        auto root = s.roots.find(path.hostRoot);
        if (root == s.roots.end() || root->second.fd != it->second.folder->rootFd) {
            s.folders.erase(it);
            return nullptr;
        }
        kept = it->second.folder;
        it->second.lastUse = ++s.folderUses;
    }
    std::string host = path.hostRoot + "/" + relative;
    if (stat(host.c_str(), st) == 0 && S_ISDIR(st->st_mode) && st->st_dev == kept->dev &&
        st->st_ino == kept->ino) {
        *rootFd = kept->rootFd;
        return kept;
    }
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = s.folders.find(key);
    if (it != s.folders.end() && it->second.folder == kept)
        s.folders.erase(it);
    return nullptr;
}

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

std::string UpperCase(const std::string& text) {
    std::string upper = text;
    (void)MapCase(upper.data(), 0); // refuses only a null text
    return upper;
}

// Splits `rest` on separators into `components`, folding "." and "..".
void FoldComponents(const char* rest, std::vector<std::string>* components) {
    std::string name;
    auto flush = [&]() {
        if (name.empty() || name == ".") {
        } else if (name == "..") {
            // The list may already hold the current directory, so ".." climbs out of that too: at
            // \A\B, "..\C" gives \A\C. At the root it has no effect.
            if (!components->empty())
                components->pop_back();
        } else {
            components->push_back(name);
        }
        name.clear();
    };
    for (const char* p = rest; *p; ++p) {
        // The look at p[1] keeps a lone lead byte at the end of the text from swallowing the
        // terminating zero.
        if (IsDbcsLeadByte(static_cast<uint8_t>(*p)) && p[1]) {
            // The second byte of a double-byte character may look like a backslash.
            name += *p++;
            name += *p;
        } else if (IsSeparator(*p)) {
            flush();
        } else {
            name += *p;
        }
    }
    // The last name has no separator after it, so it is still waiting here.
    flush();
}

// The share part "\\SERVER\SHARE" of `path`; answers the rest after it.
Result ParseShare(const char* path, ResolvedPath* out, const char** rest) {
    // The caller has checked that two separators stand first. For \\SERVER\SHARE\DIR the rest
    // handed back is \DIR.
    const char* p = path + 2;
    std::string server, share;
    while (*p && !IsSeparator(*p))
        server += *p++;
    if (IsSeparator(*p))
        ++p;
    while (*p && !IsSeparator(*p))
        share += *p++;
    if (server.empty() || share.empty())
        return RC_PATH_NOT_FOUND;
    // Rebuilt with backslashes, so a path written with forward slashes finds the same share.
    std::string key = "\\\\" + server + "\\" + share;
    for (const auto& [name, hostPath] : CurrentMachine().shares) {
        if (CompareNoCase(name.c_str(), key.c_str()) == 0) {
            // Drive 0 marks a share; OpenRoot then leaves out its question about removable media.
            out->drive = 0;
            out->prefix = UpperCase(key);
            out->hostRoot = hostPath;
            *rest = p;
            return RC_OK;
        }
    }
    return RC_PATH_NOT_FOUND;
}

Result UseDrive(char letter, ResolvedPath* out) {
    const auto& drives = CurrentMachine().drives;
    auto it = drives.find(letter);
    if (it == drives.end())
        return RC_INVALID_DRIVE;
    out->drive = letter;
    out->prefix = std::string(1, letter) + ":";
    // The changer may swap the medium meanwhile: read it under its lock.
    return DriveFolder(it->second, &out->hostRoot);
}

char CurrentDriveLetter() {
    // Drive numbers start at 1 for A, so 3 gives 'C'.
    return static_cast<char>('A' + CurrentDriveNumber() - 1);
}

// Parses and folds `path` into `out` without touching the host.
Result ParseTargetPath(const char* path, ResolvedPath* out, const char** rest) {
    if (path[0] && IsSeparator(path[0]) && IsSeparator(path[1])) {
        Result rc = ParseShare(path, out, rest);
        return rc;
    }
    char letter = CurrentDriveLetter();
    const char* p = path;
    if (path[0] && path[1] == ':') {
        letter = static_cast<char>(UpperCaseByte(static_cast<uint8_t>(path[0])));
        if (letter < 'A' || letter > 'Z')
            return RC_INVALID_DRIVE;
        p = path + 2;
    }
    Result rc = UseDrive(letter, out);
    if (rc != RC_OK)
        return rc;
    // Without a separator after the drive, the path starts from that drive's own current
    // directory: "C:X" is relative, "C:\X" is not.
    if (!IsSeparator(*p))
        out->targetNames = CurrentDirectoryOf(letter);
    *rest = p;
    return RC_OK;
}

bool HasWildcard(const std::string& name) {
    return name.find_first_of("*?") != std::string::npos;
}

// Finds component `given` in folder `dir`: the exact host name first, else
// the first entry of the listing that matches when both are folded. A kept
// listing that is still current answers both without asking the host.
bool FindComponent(int dir, const std::string& given, std::string* hostName,
                   std::string* targetName, struct stat* folderOut, bool* entryKnown,
                   struct statx* entryOut, LookupFor purpose,
                   const struct stat* folderKnown = nullptr) {
    std::string exact;
    if (!CodePageToUtf8(given.c_str(), &exact))
        return false;
    struct stat folder;
    struct statx st;
    // A query takes an entry spelt as on the disk with its status alone.
    if (purpose == LookupFor::Query &&
        statx(dir, exact.c_str(), AT_SYMLINK_NOFOLLOW, ENTRY_STATX, &st) == 0) {
        *hostName = exact;
        *targetName = given;
        if (entryOut) {
            *entryOut = st;
            *entryKnown = true;
        }
        return true;
    }
    if (folderKnown)
        folder = *folderKnown;
    else if (fstat(dir, &folder) != 0)
        return false;
    if (folderOut)
        *folderOut = folder;
    Listing listing;
    bool current = CurrentListing(folder, &listing);
    if (current ? listing->WithHostName(exact) != nullptr
                : statx(dir, exact.c_str(), AT_SYMLINK_NOFOLLOW, ENTRY_STATX, &st) == 0) {
        *hostName = exact;
        *targetName = given;
        if (entryOut && !current) {
            *entryOut = st;
            *entryKnown = true;
        }
        return true;
    }
    if (!current && ListFolder(dir, &listing, &folder) != RC_OK)
        return false;
    const ListedName* match = listing->FirstFoldedMatch(given);
    if (!match)
        return false;
    *hostName = match->hostName;
    *targetName = match->targetName;
    return true;
}

// The host names of the folders above the last component, spelt as given,
// and their path from the root; false when a name has no host form.
bool SpeltFolders(const std::vector<std::string>& given, std::vector<std::string>* hostNames,
                  std::string* relative) {
    for (size_t i = 0; i + 1 < given.size(); ++i) {
        std::string hostName;
        if (!CodePageToUtf8(given[i].c_str(), &hostName))
            return false;
        *relative += (i ? "/" : "") + hostName;
        hostNames->push_back(std::move(hostName));
    }
    return true;
}

void TakeSpeltFolders(ResolvedPath* out, const std::vector<std::string>& given,
                      std::vector<std::string> hostNames) {
    out->hostNames = std::move(hostNames);
    out->targetNames.assign(given.begin(), given.end() - 1);
    out->found = given.size() - 1;
}

// The folders above the last component, when each is on disk spelt
// exactly as given: one confined open then does the whole walk to them.
// A folder so opened on a local drive is kept for the next lookup, and
// its status is then taken (`statusTaken`).
bool OpenFoldersAsSpelt(ResolvedPath* out, const std::vector<std::string>& given,
                        std::vector<std::string>& hostNames, const std::string& relative,
                        HostFd* folder, struct stat* st, bool* statusTaken) {
    *statusTaken = false;
    HostFd opened(OpenInRoot(out->root.Get(), relative, O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!opened.Valid())
        return false;
    TakeSpeltFolders(out, given, std::move(hostNames));
    if (out->root.Valid() && KeepsRoot(*out))
        *folder =
            KeepFolder(*out, relative, std::move(opened), &out->folderKeeper, st, statusTaken);
    else
        *folder = std::move(opened);
    return true;
}

// The folders above the last component through the folder kept from an
// earlier lookup: when the host path names that very folder still, its
// descriptor is the one a confined open would give, and one status call
// stands for the root check, the open and the close. `folderStatus` gets
// the folder's status.
bool UseKeptFolder(ResolvedPath* out, const std::vector<std::string>& given,
                   std::vector<std::string>& hostNames, const std::string& relative, HostFd* folder,
                   struct stat* folderStatus) {
    if (!KeepsRoot(*out))
        return false;
    int rootFd = -1;
    std::shared_ptr<const KeptFolder> kept = FindKeptFolder(*out, relative, folderStatus, &rootFd);
    if (!kept)
        return false;
    out->root = HostFd::Borrowed(rootFd);
    *folder = HostFd::Borrowed(kept->fd);
    out->folderKeeper = std::move(kept);
    TakeSpeltFolders(out, given, std::move(hostNames));
    return true;
}

// Looks the components up on the host, replacing the given spelling by the
// disk's where they exist, and keeps the root and the last folder open.
Result WalkComponents(ResolvedPath* out, LastName last, LookupFor purpose) {
    std::vector<std::string> given = std::move(out->targetNames);
    out->targetNames.clear();
    out->hostNames.clear();
    out->found = 0;
    HostFd below; // the folder being searched, unless that is the root
    struct stat keptStatus;
    const struct stat* folderKnown = nullptr;
    size_t i = 0;
    // The folders above the last component as spelt, for the kept folder
    // and else for one confined open.
    std::vector<std::string> spelt;
    std::string relative;
    bool asSpelt = given.size() >= 2 && SpeltFolders(given, &spelt, &relative);
    if (asSpelt && UseKeptFolder(out, given, spelt, relative, &below, &keptStatus)) {
        i = given.size() - 1;
        folderKnown = &keptStatus;
    } else {
        Result rc = OpenRoot(*out, &out->root);
        if (rc != RC_OK)
            return rc;
        bool statusTaken = false;
        if (asSpelt &&
            OpenFoldersAsSpelt(out, given, spelt, relative, &below, &keptStatus, &statusTaken))
            i = given.size() - 1;
        if (statusTaken)
            folderKnown = &keptStatus;
    }
    int dir = below.Valid() ? below.Get() : out->root.Get();
    for (; i < given.size(); ++i) {
        if (last == LastName::Wildcards && i + 1 == given.size() && HasWildcard(given[i]))
            break;
        if (purpose == LookupFor::OpenAsSpelt && i + 1 == given.size()) {
            std::string hostName;
            if (!CodePageToUtf8(given[i].c_str(), &hostName))
                break;
            out->hostNames.push_back(std::move(hostName));
            out->targetNames.push_back(given[i]);
            out->found = i + 1;
            out->lastAssumed = true;
            break;
        }
        std::string hostName, targetName;
        bool last = i + 1 == given.size();
        bool found = FindComponent(dir, given[i], &hostName, &targetName,
                                   last ? &out->folderStatus : nullptr, &out->entryStatusKnown,
                                   last ? &out->entryStatus : nullptr, purpose, folderKnown);
        folderKnown = nullptr; // only the folder the kept one stands for
        out->folderStatusKnown = last && out->folderStatus.st_ino != 0;
        if (!found)
            break;
        out->hostNames.push_back(hostName);
        out->targetNames.push_back(targetName);
        out->found = i + 1;
        if (i + 1 == given.size())
            break;
        HostFd sub(OpenBelow(out->root.Get(), dir, hostName, out->HostRelative(),
                             O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!sub.Valid()) {
            // A file (or a link to nowhere) where a folder is needed: the
            // path goes no further than the folder above it.
            out->hostNames.pop_back();
            out->targetNames.pop_back();
            out->found = i;
            break;
        }
        below = std::move(sub);
        dir = below.Get();
    }
    if (out->found + 1 >= given.size())
        out->folder = std::move(below);
    for (size_t j = out->found; j < given.size(); ++j) {
        std::string hostName;
        if (!CodePageToUtf8(given[j].c_str(), &hostName))
            return RC_INVALID_NAME;
        out->hostNames.push_back(hostName);
        out->targetNames.push_back(given[j]);
    }
    return RC_OK;
}

} // namespace

std::string ResolvedPath::HostRelative(size_t count) const {
    std::string relative;
    for (size_t i = 0; i < hostNames.size() && i < count; ++i) {
        if (i)
            relative += '/';
        relative += hostNames[i];
    }
    return relative;
}

std::string ResolvedPath::TargetFull(size_t count) const {
    std::string full = prefix;
    // Only the root ends in a backslash: "C:\", but "C:\DIR".
    if (targetNames.empty() || count == 0)
        return full + "\\";
    for (size_t i = 0; i < targetNames.size() && i < count; ++i)
        full += "\\" + targetNames[i];
    return full;
}

bool ResolvedPath::StatLast(struct stat* st) const {
    if (entryStatusKnown && Exists()) {
        StatFromStatx(entryStatus, st);
        return true;
    }
    return fstatat(Parent(), hostNames.back().c_str(), st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool ResolvedPath::StatLast(struct statx* sx) const {
    if (entryStatusKnown && Exists()) {
        *sx = entryStatus;
        return true;
    }
    return statx(Parent(), hostNames.back().c_str(), AT_SYMLINK_NOFOLLOW, ENTRY_STATX, sx) == 0;
}

void StatFromStatx(const struct statx& sx, struct stat* st) {
    *st = {};
    st->st_dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    st->st_ino = sx.stx_ino;
    st->st_mode = sx.stx_mode;
    st->st_nlink = sx.stx_nlink;
    st->st_uid = sx.stx_uid;
    st->st_gid = sx.stx_gid;
    st->st_rdev = makedev(sx.stx_rdev_major, sx.stx_rdev_minor);
    st->st_size = static_cast<off_t>(sx.stx_size);
    st->st_blksize = sx.stx_blksize;
    st->st_blocks = static_cast<blkcnt_t>(sx.stx_blocks);
    st->st_atim = {sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec};
    st->st_mtim = {sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec};
    st->st_ctim = {sx.stx_ctime.tv_sec, sx.stx_ctime.tv_nsec};
}

bool ResolvedPath::SameRoot(const ResolvedPath& other) const {
    // Shares all have drive 0, so the prefix tells them apart. ParseShare puts it in upper case,
    // so the case given does not matter.
    return drive == other.drive && prefix == other.prefix;
}

bool IsTargetName(const std::string& name, bool allowWildcards) {
    for (size_t i = 0; i < name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (IsDbcsLeadByte(c) && i + 1 < name.size()) {
            ++i; // a double-byte character is never one of the reserved ones
            continue;
        }
        if (c < 0x20)
            return false;
        // strchr would also match a zero byte, but the test above has already refused that one.
        if (std::strchr("\\/:\"<>|", c))
            return false;
        if (!allowWildcards && (c == '*' || c == '?'))
            return false;
    }
    return !name.empty();
}

Result ResolveTargetPath(const char* path, ResolvedPath* out, LastName last, LookupFor purpose) {
    if (!path || !out)
        return RC_INVALID_PARAMETER;
    if (std::strlen(path) + 1 > MAX_PATH_LENGTH)
        return RC_FILENAME_TOO_LONG;
    if (!path[0])
        return RC_PATH_NOT_FOUND;
    if (!MachineLoaded())
        return RC_NOT_READY;
    *out = ResolvedPath();
    const char* rest = nullptr;
    Result rc = ParseTargetPath(path, out, &rest);
    if (rc != RC_OK)
        return rc;
    FoldComponents(rest, &out->targetNames);
    for (size_t i = 0; i < out->targetNames.size(); ++i) {
        const std::string& name = out->targetNames[i];
        bool isLast = i + 1 == out->targetNames.size();
        if (!IsTargetName(name, isLast && last == LastName::Wildcards))
            return RC_INVALID_NAME;
        if (name.size() > MAX_NAME_LENGTH)
            return RC_FILENAME_TOO_LONG;
    }
    if (out->TargetFull().size() + 1 > MAX_PATH_LENGTH)
        return RC_FILENAME_TOO_LONG;
    if (!out->targetNames.empty())
        out->givenName = out->targetNames.back();
    return WalkComponents(out, last, purpose);
}

Result ResolveMove(const char* from, const char* to, ResolvedPath* source, ResolvedPath* target) {
    Result rc = ResolveTargetPath(from, source);
    if (rc == RC_OK)
        rc = ResolveTargetPath(to, target);
    if (rc != RC_OK)
        return rc;
    return source->SameRoot(*target) ? RC_OK : RC_NOT_SAME_DEVICE;
}

namespace {

// The kept root of `path` when its host folder is still the folder kept,
// else a new one opened and kept; -1 when the folder cannot be opened.
int KeptRootOf(const ResolvedPath& path) {
    struct stat now;
    if (stat(path.hostRoot.c_str(), &now) != 0 || !S_ISDIR(now.st_mode))
        return -1;
    FileState& s = State();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        auto it = s.roots.find(path.hostRoot);
        if (it != s.roots.end() && it->second.dev == now.st_dev && it->second.ino == now.st_ino)
            return it->second.fd;
    }
    int fd = open(path.hostRoot.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat opened;
    if (fd < 0 || fstat(fd, &opened) != 0) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = s.roots.find(path.hostRoot);
    if (it != s.roots.end())
        s.retiredRoots.push_back(it->second.fd);
    s.roots[path.hostRoot] = KeptRoot{fd, opened.st_dev, opened.st_ino};
    return fd;
}

} // namespace

Result OpenRoot(const ResolvedPath& path, HostFd* root) {
    if (KeepsRoot(path)) {
        int kept = KeptRootOf(path);
        *root = kept >= 0 ? HostFd::Borrowed(kept) : HostFd();
    } else {
        *root = HostFd(open(path.hostRoot.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
    if (root->Valid())
        return RC_OK;
    if (path.drive) {
        auto it = CurrentMachine().drives.find(path.drive);
        if (it != CurrentMachine().drives.end() && TakesMedia(it->second))
            return RC_NOT_READY;
    }
    return RC_PATH_NOT_FOUND;
}

// Absolute links and ".." are resolved as if `root` were the top of the file system. Answers -1
// with errno set on failure.
int OpenInRoot(int root, const std::string& relative, int flags, mode_t mode) {
    struct open_how how;
    std::memset(&how, 0, sizeof how);
    how.flags = static_cast<uint64_t>(flags);
    // openat2 refuses a mode other than 0 when nothing may be created.
    how.mode = (flags & O_CREAT) ? mode : 0;
    how.resolve = RESOLVE_IN_ROOT | RESOLVE_NO_MAGICLINKS;
    // An empty name would fail with ENOENT; "." opens the root itself.
    const char* name = relative.empty() ? "." : relative.c_str();
    for (int attempt = 0; attempt < 8; ++attempt) {
        long fd = syscall(SYS_openat2, root, name, &how, sizeof how);
        if (fd >= 0)
            return static_cast<int>(fd);
        // The kernel asks for a retry when a rename raced the lookup.
        if (errno != EAGAIN && errno != EINTR)
            break;
    }
    return -1;
}

// `relative` must name, from the root, the same entry as `name` does in `folder`, since the second
// try uses it alone. The errno a caller sees after a failure comes from that second try.
int OpenBelow(int root, int folder, const std::string& name, const std::string& relative, int flags,
              mode_t mode) {
    struct open_how how;
    std::memset(&how, 0, sizeof how);
    how.flags = static_cast<uint64_t>(flags);
    how.mode = (flags & O_CREAT) ? mode : 0;
    // One component that may not be a link stays inside its folder; a link,
    // or anything else the direct open refuses, is opened as before.
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
    for (int attempt = 0; attempt < 8; ++attempt) {
        long fd = syscall(SYS_openat2, folder, name.c_str(), &how, sizeof how);
        if (fd >= 0)
            return static_cast<int>(fd);
        if (errno != EAGAIN && errno != EINTR)
            break;
    }
    return OpenInRoot(root, relative, flags, mode);
}

// The descriptor handed out still belongs to `path`: the caller must not close it or use it after
// `path` is gone.
Result OpenParent(const ResolvedPath& path, int* parent) {
    if (path.IsRoot() || !path.ParentExists() || !path.root.Valid())
        return RC_PATH_NOT_FOUND;
    *parent = path.Parent();
    return RC_OK;
}

Result OpenExisting(const ResolvedPath& path, int flags, HostFd* file) {
    // A missing last name gives 2, a missing folder above it gives 3.
    if (!path.Exists())
        return path.ParentExists() ? RC_FILE_NOT_FOUND : RC_PATH_NOT_FOUND;
    if (!path.root.Valid())
        return RC_PATH_NOT_FOUND;
    // Flags of 0 give a descriptor that only refers to the file and cannot read it. O_RDONLY alone
    // is also 0 and ends up the same.
    int hostFlags = (flags ? flags : O_PATH) | O_CLOEXEC;
    if (path.IsRoot())
        *file = HostFd(OpenInRoot(path.root.Get(), "", hostFlags));
    else
        *file = HostFd(OpenBelow(path.root.Get(), path.Parent(), path.hostNames.back(),
                                 path.HostRelative(), hostFlags));
    if (file->Valid())
        return RC_OK;
    // A dangling link, or one that leads to a missing place inside the root.
    return errno == ENOENT ? RC_FILE_NOT_FOUND : ResultFromErrno(errno);
}

void ForgetListingOfParent(const ResolvedPath& path) {
    int parent;
    // A root, or a path whose parent is missing, has no folder listing to drop and is passed over.
    if (OpenParent(path, &parent) == RC_OK)
        ForgetListing(parent);
}

namespace {

const struct stat* FolderBefore(const ResolvedPath& path) {
    return path.folderStatusKnown ? &path.folderStatus : nullptr;
}

} // namespace

void NoteEntryAdded(const ResolvedPath& path, bool mayBeLink) {
    int parent;
    if (OpenParent(path, &parent) == RC_OK)
        NoteFolderChange(parent, FolderBefore(path), "", path.hostNames.back(), mayBeLink);
}

void NoteEntryRemoved(const ResolvedPath& path) {
    int parent;
    if (OpenParent(path, &parent) == RC_OK)
        NoteFolderChange(parent, FolderBefore(path), path.hostNames.back(), "");
}

void NoteEntryMoved(const ResolvedPath& from, const ResolvedPath& to, const std::string& newName,
                    bool mayBeLink) {
    int source, target;
    if (OpenParent(from, &source) != RC_OK || OpenParent(to, &target) != RC_OK) {
        ForgetListingOfParent(from);
        ForgetListingOfParent(to);
        return;
    }
    const struct stat* sourceBefore = FolderBefore(from);
    const struct stat* targetBefore = FolderBefore(to);
    if (sourceBefore && targetBefore && sourceBefore->st_dev == targetBefore->st_dev &&
        sourceBefore->st_ino == targetBefore->st_ino) {
        NoteFolderChange(source, sourceBefore, from.hostNames.back(), newName, mayBeLink);
        return;
    }
    NoteFolderChange(source, sourceBefore, from.hostNames.back(), "");
    NoteFolderChange(target, targetBefore, "", newName, mayBeLink);
}

std::vector<std::string> CurrentDirectoryOf(char drive) {
    FileState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = s.currentDirectories.find(drive);
    // Answers a copy made under the lock, so a later change by another thread does not touch it.
    return it == s.currentDirectories.end() ? std::vector<std::string>() : it->second;
}

void SetCurrentDirectoryOf(char drive, const std::vector<std::string>& components) {
    FileState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    // Stored as given, without a look at the disk; the names must already be folded and split.
    s.currentDirectories[drive] = components;
}

void ResetFileState() {
    {
        FileState& s = State();
        std::lock_guard<std::mutex> guard(s.lock);
        s.currentDirectories.clear();
        for (const auto& [folder, kept] : s.roots)
            close(kept.fd);
        for (int fd : s.retiredRoots)
            close(fd);
        s.roots.clear();
        s.retiredRoots.clear();
        s.folders.clear();
    }
    ForgetAllListings();
    ForgetFileCensus();
}

} // namespace qrx
