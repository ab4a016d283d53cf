#include "platform/kernel/TreeWalk.h"

#include "platform/kernel/Country.h"
#include "platform/kernel/FileInfo.h"
#include "platform/kernel/HostAttributes.h"
#include "platform/kernel/HostEntries.h"
#include "platform/kernel/HostErrors.h"
#include "platform/kernel/TargetPath.h"
#include "platform/kernel/TreeWalkSeam.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace qrx {

namespace {

// Folders read ahead and not yet taken by the walk, at most: each holds only
// the entries its passes return, so this bounds the walk's memory.
constexpr size_t READ_AHEAD = 128;
constexpr size_t ENTRY_BUFFER = 32768;

std::atomic<bool> typesUnknown{false};

// One entry a pass returns.
struct Kept {
    bool viaRoot;      // a link to a folder: opened through the root
    std::string key;   // the target name, or the host bytes when not convertible
    std::string host;  // UTF-8
    FileStatus status; // attributes only for folders
};

struct FolderRead {
    Result result = RC_OK;
    std::vector<Kept> folders;
    std::vector<Kept> files;
};

using SharedFd = std::shared_ptr<HostFd>;

// A folder the walk will read: its place, and once read, its entries and
// the records of its subfolders.
struct Pending;
using PendingPtr = std::shared_ptr<Pending>;

enum : int { WAITING, READING, DONE };

struct Pending {
    std::string path;         // target path, as the walk will ask for it
    std::string hostRelative; // from the root
    std::string hostName;     // in its parent
    bool viaRoot = false;
    std::vector<uint32_t> order; // its place in the walk: the index of each folder down to it
    SharedFd parent;             // open while its subfolders may still be opened
    SharedFd opened;             // a folder the walk opened itself (its top)
    // WAITING until a reader or the walk claims it; DONE once `read` and
    // `children` are filled, published with release order.
    std::atomic<int> state{WAITING};
    FolderRead read;
    std::vector<PendingPtr> children;
};

// Heap order for the readers: the folder the walk reaches first is on top,
// so what is read ahead is what the walk needs next, not a far subtree.
bool LaterInWalk(const PendingPtr& a, const PendingPtr& b) {
    return a->order > b->order;
}

bool IsAscii(const char* name) {
    for (const char* p = name; *p; ++p)
        if (static_cast<unsigned char>(*p) >= 0x80)
            return false;
    return true;
}

bool Wanted(uint16_t attributes, uint16_t mask) {
    constexpr uint16_t SELECTIVE = ATTR_HIDDEN | ATTR_SYSTEM | ATTR_DIRECTORY;
    return (attributes & SELECTIVE & ~mask) == 0;
}

bool Before(const Kept& a, const Kept& b) {
    int c = CompareNoCase(a.key.c_str(), b.key.c_str());
    if (c != 0)
        return c < 0;
    return a.host < b.host;
}

void FillEntry(const Kept& k, FindEntry* e) {
    *e = FindEntry{};
    e->creationDate = k.status.creationDate;
    e->creationTime = k.status.creationTime;
    e->lastAccessDate = k.status.lastAccessDate;
    e->lastAccessTime = k.status.lastAccessTime;
    e->lastWriteDate = k.status.lastWriteDate;
    e->lastWriteTime = k.status.lastWriteTime;
    e->size = k.status.size;
    e->allocation = k.status.allocation;
    e->attributes = k.status.attributes;
    size_t length = std::min<size_t>(k.key.size(), MAX_NAME_LENGTH);
    std::memcpy(e->name, k.key.data(), length);
    e->name[length] = '\0';
    e->nameLength = static_cast<uint8_t>(length);
}

} // namespace

struct TreeWalk {
    HostFd root; // the drive's root (O_PATH): confines links
    uint16_t folderMask = ATTR_DIRECTORY;
    bool filePass = false;
    std::string filePattern;
    uint16_t fileMask = 0;
    TreeWalkNameTest fileNameWanted = nullptr;
    const void* fileNameContext = nullptr;
    std::string prefix; // "C:" or the share: paths of another root are refused

    // The walk's own: the folders it may ask for next, by target path.
    std::unordered_map<std::string, PendingPtr> known;
    FolderRead current;
    size_t nextFolder = 0;
    size_t nextFile = 0;

    // Shared with the readers, under `lock`: the folders to read, the first
    // in the walk's order on top.
    std::mutex lock;
    std::condition_variable work; // a folder to read, or the end
    std::condition_variable room; // room to read ahead, or the end
    size_t workWanted = 0;        // readers asleep for want of a folder
    std::vector<PendingPtr> toRead;
    bool stopping = false;
    bool readAhead = false; // set before the readers start
    std::vector<std::thread> readers;
    std::atomic<size_t> untaken{0}; // read by a reader, not yet taken by the walk
    std::atomic<int> roomWanted{0}; // readers asleep for want of room

