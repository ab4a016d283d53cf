#include "platform/kernel/FolderListing.h"
#include "platform/kernel/HostEntries.h"

#include "platform/kernel/Country.h"
#include "platform/kernel/Find.h"
#include "platform/kernel/HostErrors.h"
#include "platform/kernel/TargetPath.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace qrx {

namespace {

constexpr size_t MAX_LISTINGS = 512;
// And at most this many names in all (some 200 bytes each): a run through
// a thousand folders of 500 files keeps only the ones it is working in.
constexpr size_t MAX_LISTED_NAMES = 32768;
// A folder changed this recently may change again within the same tick of
// the file system's clock; its listing is not kept.
constexpr int64_t SETTLE_NANOSECONDS = 100'000'000;

struct FolderKey {
    dev_t dev;
    ino_t ino;
    // Inode numbers are unique only within one device, so the device is compared first.
    bool operator<(const FolderKey& o) const { return dev != o.dev ? dev < o.dev : ino < o.ino; }
};

// A host tool may set a folder's modification time back after changing it
// (copying with times kept, unpacking an archive); the change time is set by
// the host alone, so the two together tell whether a listing still holds.
//
// The host's clock for these times ticks coarsely: a change by another
// program in the same tick as the reading (or as a change of our own)
// leaves them as they were. So a listing read from a folder that changed
// within the settle time is kept but not trusted; once the layer's own
// change has brought it up to date it is trusted while the times are
// exactly those recorded after that change, and it is read once more when
// the folder has settled, which bounds what such a same-tick change could
// hide to the settle time.
struct Kept {
    timespec modified;
    timespec changed;
    std::shared_ptr<FolderListing> listing;
    bool trusted;   // read from a settled folder, or brought up to date by our change
    bool readAgain; // recorded within the settle time: read again once settled
};

struct ListingCache {
    std::mutex lock;
    std::map<FolderKey, Kept> kept;
    size_t names = 0; // in all kept listings

    void Erase(std::map<FolderKey, Kept>::iterator it) {
        names -= it->second.listing->names.size();
        kept.erase(it);
    }
    void Clear() {
        kept.clear();
        names = 0;
    }
};

ListingCache& Cache() {
    static ListingCache cache;
    return cache;
}

int64_t Nanoseconds(const timespec& t) {
    return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

bool Same(const timespec& a, const timespec& b) {
    return Nanoseconds(a) == Nanoseconds(b);
}

bool Settled(const struct stat& st) {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    int64_t lastChange = std::max(Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim));
    return Nanoseconds(now) - lastChange >= SETTLE_NANOSECONDS;
}

ListedName MakeListedName(const std::string& hostName, bool mayBeLink) {
    ListedName n;
    n.hostName = hostName;
    bool converted = Utf8ToCodePage(n.hostName, &n.targetName);
    if (!converted)
        n.targetName.clear();
    n.representable =
        converted && IsTargetName(n.targetName, false) && n.targetName.size() <= MAX_NAME_LENGTH;
    n.mayBeLink = mayBeLink;
    return n;
}

// The folder's entries, read straight from the host.
bool ReadEntries(int dir, std::vector<ListedName>* names) {
    int readable = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (readable < 0)
        return false;
    alignas(8) static thread_local char buffer[32768];
    int failed = ReadHostEntries(readable, buffer, sizeof buffer, [&](const HostDirent64& e) {
        names->push_back(MakeListedName(e.d_name, e.d_type == DT_LNK || e.d_type == DT_UNKNOWN));
    });
    close(readable);
    errno = failed;
    return failed == 0;
}

std::shared_ptr<FolderListing> BuildListing(int dir) {
    std::vector<ListedName> names;
    if (!ReadEntries(dir, &names))
        return nullptr;
    auto listing = std::make_shared<FolderListing>();
    listing->byHost.reserve(names.size());
    for (ListedName& n : names)
        listing->Add(std::move(n));
    return listing;
}

} // namespace

bool ListedOrder::operator()(const ListedName& a, const ListedName& b) const {
    int c = CompareNoCase(a.SortKey().c_str(), b.SortKey().c_str());
    if (c != 0)
        return c < 0;
    return a.hostName < b.hostName;
}

bool ListedOrder::operator()(const ListedName& a, const FoldedName& b) const {
    return CompareNoCase(a.SortKey().c_str(), b.text.c_str()) < 0;
}

bool ListedOrder::operator()(const FoldedName& a, const ListedName& b) const {
    return CompareNoCase(a.text.c_str(), b.SortKey().c_str()) < 0;
}

FolderListing::FolderListing(const FolderListing& other) : names(other.names) {
    byHost.reserve(names.size());
    for (const ListedName& n : names)
        byHost.emplace(n.hostName, &n);
}

