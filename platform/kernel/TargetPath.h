#pragma once
// Inside the kernel layer only: a target path resolved to a host location
// inside its drive's root.
//
// Target paths are code-page bytes; host names are UTF-8. Each component is
// looked up case-insensitively (the exact host name first, else the first
// folded match in listing order). Host access goes through OpenInRoot, which
// confines every lookup, `..` and symbolic link to the drive root.

#include "platform/kernel/FolderListing.h"
#include "platform/kernel/Result.h"

#include <cstdint>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace qrx {

// An owned host file descriptor, or one borrowed from a keeper that
// outlives it (Borrowed), which is never closed through it.
class HostFd {
  public:
    HostFd() = default;
    explicit HostFd(int fd) : fd_(fd) {}
    static HostFd Borrowed(int fd) {
        HostFd h(fd);
        h.owned_ = false;
        return h;
    }
    ~HostFd() { Reset(); }
    HostFd(HostFd&& other) noexcept : fd_(other.fd_), owned_(other.owned_) {
        other.fd_ = -1;
        other.owned_ = true;
    }
    HostFd& operator=(HostFd&& other) noexcept;
    HostFd(const HostFd&) = delete;
    HostFd& operator=(const HostFd&) = delete;

    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    int Release();
    void Reset();
    // "/proc/self/fd/N": a path naming this descriptor's file, for the host
    // calls that take no descriptor (extended attributes of an O_PATH fd, chmod).
    std::string ProcPath() const;

  private:
    int fd_ = -1;
    bool owned_ = true;
};

struct ResolvedPath {
    char drive = 0;                       // 'A'..'Z', or 0 for a share
    std::string prefix;                   // "C:" or "\\SERVER\SHARE" as shown in full names
    std::string hostRoot;                 // absolute host folder of the root
    std::vector<std::string> targetNames; // code page; the disk's spelling where found
    std::vector<std::string> hostNames;   // UTF-8
    size_t found = 0;                     // leading components that exist on the host
    std::string givenName;                // the last component as the caller spelt it
    // Opened by the lookup and kept, so that callers need not walk the path
    // again: the root (O_PATH), and the folder holding the last component
    // when that folder exists and is not the root itself.
    HostFd root;
    HostFd folder;
    // Holds open the kept folder `folder` borrows, when it borrows one.
    std::shared_ptr<const void> folderKeeper;
    // The status of the folder holding the last component, taken by the
    // lookup: what a change in that folder is checked against.
    struct stat folderStatus {};
    bool folderStatusKnown = false;
    // The status of the last component itself (a link not followed), when
    // the lookup took it (with its birth time, for status queries).
    struct statx entryStatus {};
    bool entryStatusKnown = false;
    // The last component was taken as spelt without asking the host
    // (LookupFor::OpenAsSpelt): an open of it tells whether it is there.
    bool lastAssumed = false;

    bool IsRoot() const { return targetNames.empty(); }
    bool Exists() const { return found == targetNames.size(); }
    bool ParentExists() const { return found + 1 >= targetNames.size(); }
    // "a/b" inside the root, over the first `count` components (all by default).
    std::string HostRelative(size_t count = SIZE_MAX) const;
    // "C:\A\B", over the first `count` components.
    std::string TargetFull(size_t count = SIZE_MAX) const;
    // Same root: the same drive, or the same share.
    bool SameRoot(const ResolvedPath& other) const;
    // The folder holding the last component; only when ParentExists() and
    // not IsRoot(). Valid while this path lives.
    int Parent() const { return folder.Valid() ? folder.Get() : root.Get(); }
    // The status of the last component in its folder, a link not followed:
    // the one the lookup took, else asked now. False with errno set.
    bool StatLast(struct stat* st) const;
    bool StatLast(struct statx* sx) const;
};

// What a path may hold in its last component.
enum class LastName { Plain, Wildcards };