    // The walk waits here for a folder a reader is reading.
    std::mutex doneLock;
    std::condition_variable done;
    std::atomic<Pending*> awaited{nullptr};
};

namespace {

// What the entry at `host` of the open folder `dir` is, when its type
// field does not say: a link is opened through the root, so the status is
// of what it leads to there. False when it is gone or leads nowhere.
bool AskStatus(const TreeWalk& w, int dir, const Pending& p, const char* host, FileStatus* s,
               bool* viaRoot) {
    bool isLink = false;
    *viaRoot = false;
    if (StatusOfEntry(dir, host, s, &isLink) != RC_OK)
        return false;
    if (!isLink)
        return true;
    std::string relative = p.hostRelative.empty() ? host : p.hostRelative + "/" + host;
    HostFd target(OpenInRoot(w.root.Get(), relative, O_PATH | O_CLOEXEC));
    if (!target.Valid() || StatusOf(target.Get(), s) != RC_OK)
        return false;
    *viaRoot = true;
    return true;
}

// Sorts one entry of folder `dir` into the passes that keep it. `base` is
// the length of the folder's target path with its backslash.
void Consider(const TreeWalk& w, int dir, const Pending& p, size_t base, const HostDirent64& e,
              FolderRead* out) {
    const char* host = e.d_name;
    Kept k{false, {}, host, FileStatus{}};
    bool converted = true;
    if (IsAscii(host))
        k.key = host;
    else
        converted = Utf8ToCodePage(k.host, &k.key);
    // A name the target cannot hold is left out of both passes, as a search
    // leaves it out: the guest could not name it, and the names it can are
    // all still returned. It costs no host call.
    if (!converted || k.key.size() > MAX_NAME_LENGTH || base + k.key.size() + 1 > MAX_PATH_LENGTH ||
        !IsTargetName(k.key, false))
        return;
    bool matchesFiles = w.filePass && MatchesWildcard(w.filePattern.c_str(), k.key.c_str());

    unsigned char type = typesUnknown.load(std::memory_order_relaxed)
                             ? static_cast<unsigned char>(DT_UNKNOWN)
                             : e.d_type;
    if (type == DT_DIR) {
        if (!FolderEntryAttributes(dir, k.host, &k.status.attributes))
            return; // gone
        if (Wanted(k.status.attributes, w.folderMask))
            out->folders.push_back(std::move(k));
        return;
    }
    // The name test sees only names a file pass may return.
    if (matchesFiles && w.fileNameWanted)
        matchesFiles = w.fileNameWanted(k.key.c_str(), w.fileNameContext);
    bool known = type != DT_LNK && type != DT_UNKNOWN;
    // A file by its type that neither pass returns costs nothing: the
    // folder pass wants only folders.
    if (known && !matchesFiles)
        return;
    FileStatus s;
    if (known) {
        bool isLink = false;
        if (StatusOfEntry(dir, k.host, &s, &isLink) != RC_OK || isLink)
            return;
    } else if (!AskStatus(w, dir, p, host, &s, &k.viaRoot)) {
        return;
    }
    if (s.attributes & ATTR_DIRECTORY) {
        if (Wanted(s.attributes, w.folderMask)) {
            k.status = FileStatus{};
            k.status.attributes = s.attributes;
            out->folders.push_back(std::move(k));
        }
        return;
    }
    k.viaRoot = false;
    k.status = s;
    if (matchesFiles && Wanted(s.attributes, w.fileMask))
        out->files.push_back(std::move(k));
}

Result OpenPending(const TreeWalk& w, const Pending& p, SharedFd* fd) {
    if (p.opened) {
        *fd = p.opened;
        return RC_OK;
    }
    constexpr int FLAGS = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    int opened = p.viaRoot
                     ? OpenInRoot(w.root.Get(), p.hostRelative, FLAGS)
                     : OpenBelow(w.root.Get(), p.parent->Get(), p.hostName, p.hostRelative, FLAGS);
    if (opened < 0)
        return errno == ENOENT ? RC_PATH_NOT_FOUND : ResultFromErrno(errno, RC_PATH_NOT_FOUND);
    *fd = std::make_shared<HostFd>(opened);
    return RC_OK;
}

// Reads folder `p` into `p.read` and makes the records of its subfolders.
void ReadPending(const TreeWalk& w, Pending& p) {
    std::vector<PendingPtr>* children = &p.children;
    SharedFd fd;
    p.read = FolderRead{};
    p.read.result = OpenPending(w, p, &fd);
    // The parent is open for its other subfolders only.
    p.parent.reset();
    p.opened.reset();
    if (p.read.result != RC_OK)
        return;
    size_t base = p.path.size() + (!p.path.empty() && p.path.back() == '\\' ? 0 : 1);
    thread_local std::vector<char> buffer(ENTRY_BUFFER);
    int failed =
        ReadHostEntries(fd->Get(), buffer.data(), buffer.size(), [&](const HostDirent64& e) {
            Consider(w, fd->Get(), p, base, e, &p.read);
        });
    if (failed) {
        p.read.result = ResultFromErrno(failed, RC_PATH_NOT_FOUND);
        return;
    }
    std::sort(p.read.folders.begin(), p.read.folders.end(), Before);
    std::sort(p.read.files.begin(), p.read.files.end(), Before);

    std::string prefix = p.path;
    if (prefix.empty() || prefix.back() != '\\')
        prefix += '\\';
    for (const Kept& k : p.read.folders) {
        // Not make_shared: a stale reference on the readers' heap then
        // keeps only the control block, not the record.
        PendingPtr child(new Pending);
        child->order = p.order;
        child->order.push_back(static_cast<uint32_t>(children->size()));
        child->path = prefix + k.key;
        child->hostName = k.host;
        child->hostRelative = p.hostRelative.empty() ? k.host : p.hostRelative + "/" + k.host;
        child->viaRoot = k.viaRoot;
        child->parent = fd;
        children->push_back(std::move(child));
    }
}

// Under the walk's lock: gives the subfolders of `p` to the readers.
void OfferToReaders(TreeWalk& w, const Pending& p, bool byReader) {
    for (const PendingPtr& child : p.children) {
        w.toRead.push_back(child);
        std::push_heap(w.toRead.begin(), w.toRead.end(), LaterInWalk);
    }
    // As many sleeping readers as there are new folders, less the one a
    // reader offering them takes itself.
    size_t wake = p.children.size();
    if (byReader && wake > 0)
        --wake;
    for (size_t i = 0; i < wake && i < w.workWanted; ++i)
        w.work.notify_one();
}

void ReaderLoop(TreeWalk* w) {
    std::unique_lock<std::mutex> guard(w->lock);
    for (;;) {
        while (!w->stopping && (w->toRead.empty() || w->untaken.load() >= READ_AHEAD)) {
            if (w->toRead.empty()) {
                ++w->workWanted;
                w->work.wait(guard);
                --w->workWanted;
            } else {
                w->roomWanted.fetch_add(1);
                w->room.wait(guard);
                w->roomWanted.fetch_sub(1);
            }
        }
        if (w->stopping)
            return;
        std::pop_heap(w->toRead.begin(), w->toRead.end(), LaterInWalk);
        PendingPtr p = std::move(w->toRead.back());
        w->toRead.pop_back();
        int expected = WAITING;
        if (!p->state.compare_exchange_strong(expected, READING))
            continue; // the walk took it first
        guard.unlock();
        ReadPending(*w, *p);
        // The walk may take it at once; the other readers get its
        // subfolders once the lock is free.
        w->untaken.fetch_add(1);
        p->state.store(DONE);
        if (w->awaited.load() == p.get()) {
            std::lock_guard<std::mutex> waking(w->doneLock);
            w->done.notify_one();
        }
        guard.lock();
        OfferToReaders(*w, *p, true);
    }
}

// The walk's part: waits until a reader has read `p`, then frees its room.
void TakeFromReader(TreeWalk& w, Pending& p) {
    if (p.state.load() != DONE) {
        w.awaited.store(&p);
        std::unique_lock<std::mutex> guard(w.doneLock);
        w.done.wait(guard, [&] { return p.state.load() == DONE; });
        w.awaited.store(nullptr);
    }
    // Readers asleep for want of room wake when half of it is free again,
    // not at every folder taken.
    if (w.untaken.fetch_sub(1) - 1 <= READ_AHEAD / 2 && w.roomWanted.load() > 0) {
        std::lock_guard<std::mutex> guard(w.lock);
        w.room.notify_all();
    }
}

// A pattern that a search refuses (123, or 206 over 255 bytes) is refused
// for the whole walk, as the search refuses it.
Result CheckFilePattern(const char* pattern) {
    std::string name = pattern;
    std::string host;
    if (name.empty())
        return RC_OK; // as the search of "folder\": nothing in the folder
    if (!IsTargetName(name, true))
        return RC_INVALID_NAME;
    if (name.size() > MAX_NAME_LENGTH)
        return RC_FILENAME_TOO_LONG;
    return CodePageToUtf8(pattern, &host) ? RC_OK : RC_INVALID_NAME;
}

} // namespace

