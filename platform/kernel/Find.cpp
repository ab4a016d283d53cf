#include "platform/kernel/Find.h"

#include "platform/kernel/Country.h"
#include "platform/kernel/FileInfo.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/HostAttributes.h"
#include "platform/kernel/TargetPath.h"

#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace qrx {

namespace {

struct Search {
    std::vector<FindEntry> found;
    size_t next = 0;
};

struct SearchTable {
    std::mutex lock;
    std::map<FindHandle, Search> searches;
    FindHandle last = 0;
};

SearchTable& Searches() {
    static SearchTable table;
    return table;
}

// Length of the character at `p`: 2 for a double-byte character.
size_t CharLength(const char* p) {
    return IsDbcsLeadByte(static_cast<uint8_t>(*p)) && p[1] ? 2 : 1;
}

bool SameChar(const char* a, const char* b, size_t length) {
    if (length == 2)
        return a[0] == b[0] && a[1] == b[1];
    return UpperCaseByte(static_cast<uint8_t>(*a)) == UpperCaseByte(static_cast<uint8_t>(*b));
}

bool OnlyWildcards(const char* p) {
    for (; *p; ++p)
        if (*p != '*' && *p != '?')
            return false;
    return true;
}

// One match of a name against a pattern. Each "*" tries every place in the
// rest of the name; the outcome from a place is kept, so that a pattern with
// many stars against a long host name takes polynomial time, not exponential.
class Matcher {
  public:
    Matcher(const char* pattern, const char* name)
        : pattern_(pattern), name_(name), nameLength_(std::strlen(name)) {}

    // The table of outcomes is made only once a star needs it: most
    // patterns name one file and take no memory.
    bool Matches() { return Walk(pattern_, name_, false); }

  private:
    static constexpr int8_t UNKNOWN = -1;

    // `starAteDot`: a "*" before this point swallowed a full stop of the
    // name, so the name has an extension and a "." of the pattern cannot
    // stand for the end of a name without one ("*." matches only names
    // without one).
    bool From(const char* p, const char* n, bool starAteDot) {
        if (known_.empty())
            known_.assign((std::strlen(pattern_) + 1) * (nameLength_ + 1) * 2, UNKNOWN);
        int8_t& known = known_[((p - pattern_) * (nameLength_ + 1) + (n - name_)) * 2 + starAteDot];
        if (known == UNKNOWN)
            known = Walk(p, n, starAteDot) ? 1 : 0;
        return known == 1;
    }

    bool Walk(const char* p, const char* n, bool starAteDot) {
        while (*p) {
            if (*p == '*') {
                while (*p == '*')
                    ++p;
                if (!*p)
                    return true;
                bool ateDot = starAteDot;
                for (const char* at = n;; at += CharLength(at)) {
                    if (From(p, at, ateDot))
                        return true;
                    if (!*at)
                        return false;
                    if (*at == '.')
                        ateDot = true;
                }
            }
            if (*p == '?') {
                // One character, or none at the end of a name part.
                ++p;
                if (*n && *n != '.')
                    n += CharLength(n);
                continue;
            }
            if (*p == '.') {
                if (*n == '.') {
                    ++p, ++n;
                    continue;
                }
                // "A.*" matches "A": the full stop and what follows it stand for no extension.
                return !*n && !starAteDot && OnlyWildcards(p + 1);
            }
            size_t length = CharLength(p);
            if (!*n || CharLength(n) != length || !SameChar(p, n, length))
                return false;
            p += length;
            n += length;
        }
        return !*n;
    }