const ListedName* FolderListing::WithHostName(const std::string& hostName) const {
    auto it = byHost.find(hostName);
    return it == byHost.end() ? nullptr : it->second;
}

const ListedName* FolderListing::FirstFoldedMatch(const std::string& targetName) const {
    // Entries equal to `targetName` when folded stand together, in listing
    // order; the first representable one among them is the match.
    FoldedName folded{targetName};
    for (auto it = names.lower_bound(folded); it != names.end() && !ListedOrder()(folded, *it);
         ++it)
        if (it->representable)
            return &*it;
    return nullptr;
}

void FolderListing::Add(ListedName name) {
    if (byHost.count(name.hostName))
        return;
    auto placed = names.insert(std::move(name)).first;
    byHost.emplace(placed->hostName, &*placed);
}

void FolderListing::Remove(const std::string& hostName) {
    auto it = byHost.find(hostName);
    if (it == byHost.end())
        return;
    auto entry = names.find(*it->second);
    byHost.erase(it);
    if (entry != names.end())
        names.erase(entry);
}

bool CurrentListing(const struct stat& st, Listing* listing) {
    ListingCache& c = Cache();
    std::lock_guard<std::mutex> guard(c.lock);
    auto it = c.kept.find(FolderKey{st.st_dev, st.st_ino});
    if (it == c.kept.end() || !Same(it->second.modified, st.st_mtim) ||
        !Same(it->second.changed, st.st_ctim) || !it->second.trusted)
        return false;
    if (it->second.readAgain && Settled(st))
        return false;
    *listing = it->second.listing;
    return true;
}

Result ListFolder(int dir, Listing* listing, const struct stat* known) {
    struct stat st;
    if (known)
        st = *known;
    else if (fstat(dir, &st) != 0)
        return ResultFromErrno(errno, RC_PATH_NOT_FOUND);
    if (CurrentListing(st, listing))
        return RC_OK;
    std::shared_ptr<FolderListing> built = BuildListing(dir);
    if (!built)
        return ResultFromErrno(errno, RC_PATH_NOT_FOUND);
    *listing = built;
    bool settled = Settled(st);
    ListingCache& c = Cache();
    std::lock_guard<std::mutex> guard(c.lock);
    auto old = c.kept.find(FolderKey{st.st_dev, st.st_ino});
    if (old != c.kept.end())
        c.Erase(old);
    if (c.kept.size() >= MAX_LISTINGS || c.names + built->names.size() > MAX_LISTED_NAMES)
        c.Clear();
    c.kept[FolderKey{st.st_dev, st.st_ino}] =
        Kept{st.st_mtim, st.st_ctim, built, settled, !settled};
    c.names += built->names.size();
    return RC_OK;
}

void NoteFolderChange(int dir, const struct stat* before, const std::string& removed,
                      const std::string& added, bool addedMayBeLink, struct stat* afterOut) {
    struct stat own;
    struct stat& after = afterOut ? *afterOut : own;
    if (fstat(dir, &after) != 0) {
        after.st_ino = 0;
        ForgetListing(dir);
        return;
    }
    ListingCache& c = Cache();
    std::lock_guard<std::mutex> guard(c.lock);
    auto it = c.kept.find(FolderKey{after.st_dev, after.st_ino});
    if (it == c.kept.end())
        return;
    Kept& k = it->second;
    // Another program changed the folder before us: what we kept misses it.
    if (!before || before->st_dev != after.st_dev || before->st_ino != after.st_ino ||
        !Same(k.modified, before->st_mtim) || !Same(k.changed, before->st_ctim)) {
        c.Erase(it);
        return;
    }
    // A search may still be reading the listing handed out: it gets a copy.
    if (k.listing.use_count() > 1)
        k.listing = std::make_shared<FolderListing>(*k.listing);
    c.names -= k.listing->names.size();
    if (!removed.empty())
        k.listing->Remove(removed);
    if (!added.empty())
        k.listing->Add(MakeListedName(added, addedMayBeLink));
    c.names += k.listing->names.size();
    k.modified = after.st_mtim;
    k.changed = after.st_ctim;
    k.trusted = true;
    k.readAgain = true;
}

void ForgetListing(int dir) {
    struct stat st;
    if (fstat(dir, &st) != 0)
        return;
    ListingCache& c = Cache();
    std::lock_guard<std::mutex> guard(c.lock);
    auto it = c.kept.find(FolderKey{st.st_dev, st.st_ino});
    if (it != c.kept.end())
        c.Erase(it);
}

void ForgetAllListings() {
    ListingCache& c = Cache();
    std::lock_guard<std::mutex> guard(c.lock);
    c.Clear();
}

} // namespace qrx
