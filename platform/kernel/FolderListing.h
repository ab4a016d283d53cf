#pragma once
// Inside the kernel layer only: the cached listing of a host folder, in the
// order searches hand entries out and lookups pick the first folded match.
//
// A listing is kept per folder (device and inode) and checked against the
// folder's modification and change times at every use, so a kept listing
// always says what the folder holds now. A change this layer makes itself
// updates the kept listing in place and records the folder's times after
// it, so a folder the layer keeps changing is not read again for each
// lookup (NoteFolderChange).

#include "platform/kernel/Result.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unordered_map>

namespace qrx {

// One host entry of a folder listing, in case-insensitive target order.
struct ListedName {
    std::string hostName;   // UTF-8
    std::string targetName; // code page; empty when not convertible
    bool representable;     // a target name can hold it
    bool mayBeLink;         // the host said link, or did not say what it is

    // What the order compares: the target name, or the host bytes without one.
    const std::string& SortKey() const { return targetName.empty() ? hostName : targetName; }
};

// A target name as the listing's order folds it, for lookups.
struct FoldedName {
    const std::string& text;
};

// The listing's order: folded names first, the host bytes among equals.
// Lookups by a FoldedName land on the first of the entries it equals.
struct ListedOrder {
    using is_transparent = void;
    bool operator()(const ListedName& a, const ListedName& b) const;
    bool operator()(const ListedName& a, const FoldedName& b) const;
    bool operator()(const FoldedName& a, const ListedName& b) const;
};

// Ordered sets, so that a change of one name costs a few steps whatever
// the folder holds.
struct FolderListing {
    std::set<ListedName, ListedOrder> names;                   // "." and ".." left out
    std::unordered_map<std::string, const ListedName*> byHost; // into `names`

    FolderListing() = default;
    FolderListing(const FolderListing& other);
    FolderListing& operator=(const FolderListing&) = delete;

    // The entry spelt exactly `hostName` on the host, or null.
    const ListedName* WithHostName(const std::string& hostName) const;
    // The first representable entry equal to `targetName` with both upper-cased.
    const ListedName* FirstFoldedMatch(const std::string& targetName) const;
    void Add(ListedName name);
    void Remove(const std::string& hostName);
};

using Listing = std::shared_ptr<const FolderListing>;

// The listing of folder `dir` (an fd inside a root); `st`, when given, is
// the folder's status taken just now.
Result ListFolder(int dir, Listing* listing, const struct stat* st = nullptr);
// The kept listing of `dir` when it is still current; `st` its status.
bool CurrentListing(const struct stat& st, Listing* listing);
// Drops the cached listing of `dir` (an fd) after a change through this layer.
void ForgetListing(int dir);
// After this layer removed entry `removed` and then added entry `added` in
// folder `dir` (either may be empty; host names): brings the kept listing
// up to date and records the folder's times now. `before` is the folder's
// status taken before the change (by the lookup); a kept listing that was
// not current then, or a null `before`, is dropped instead. `after`, when
// given, receives the folder's status after the change (st_ino 0 when it
// could not be taken), the `before` of a next change.
void NoteFolderChange(int dir, const struct stat* before, const std::string& removed,
                      const std::string& added, bool addedMayBeLink = false,
                      struct stat* after = nullptr);
void ForgetAllListings();

} // namespace qrx