    const char* pattern_;
    const char* name_;
    size_t nameLength_;
    std::vector<int8_t> known_;
};

void FillEntry(const FileStatus& s, const std::string& name, FindEntry* e) {
    *e = FindEntry{};
    e->creationDate = s.creationDate;
    e->creationTime = s.creationTime;
    e->lastAccessDate = s.lastAccessDate;
    e->lastAccessTime = s.lastAccessTime;
    e->lastWriteDate = s.lastWriteDate;
    e->lastWriteTime = s.lastWriteTime;
    e->size = s.size;
    e->allocation = s.allocation;
    e->attributes = s.attributes;
    size_t length = std::min<size_t>(name.size(), MAX_NAME_LENGTH);
    std::memcpy(e->name, name.data(), length);
    e->name[length] = '\0';
    e->nameLength = static_cast<uint8_t>(length);
}

bool Wanted(uint16_t attributes, uint16_t mask) {
    constexpr uint16_t SELECTIVE = ATTR_HIDDEN | ATTR_SYSTEM | ATTR_DIRECTORY;
    return (attributes & SELECTIVE & ~mask) == 0;
}

// Adds one entry named `hostRelative` inside the root, if it matches.
void Consider(int root, const std::string& hostRelative, const std::string& name, uint16_t mask,
              std::vector<FindEntry>* found) {
    HostFd fd(OpenInRoot(root, hostRelative, O_PATH | O_CLOEXEC));
    if (!fd.Valid())
        return; // gone, or a link that leads nowhere
    FileStatus s;
    if (StatusOf(fd.Get(), &s) != RC_OK || !Wanted(s.attributes, mask))
        return;
    found->emplace_back();
    FillEntry(s, name, &found->back());
}

// Adds the open file or folder `fd` as `name`, if it matches.
void ConsiderOpen(int fd, const std::string& name, uint16_t mask, std::vector<FindEntry>* found) {
    FileStatus s;
    if (StatusOf(fd, &s) != RC_OK || !Wanted(s.attributes, mask))
        return;
    found->emplace_back();
    FillEntry(s, name, &found->back());
}

// Adds listed entry `n` of folder `parent` as `name`, if it matches. Its
// status comes without opening it; a link is opened through the root, so
// the entry describes what it leads to there.
void ConsiderListed(int root, int parent, const std::string& prefix, const ListedName& n,
                    const std::string& name, uint16_t mask, std::vector<FindEntry>* found) {
    bool isLink = n.mayBeLink;
    FileStatus s;
    if (!isLink && StatusOfEntry(parent, n.hostName, &s, &isLink) != RC_OK)
        return; // gone
    if (isLink) {
        Consider(root, prefix + n.hostName, name, mask, found);
        return;
    }
    if (!Wanted(s.attributes, mask))
        return;
    found->emplace_back();
    FillEntry(s, name, &found->back());
}

Result Collect(const ResolvedPath& path, const std::string& pattern, uint16_t mask,
               std::vector<FindEntry>* found) {
    int parent;
    if (OpenParent(path, &parent) != RC_OK)
        return RC_PATH_NOT_FOUND;
    int root = path.root.Get();
    size_t depth = path.targetNames.size() - 1;
    std::string folder = path.HostRelative(depth);
    std::string prefix = folder.empty() ? "" : folder + "/";
    if (depth > 0 && (mask & ATTR_DIRECTORY)) {
        // "." is the folder the lookup left open; ".." is opened.
        if (MatchesWildcard(pattern.c_str(), "."))
            ConsiderOpen(parent, ".", mask, found);
        if (MatchesWildcard(pattern.c_str(), ".."))
            Consider(root, path.HostRelative(depth - 1), "..", mask, found);
    }
    Listing listing;
    Result rc = ListFolder(parent, &listing);
    if (rc != RC_OK)
        return rc;
    size_t folderLength = path.TargetFull(depth).size();
    if (depth > 0)
        ++folderLength; // the backslash before the name
    for (const ListedName& n : listing->names) {
        // A host name the target cannot spell, or too long for a path here,
        // is left out: the guest could not name it, and it must not end the
        // search before the names it can.
        bool fits = n.representable && folderLength + n.targetName.size() + 1 <= MAX_PATH_LENGTH;
        if (!fits || !MatchesWildcard(pattern.c_str(), n.targetName.c_str()))
            continue;
        ConsiderListed(root, parent, prefix, n, n.targetName, mask, found);
    }
    return RC_OK;
}

Result Deliver(Search& search, FindEntry* entry) {
    if (search.next >= search.found.size())
        return RC_NO_MORE_FILES;
    *entry = search.found[search.next++];
    return RC_OK;
}

} // namespace

bool MatchesWildcard(const char* pattern, const char* name) {
    if (!pattern || !name)
        return false;
    return Matcher(pattern, name).Matches();
}

Result FindFirst(const char* pattern, FindHandle* handle, uint16_t attributeMask,
                 FindEntry* entry) {
    if (!pattern || !handle || !entry)
        return RC_INVALID_PARAMETER;
    ResolvedPath path;
    Result rc = ResolveTargetPath(pattern, &path, LastName::Wildcards);
    if (rc != RC_OK)
        return rc;
    if (path.IsRoot())
        return RC_NO_MORE_FILES;
    if (!path.ParentExists())
        return RC_PATH_NOT_FOUND;
    Search search;
    rc = Collect(path, path.targetNames.back(), attributeMask, &search.found);
    if (rc != RC_OK)
        return rc;
    if (search.found.empty())
        return RC_NO_MORE_FILES;
    SearchTable& t = Searches();
    std::lock_guard<std::mutex> guard(t.lock);
    FindHandle id = *handle;
    if (id == FIND_NEW || !t.searches.count(id)) {
        do
            id = ++t.last;
        while (id == FIND_NEW || t.searches.count(id));
    }
    Search& kept = t.searches[id] = std::move(search);
    *handle = id;
    return Deliver(kept, entry);
}

Result FindNext(FindHandle handle, FindEntry* entry) {
    if (!entry)
        return RC_INVALID_PARAMETER;
    SearchTable& t = Searches();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.searches.find(handle);
    if (it == t.searches.end())
        return RC_INVALID_HANDLE;
    return Deliver(it->second, entry);
}

Result FindClose(FindHandle handle) {
    SearchTable& t = Searches();
    std::lock_guard<std::mutex> guard(t.lock);
    return t.searches.erase(handle) ? RC_OK : RC_INVALID_HANDLE;
}

} // namespace qrx