unsigned TreeWalkReaders() {
    unsigned processors = std::thread::hardware_concurrency();
    return std::clamp(processors, 2u, 8u);
}

void SetTreeWalkTypesUnknown(bool unknown) {
    typesUnknown.store(unknown);
}

Result StartTreeWalk(const char* root, const TreeWalkPasses& passes, TreeWalk** walk) {
    if (!root || !walk)
        return RC_INVALID_PARAMETER;
    if (passes.filePattern) {
        Result rc = CheckFilePattern(passes.filePattern);
        if (rc != RC_OK)
            return rc;
    }
    ResolvedPath path;
    Result rc = ResolveTargetPath(root, &path);
    if (rc != RC_OK)
        return rc;
    if (!path.Exists())
        return RC_PATH_NOT_FOUND;
    HostFd folder;
    rc = OpenExisting(path, O_RDONLY | O_DIRECTORY, &folder);
    if (rc != RC_OK)
        return rc == RC_FILE_NOT_FOUND ? RC_PATH_NOT_FOUND : rc;

    auto* w = new TreeWalk;
    w->root = std::move(path.root);
    w->folderMask = passes.folderMask;
    w->filePass = passes.filePattern != nullptr;
    if (w->filePass)
        w->filePattern = passes.filePattern;
    w->fileMask = passes.fileMask;
    w->fileNameWanted = passes.fileNameWanted;
    w->fileNameContext = passes.fileNameContext;
    w->prefix = path.prefix;
    PendingPtr start(new Pending);
    start->path = root;
    start->hostRelative = path.HostRelative();
    start->opened = std::make_shared<HostFd>(std::move(folder));
    w->known[start->path] = start;
    w->readAhead = passes.readers > 0;
    for (unsigned i = 0; i < passes.readers; ++i)
        w->readers.emplace_back(ReaderLoop, w);
    *walk = w;
    return RC_OK;
}