// Resolves `path`. Answers 206 for a path over 260 bytes, 123 for a name
// with characters no target name can hold, 15 for a letter without a drive,
// 21 for an empty removable drive, 3 for an unknown share. A missing
// component is not an error here: `found` tells how far the host has it.
//
// `purpose` Query: the caller only reads or opens what it finds, so an
// entry spelt as on the disk is found with one status call and the folder
// is asked nothing (folderStatusKnown stays false). Change: the caller may
// add, move or remove the last component, so the folder's status is taken
// for the kept listing to follow the change. OpenAsSpelt: the caller opens
// the last component at once, which finds an entry spelt as on the disk
// without a status call; the last component is then not looked up at all
// (`lastAssumed`), and a caller whose open finds nothing looks the path up
// again as a Query, which finds it in another spelling or not at all.
enum class LookupFor { Change, Query, OpenAsSpelt };
Result ResolveTargetPath(const char* path, ResolvedPath* out, LastName last = LastName::Plain,
                         LookupFor purpose = LookupFor::Change);

// Resolves both names of a move, which stays on one drive or share: the
// first failure of either lookup, 17 when the two lie on different ones.
Result ResolveMove(const char* from, const char* to, ResolvedPath* source, ResolvedPath* target);

// Opens the root folder (O_PATH). Answers 21 when it cannot be opened on a
// removable drive, 3 otherwise. The root of a local drive stays open from
// one lookup to the next while its host folder is the same folder (`root`
// then borrows it); a network drive or share is opened at every lookup.
Result OpenRoot(const ResolvedPath& path, HostFd* root);

// openat2 below `root` with the root treated as "/" for "..", absolute
// symbolic links and the links' own "..". `relative` "" opens the root.
// Answers a host fd or -1 with errno set.
int OpenInRoot(int root, const std::string& relative, int flags, mode_t mode = 0);

// The parent folder of the last component (O_PATH | O_DIRECTORY), kept by
// `path` and valid while it lives.
Result OpenParent(const ResolvedPath& path, int* parent);
// Opens entry `name` (one host component, not "." or "..") of `folder`
// inside `root`, where `relative` is its path from the root: directly below
// the folder when it is not a symbolic link, else through the root, which
// confines what the link leads to. Answers a host fd or -1 with errno set.
int OpenBelow(int root, int folder, const std::string& name, const std::string& relative, int flags,
              mode_t mode = 0);
// Opens the existing file or folder that `path` names (O_PATH unless
// `flags` say otherwise). Answers 2 or 3 when it does not exist.
Result OpenExisting(const ResolvedPath& path, int flags, HostFd* file);

// Drops the cached listing of the folder holding the last component.
void ForgetListingOfParent(const ResolvedPath& path);
// After this layer made, or removed, the last component of `path` (host
// name `hostName`, the path's own by default) in its folder: the kept
// listing of that folder follows (NoteFolderChange).
void NoteEntryAdded(const ResolvedPath& path, bool mayBeLink = false);
void NoteEntryRemoved(const ResolvedPath& path);
// After this layer moved the last component of `from` to `to`, where it is
// now spelt `newName`.
void NoteEntryMoved(const ResolvedPath& from, const ResolvedPath& to, const std::string& newName,
                    bool mayBeLink);

// What a lookup asks of an entry it finds.
constexpr unsigned ENTRY_STATX = STATX_BASIC_STATS | STATX_BTIME;
// `sx` in the form of a stat.
void StatFromStatx(const struct statx& sx, struct stat* st);

// True when `name` (code page) is a name a target file can have: no
// control character and none of \ / : * ? " < > |.
bool IsTargetName(const std::string& name, bool allowWildcards);

// Current directory of a drive as components (disk spelling).
std::vector<std::string> CurrentDirectoryOf(char drive);
void SetCurrentDirectoryOf(char drive, const std::vector<std::string>& components);

} // namespace qrx
