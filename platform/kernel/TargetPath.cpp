#include "platform/kernel/TargetPath.h"

#include "platform/kernel/Country.h"
#include "platform/kernel/FileCensus.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Find.h"
#include "platform/kernel/HostErrors.h"
#include "platform/kernel/MachineState.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <map>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace qrx {

HostFd& HostFd::operator=(HostFd&& other) noexcept {
    if (this != &other) {
        Reset();
        fd_ = other.Release();
    }
    return *this;
}

int HostFd::Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
}

void HostFd::Reset() {
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
}

std::string HostFd::ProcPath() const {
    return "/proc/self/fd/" + std::to_string(fd_);
}

namespace {

constexpr size_t MAX_LISTINGS = 512;
// A folder changed this recently may change again within the same tick of
// the file system's clock; its listing is not kept.
constexpr int64_t SETTLE_NANOSECONDS = 100'000'000;

struct FolderKey {
    dev_t dev;
    ino_t ino;
    bool operator<(const FolderKey& o) const { return dev != o.dev ? dev < o.dev : ino < o.ino; }
};

struct Listing {
    timespec modified;
    std::shared_ptr<const std::vector<ListedName>> names;
};

struct FileState {
    std::mutex lock;
    std::map<FolderKey, Listing> listings;
    std::map<char, std::vector<std::string>> currentDirectories;
};

FileState& State() {
    static FileState state;
    return state;
}

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

int64_t Nanoseconds(const timespec& t) {
    return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

std::string UpperCase(const std::string& text) {
    std::string upper = text;
    MapCase(upper.data(), 0);
    return upper;
}

// Splits `rest` on separators into `components`, folding "." and "..".
void FoldComponents(const char* rest, std::vector<std::string>* components) {
    std::string name;
    auto flush = [&]() {
        if (name.empty() || name == ".") {
        } else if (name == "..") {
            if (!components->empty())
                components->pop_back();
        } else {
            components->push_back(name);
        }
        name.clear();
    };
    for (const char* p = rest; *p; ++p) {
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
    flush();
}

// The share part "\\SERVER\SHARE" of `path`; answers the rest after it.
Result ParseShare(const char* path, ResolvedPath* out, const char** rest) {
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
    std::string key = "\\\\" + server + "\\" + share;
    for (const auto& [name, hostPath] : CurrentMachine().shares) {
        if (CompareNoCase(name.c_str(), key.c_str()) == 0) {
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
    if (!IsSeparator(*p))
        out->targetNames = CurrentDirectoryOf(letter);
    *rest = p;
    return RC_OK;
}

bool HasWildcard(const std::string& name) {
    return name.find_first_of("*?") != std::string::npos;
}

// Finds component `given` in folder `dir`: the exact host name first, else
// the first entry of the listing that matches when both are folded.
bool FindComponent(int dir, const std::string& given, std::string* hostName,
                   std::string* targetName) {
    std::string exact;
    if (!CodePageToUtf8(given.c_str(), &exact))
        return false;
    struct stat st;
    if (fstatat(dir, exact.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        *hostName = exact;
        *targetName = given;
        return true;
    }
    std::shared_ptr<const std::vector<ListedName>> names;
    if (ListFolder(dir, &names) != RC_OK)
        return false;
    for (const ListedName& n : *names) {
        if (n.representable && CompareNoCase(n.targetName.c_str(), given.c_str()) == 0) {
            *hostName = n.hostName;
            *targetName = n.targetName;
            return true;
        }
    }
    return false;
}

// Looks the components up on the host, replacing the given spelling by the
// disk's where they exist.
Result WalkComponents(ResolvedPath* out, LastName last) {
    HostFd root;
    Result rc = OpenRoot(*out, &root);
    if (rc != RC_OK)
        return rc;
    std::vector<std::string> given = std::move(out->targetNames);
    out->targetNames.clear();
    out->hostNames.clear();
    out->found = 0;
    HostFd sub;
    int dir = root.Get();
    size_t i = 0;
    for (; i < given.size(); ++i) {
        if (last == LastName::Wildcards && i + 1 == given.size() && HasWildcard(given[i]))
            break;
        std::string hostName, targetName;
        if (!FindComponent(dir, given[i], &hostName, &targetName))
            break;
        out->hostNames.push_back(hostName);
        out->targetNames.push_back(targetName);
        out->found = i + 1;
        if (i + 1 == given.size())
            break;
        sub = HostFd(OpenInRoot(root.Get(), out->HostRelative(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!sub.Valid()) {
            // A file (or a link to nowhere) where a folder is needed: the
            // path goes no further than the folder above it.
            out->hostNames.pop_back();
            out->targetNames.pop_back();
            out->found = i;
            break;
        }
        dir = sub.Get();
    }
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
    if (targetNames.empty() || count == 0)
        return full + "\\";
    for (size_t i = 0; i < targetNames.size() && i < count; ++i)
        full += "\\" + targetNames[i];
    return full;
}

bool ResolvedPath::SameRoot(const ResolvedPath& other) const {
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
        if (std::strchr("\\/:\"<>|", c))
            return false;
        if (!allowWildcards && (c == '*' || c == '?'))
            return false;
    }
    return !name.empty();
}

Result ResolveTargetPath(const char* path, ResolvedPath* out, LastName last) {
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
    return WalkComponents(out, last);
}

Result OpenRoot(const ResolvedPath& path, HostFd* root) {
    *root = HostFd(open(path.hostRoot.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (root->Valid())
        return RC_OK;
    if (path.drive) {
        auto it = CurrentMachine().drives.find(path.drive);
        if (it != CurrentMachine().drives.end() && TakesMedia(it->second))
            return RC_NOT_READY;
    }
    return RC_PATH_NOT_FOUND;
}

int OpenInRoot(int root, const std::string& relative, int flags, mode_t mode) {
    struct open_how how;
    std::memset(&how, 0, sizeof how);
    how.flags = static_cast<uint64_t>(flags);
    how.mode = (flags & O_CREAT) ? mode : 0;
    how.resolve = RESOLVE_IN_ROOT | RESOLVE_NO_MAGICLINKS;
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

Result OpenParent(const ResolvedPath& path, HostFd* parent) {
    if (path.IsRoot() || !path.ParentExists())
        return RC_PATH_NOT_FOUND;
    HostFd root;
    Result rc = OpenRoot(path, &root);
    if (rc != RC_OK)
        return rc;
    *parent = HostFd(OpenInRoot(root.Get(), path.HostRelative(path.targetNames.size() - 1),
                                O_PATH | O_DIRECTORY | O_CLOEXEC));
    return parent->Valid() ? RC_OK : RC_PATH_NOT_FOUND;
}

Result OpenExisting(const ResolvedPath& path, int flags, HostFd* file) {
    if (!path.Exists())
        return path.ParentExists() ? RC_FILE_NOT_FOUND : RC_PATH_NOT_FOUND;
    HostFd root;
    Result rc = OpenRoot(path, &root);
    if (rc != RC_OK)
        return rc;
    *file =
        HostFd(OpenInRoot(root.Get(), path.HostRelative(), (flags ? flags : O_PATH) | O_CLOEXEC));
    if (file->Valid())
        return RC_OK;
    // A dangling link, or one that leads to a missing place inside the root.
    return errno == ENOENT ? RC_FILE_NOT_FOUND : ResultFromErrno(errno);
}

Result ListFolder(int dir, std::shared_ptr<const std::vector<ListedName>>* names) {
    struct stat st;
    if (fstat(dir, &st) != 0)
        return ResultFromErrno(errno, RC_PATH_NOT_FOUND);
    FolderKey key{st.st_dev, st.st_ino};
    FileState& s = State();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        auto it = s.listings.find(key);
        if (it != s.listings.end() && Nanoseconds(it->second.modified) == Nanoseconds(st.st_mtim)) {
            *names = it->second.names;
            return RC_OK;
        }
    }
    int readable = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (readable < 0)
        return ResultFromErrno(errno, RC_PATH_NOT_FOUND);
    DIR* d = fdopendir(readable);
    if (!d) {
        close(readable);
        return ResultFromErrno(errno, RC_PATH_NOT_FOUND);
    }
    auto list = std::make_shared<std::vector<ListedName>>();
    while (dirent* e = readdir(d)) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, ".."))
            continue;
        ListedName n;
        n.hostName = e->d_name;
        bool converted = Utf8ToCodePage(n.hostName, &n.targetName);
        if (!converted)
            n.targetName.clear();
        n.representable = converted && IsTargetName(n.targetName, false) &&
                          n.targetName.size() <= MAX_NAME_LENGTH;
        list->push_back(std::move(n));
    }
    closedir(d);
    std::sort(list->begin(), list->end(), [](const ListedName& a, const ListedName& b) {
        const std::string& x = a.targetName.empty() ? a.hostName : a.targetName;
        const std::string& y = b.targetName.empty() ? b.hostName : b.targetName;
        int c = CompareNoCase(x.c_str(), y.c_str());
        if (c != 0)
            return c < 0;
        return a.hostName < b.hostName;
    });
    *names = list;
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    if (Nanoseconds(now) - Nanoseconds(st.st_mtim) < SETTLE_NANOSECONDS)
        return RC_OK;
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.listings.size() >= MAX_LISTINGS)
        s.listings.clear();
    s.listings[key] = Listing{st.st_mtim, list};
    return RC_OK;
}

void ForgetListing(int dir) {
    struct stat st;
    if (fstat(dir, &st) != 0)
        return;
    FileState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.listings.erase(FolderKey{st.st_dev, st.st_ino});
}

void ForgetListingOfParent(const ResolvedPath& path) {
    HostFd parent;
    if (OpenParent(path, &parent) == RC_OK)
        ForgetListing(parent.Get());
}

std::vector<std::string> CurrentDirectoryOf(char drive) {
    FileState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = s.currentDirectories.find(drive);
    return it == s.currentDirectories.end() ? std::vector<std::string>() : it->second;
}

void SetCurrentDirectoryOf(char drive, const std::vector<std::string>& components) {
    FileState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.currentDirectories[drive] = components;
}

void ResetFileState() {
    {
        FileState& s = State();
        std::lock_guard<std::mutex> guard(s.lock);
        s.listings.clear();
        s.currentDirectories.clear();
    }
    ForgetFileCensus();
}

} // namespace qrx