void EndTreeWalk(TreeWalk* walk) {
    if (!walk)
        return;
    {
        std::lock_guard<std::mutex> guard(walk->lock);
        walk->stopping = true;
    }
    walk->work.notify_all();
    walk->room.notify_all();
    for (std::thread& t : walk->readers)
        t.join();
    delete walk;
}

Result ReadTreeFolder(TreeWalk* walk, const char* path) {
    if (!walk || !path)
        return RC_INVALID_PARAMETER;
    TreeWalk& w = *walk;
    w.current = FolderRead{};
    w.nextFolder = w.nextFile = 0;

    PendingPtr p;
    auto it = w.known.find(path);
    if (it != w.known.end()) {
        p = std::move(it->second);
        w.known.erase(it);
    } else {
        // Not a folder this walk returned: found from the drive's root.
        ResolvedPath resolved;
        Result rc = ResolveTargetPath(path, &resolved);
        if (rc != RC_OK)
            return rc;
        if (!resolved.Exists() || resolved.prefix != w.prefix)
            return RC_PATH_NOT_FOUND;
        HostFd folder;
        rc = OpenExisting(resolved, O_RDONLY | O_DIRECTORY, &folder);
        if (rc != RC_OK)
            return rc == RC_FILE_NOT_FOUND ? RC_PATH_NOT_FOUND : rc;
        p.reset(new Pending);
        p->path = path;
        p->hostRelative = resolved.HostRelative();
        p->opened = std::make_shared<HostFd>(std::move(folder));
    }

    int expected = WAITING;
    if (p->state.compare_exchange_strong(expected, READING)) {
        ReadPending(w, *p);
        if (w.readAhead) {
            std::lock_guard<std::mutex> guard(w.lock);
            OfferToReaders(w, *p, false);
        }
    } else {
        TakeFromReader(w, *p);
    }
    // Copies: a reader may still be offering them to the others.
    for (const PendingPtr& child : p->children)
        w.known[child->path] = child;
    w.current = std::move(p->read);
    return w.current.result;
}

Result NextTreeFolder(TreeWalk* walk, FindEntry* entry) {
    if (!walk || !entry)
        return RC_INVALID_PARAMETER;
    if (walk->nextFolder >= walk->current.folders.size())
        return RC_NO_MORE_FILES;
    const Kept& k = walk->current.folders[walk->nextFolder++];
    FillEntry(k, entry);
    return RC_OK;
}

Result NextTreeFile(TreeWalk* walk, FindEntry* entry) {
    if (!walk || !entry)
        return RC_INVALID_PARAMETER;
    if (walk->nextFile >= walk->current.files.size())
        return RC_NO_MORE_FILES;
    const Kept& k = walk->current.files[walk->nextFile++];
    FillEntry(k, entry);
    return RC_OK;
}

} // namespace qrx
