#include "platform/kernel/HostAttributes.h"

#include "platform/kernel/AttributeRecord.h"
#include "platform/kernel/HostErrors.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace qrx {

const char* const DOS_ATTRIBUTE_NAME = "user.DOSATTRIB";
const char* const PRIVATE_PREFIX = "user.QRX.";
const char* const CREATED_NAME = "user.QRX.CREATED";
const char* const ACCESSED_NAME = "user.QRX.ACCESSED";
const char* const FLAG_PREFIX = "user.QRX.FLAG.";

namespace {

// Bits that live only in the stored record, and all that it records: a
// file's read-only lives in its write bits as well, so that host tools
// honour it, and in the record, so that the file server's clients see it.
constexpr uint16_t KEPT_IN_XATTR = ATTR_HIDDEN | ATTR_SYSTEM | ATTR_ARCHIVE;
constexpr uint16_t RECORDED = KEPT_IN_XATTR | ATTR_READONLY;
constexpr mode_t WRITE_BITS = S_IWUSR | S_IWGRP | S_IWOTH;

std::string ProcPath(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// The process umask, read without changing it.
mode_t CurrentUmask() {
    FILE* status = fopen("/proc/self/status", "re");
    mode_t mask = 022;
    if (!status)
        return mask;
    char line[256];
    while (fgets(line, sizeof line, status)) {
        if (std::strncmp(line, "Umask:", 6) == 0) {
            mask = static_cast<mode_t>(std::strtoul(line + 6, nullptr, 8));
            break;
        }
    }
    fclose(status);
    return mask;
}

// Most values and lists are short: one call into a buffer here answers
// them, and only a longer one asks the host for its size first.
constexpr size_t FIRST_TRY = 512;

// The attribute calls that take a folder and a name (Linux 6.13 on). The
// C library of this host may not name them yet.
#ifndef SYS_getxattrat
#define SYS_getxattrat 464
#endif
#ifndef SYS_listxattrat
#define SYS_listxattrat 465
#endif

struct XattrArgs {
    uint64_t value;
    uint32_t size;
    uint32_t flags;
};

// Whether the host kernel has them: asked once, by the first call.
std::atomic<int> xattrAtState{0}; // 0 unknown, 1 present, -1 missing

bool XattrAtAvailable() {
    return xattrAtState.load(std::memory_order_relaxed) >= 0;
}

// A call of the new kind that the kernel does not know marks them missing.
ssize_t NoteXattrAt(long got) {
    if (got < 0 && errno == ENOSYS)
        xattrAtState.store(-1, std::memory_order_relaxed);
    else if (xattrAtState.load(std::memory_order_relaxed) == 0)
        xattrAtState.store(1, std::memory_order_relaxed);
    return static_cast<ssize_t>(got);
}

// Where attributes are read: entry `name` of folder `dir` (a link is not
// followed), or, with no name, the file `dir` itself, whatever kind of
// descriptor it is. Only where neither the descriptor nor the folder calls
// serve does it fall back to the /proc path of the descriptor.
struct Source {
    int dir;
    const char* name; // null: `dir` itself

    std::string ProcName() const { return name ? ProcPath(dir) + "/" + name : ProcPath(dir); }

    ssize_t Get(const char* attribute, void* buffer, size_t size) const {
        if (!name) {
            ssize_t got = fgetxattr(dir, attribute, buffer, size);
            if (got >= 0 || errno != EBADF) // EBADF: an O_PATH descriptor
                return got;
            return getxattr(ProcName().c_str(), attribute, buffer, size);
        }
        if (XattrAtAvailable()) {
            XattrArgs args{reinterpret_cast<uintptr_t>(buffer), static_cast<uint32_t>(size), 0};
            ssize_t got = NoteXattrAt(syscall(SYS_getxattrat, dir, name, AT_SYMLINK_NOFOLLOW,
                                              attribute, &args, sizeof args));
            if (got >= 0 || errno != ENOSYS)
                return got;
        }
        return lgetxattr(ProcName().c_str(), attribute, buffer, size);
    }

    ssize_t List(char* buffer, size_t size) const {
        if (!name) {
            ssize_t got = flistxattr(dir, buffer, size);
            if (got >= 0 || errno != EBADF)
                return got;
            return listxattr(ProcName().c_str(), buffer, size);
        }
        if (XattrAtAvailable()) {
            ssize_t got =
                NoteXattrAt(syscall(SYS_listxattrat, dir, name, AT_SYMLINK_NOFOLLOW, buffer, size));
            if (got >= 0 || errno != ENOSYS)
                return got;
        }
        return llistxattr(ProcName().c_str(), buffer, size);
    }
};

bool GetAttributeFrom(const Source& source, const std::string& name, std::string* value) {
    char first[FIRST_TRY];
    ssize_t got = source.Get(name.c_str(), first, sizeof first);
    if (got >= 0) {
        value->assign(first, static_cast<size_t>(got));
        return true;
    }
    while (errno == ERANGE) { // longer than the first try, or grew meanwhile: ask again
        ssize_t size = source.Get(name.c_str(), nullptr, 0);
        if (size < 0)
            return false;
        value->resize(static_cast<size_t>(size));
        got = source.Get(name.c_str(), value->data(), value->size());
        if (got >= 0) {
            value->resize(static_cast<size_t>(got));
            return true;
        }
    }
    return false;
}

bool ListAttributesFrom(const Source& source, std::string* names) {
    char first[FIRST_TRY];
    ssize_t got = source.List(first, sizeof first);
    if (got >= 0) {
        names->assign(first, static_cast<size_t>(got));
        return true;
    }
    while (errno == ERANGE) {
        ssize_t size = source.List(nullptr, 0);
        if (size < 0)
            return false;
        names->resize(static_cast<size_t>(size));
        got = source.List(names->data(), names->size());
        if (got >= 0) {
            names->resize(static_cast<size_t>(got));
            return true;
        }
    }
    return false;
}

bool Listed(const std::string& names, const char* name) {
    for (size_t at = 0; at < names.size(); at += std::strlen(names.c_str() + at) + 1)
        if (std::strcmp(names.c_str() + at, name) == 0)
            return true;
    return false;
}

// What a file's record says of its attributes. A readable record that
// holds them decides read-only, whatever the write bits: a file server's
// client that clears read-only changes the record alone and leaves the
// mode. Without one (or with one this layer cannot read) the write bits
// decide, as host tools see them.
struct Stored {
    bool decides = false;
    uint16_t bits = 0;
    bool hasCreation = false;
    uint64_t creation = 0; // 100 ns units since 1601 UTC
};

Stored StoredIn(const std::string& value) {
    AttributeRecord record = ReadAttributeRecord(value);
    Stored stored;
    stored.decides = record.form != RecordForm::Unreadable && record.hasAttributes;
    stored.bits = record.hasAttributes ? static_cast<uint16_t>(record.attributes & 0xFFFF) : 0;
    stored.hasCreation = record.hasCreation;
    stored.creation = record.creation;
    return stored;
}

uint16_t AttributesFrom(const Stored& stored, mode_t mode) {
    uint16_t attributes = stored.bits & RECORDED;
    if (S_ISDIR(mode))
        return attributes | ATTR_DIRECTORY;
    if (stored.decides)
        return attributes;
    if ((mode & WRITE_BITS) == 0)
        attributes |= ATTR_READONLY;
    return attributes;
}

// Seconds between 1601-01-01 and 1970-01-01, and the record's units in one.
constexpr int64_t SECONDS_1601_TO_1970 = 11644473600;
constexpr uint64_t UNITS_PER_SECOND = 10000000;

std::time_t HostTimeOf(uint64_t recordTime) {
    return static_cast<std::time_t>(static_cast<int64_t>(recordTime / UNITS_PER_SECOND) -
                                    SECONDS_1601_TO_1970);
}

uint64_t RecordTimeOf(std::time_t hostTime) {
    int64_t seconds = static_cast<int64_t>(hostTime) + SECONDS_1601_TO_1970;
    return seconds < 0 ? 0 : static_cast<uint64_t>(seconds) * UNITS_PER_SECOND;
}

// The stored record of `fd` as the host has it.
struct HostRecord {
    bool kept = true;   // false: the host keeps no extended attributes
    bool found = false; // false: the file has none
    std::string value;
    AttributeRecord record;
};

Result ReadHostRecord(int fd, HostRecord* r) {
    if (GetHostAttribute(fd, DOS_ATTRIBUTE_NAME, &r->value)) {
        r->found = true;
        r->record = ReadAttributeRecord(r->value);
        return RC_OK;
    }
    if (errno == ENOTSUP)
        r->kept = false;
    else if (errno != ENODATA)
        return ResultFromErrno(errno); // what is there is unknown: nothing may replace it
    return RC_OK;
}

Result CheckRecordKept(const HostRecord& r, const struct stat& st, uint16_t attributes) {
    // Archive only marks a file for the next backup: a host that cannot keep
    // it drops it. Hidden and system (and a folder's read-only) change what
    // programs see and do, so they are refused there.
    uint16_t needed =
        attributes & (S_ISDIR(st.st_mode) ? (ATTR_HIDDEN | ATTR_SYSTEM | ATTR_READONLY)
                                          : (ATTR_HIDDEN | ATTR_SYSTEM));
    if (!r.kept)
        return needed ? RC_EAS_NOT_SUPPORTED : RC_OK;
    // A record this layer cannot read may hold what another program needs:
    // it is neither replaced nor removed, and the change is refused.
    if (r.found && r.record.form == RecordForm::Unreadable)
        return RC_EA_FILE_CORRUPT;
    return RC_OK;
}

// The record that stores `attributes` in place of `r`'s, keeping the bits
// the target does not know; `remove` when none is left to store in a text.
std::string NewRecord(const HostRecord& r, uint16_t attributes, bool* remove) {
    uint32_t others =
        r.found && r.record.hasAttributes ? r.record.attributes & ~uint32_t{RECORDED} : 0;
    uint32_t bits = others | (attributes & RECORDED);
    *remove = bits == 0 && (!r.found || r.record.form == RecordForm::Text);
    if (!r.found)
        return AttributeText(bits);
    return RewriteAttributeRecord(r.value, r.record, bits);
}

bool UnpackStamp(const std::string& value, uint16_t* date, uint16_t* time) {
    if (value.size() != 4)
        return false;
    auto byte = [&](size_t i) { return static_cast<uint16_t>(static_cast<uint8_t>(value[i])); };
    *date = static_cast<uint16_t>(byte(0) | byte(1) << 8);
    *time = static_cast<uint16_t>(byte(2) | byte(3) << 8);
    return true;
}

// The status of the file `source` names with host status `sx`. One
// listing of its attributes says which of the private ones to read; a host
// that cannot list them is asked for each.
void FillStatus(const struct statx& sx, const Source& source, FileStatus* status) {
    std::string names, value;
    bool listed = ListAttributesFrom(source, &names);
    auto read = [&](const char* name) {
        return (!listed || Listed(names, name)) && GetAttributeFrom(source, name, &value);
    };
    *status = FileStatus{};
    Stored stored = read(DOS_ATTRIBUTE_NAME) ? StoredIn(value) : Stored{};
    status->attributes = AttributesFrom(stored, sx.stx_mode);
    PackFatDateTime(sx.stx_mtime.tv_sec, &status->lastWriteDate, &status->lastWriteTime);
    if (!read(ACCESSED_NAME) ||
        !UnpackStamp(value, &status->lastAccessDate, &status->lastAccessTime))
        PackFatDateTime(sx.stx_atime.tv_sec, &status->lastAccessDate, &status->lastAccessTime);
    // The file server's record keeps the creation time its clients see: it
    // comes first, so that both sides show one.
    if (stored.hasCreation) {
        PackFatDateTime(HostTimeOf(stored.creation), &status->creationDate, &status->creationTime);
    } else if (!read(CREATED_NAME) ||
               !UnpackStamp(value, &status->creationDate, &status->creationTime)) {
        std::time_t born = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : sx.stx_mtime.tv_sec;
        PackFatDateTime(born, &status->creationDate, &status->creationTime);
    }
    if (S_ISREG(sx.stx_mode)) {
        uint64_t size = sx.stx_size;
        status->size = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(size);
        uint64_t units = (size + ALLOCATION_UNIT - 1) / ALLOCATION_UNIT;
        uint64_t allocation = units * ALLOCATION_UNIT;
        status->allocation =
            allocation > 0xFFFFFFFFu ? 0xFFFFF000u : static_cast<uint32_t>(allocation);
    }
}

void PackStamp(uint16_t date, uint16_t time, std::string* value) {
    value->assign(4, '\0');
    (*value)[0] = static_cast<char>(date & 0xFF);
    (*value)[1] = static_cast<char>(date >> 8);
    (*value)[2] = static_cast<char>(time & 0xFF);
    (*value)[3] = static_cast<char>(time >> 8);
}

} // namespace

bool GetHostAttribute(int fd, const std::string& name, std::string* value) {
    return GetAttributeFrom(Source{fd, nullptr}, name, value);
}

bool GetEntryAttribute(int folder, const std::string& entry, const std::string& name,
                       std::string* value) {
    return GetAttributeFrom(Source{folder, entry.c_str()}, name, value);
}

bool SetHostAttribute(int fd, const std::string& name, const std::string& value) {
    return setxattr(ProcPath(fd).c_str(), name.c_str(), value.data(), value.size(), 0) == 0;
}

bool RemoveHostAttribute(int fd, const std::string& name) {
    return removexattr(ProcPath(fd).c_str(), name.c_str()) == 0 || errno == ENODATA;
}

bool FolderEntryAttributes(int folder, const std::string& entry, uint16_t* attributes) {
    std::string value;
    Stored stored;
    if (GetEntryAttribute(folder, entry, DOS_ATTRIBUTE_NAME, &value))
        stored = StoredIn(value);
    else if (errno == ENOENT)
        return false;
    *attributes = AttributesFrom(stored, S_IFDIR);
    return true;
}

bool ListHostAttributes(int fd, std::string* names) {
    return ListAttributesFrom(Source{fd, nullptr}, names);
}

uint16_t ParseDosAttributes(const std::string& value) {
    AttributeRecord record = ReadAttributeRecord(value);
    return record.hasAttributes ? static_cast<uint16_t>(record.attributes & 0xFFFF) : 0;
}

uint16_t AttributesOf(int fd, const struct stat& st) {
    std::string value;
    Stored stored = GetHostAttribute(fd, DOS_ATTRIBUTE_NAME, &value) ? StoredIn(value) : Stored{};
    return AttributesFrom(stored, st.st_mode);
}

namespace {

Stored StoredOfFile(int folder, const std::string& entry) {
    std::string value;
    bool found = entry.empty() ? GetHostAttribute(folder, DOS_ATTRIBUTE_NAME, &value)
                               : GetEntryAttribute(folder, entry, DOS_ATTRIBUTE_NAME, &value);
    return found ? StoredIn(value) : Stored{};
}

} // namespace

uint16_t EntryAttributesOf(int folder, const std::string& entry, const struct stat& st) {
    return AttributesFrom(StoredOfFile(folder, entry), st.st_mode);
}

bool IsReadOnlyFile(int folder, const std::string& entry, const struct stat& st) {
    if (!S_ISREG(st.st_mode))
        return false;
    return AttributesFrom(StoredOfFile(folder, entry), st.st_mode) & ATTR_READONLY;
}

Result PrepareToWrite(int folder, const std::string& entry, const struct stat& st) {
    if (!S_ISREG(st.st_mode))
        return RC_OK;
    Stored stored = StoredOfFile(folder, entry);
    if (AttributesFrom(stored, st.st_mode) & ATTR_READONLY)
        return RC_ACCESS_DENIED;
    if ((st.st_mode & WRITE_BITS) != 0)
        return RC_OK;
    // Writable by its record, without a write bit: the owner's comes back,
    // so that host tools agree and an owner other than root may write.
    mode_t mode = (st.st_mode & 07777) | S_IWUSR;
    int done = entry.empty() ? chmod(ProcPath(folder).c_str(), mode)
                             : fchmodat(folder, entry.c_str(), mode, 0);
    return done == 0 ? RC_OK : ResultFromErrno(errno);
}

bool KeepsExtendedAttributes(int fd) {
    std::string value;
    return GetHostAttribute(fd, DOS_ATTRIBUTE_NAME, &value) || errno != ENOTSUP;
}

uint16_t KeepableAttributes(int fd, uint16_t attributes) {
    if ((attributes & KEPT_IN_XATTR) && !KeepsExtendedAttributes(fd))
        return attributes & ~KEPT_IN_XATTR;
    return attributes;
}

Result CheckAttributesKept(int fd, const struct stat& st, uint16_t attributes) {
    HostRecord r;
    Result rc = ReadHostRecord(fd, &r);
    return rc != RC_OK ? rc : CheckRecordKept(r, st, attributes);
}

Result ApplyAttributes(int fd, const struct stat& st, uint16_t attributes) {
    HostRecord r;
    Result rc = ReadHostRecord(fd, &r);
    if (rc == RC_OK)
        rc = CheckRecordKept(r, st, attributes);
    if (rc != RC_OK)
        return rc;
    bool folder = S_ISDIR(st.st_mode);
    mode_t mode = st.st_mode & 07777;
    mode_t wanted = mode;
    if (!folder && (attributes & ATTR_READONLY))
        wanted = mode & ~WRITE_BITS;
    else if (!folder && (mode & WRITE_BITS) == 0)
        wanted = mode | (((mode & (S_IRUSR | S_IRGRP | S_IROTH)) >> 1) & ~CurrentUmask());
    // Extended attributes of a file need its write permission: give the
    // bits back before writing them, take them away only afterwards.
    bool opens = (wanted & WRITE_BITS) && !(mode & WRITE_BITS);
    if (opens && chmod(ProcPath(fd).c_str(), wanted) != 0)
        return ResultFromErrno(errno);
    bool remove = false;
    std::string value = r.kept ? NewRecord(r, attributes, &remove) : std::string();
    bool unchanged = !r.kept || (remove ? !r.found : r.found && value == r.value);
    if (!unchanged) {
        WritableForAttributes writable(fd);
        if (remove ? !RemoveHostAttribute(fd, DOS_ATTRIBUTE_NAME)
                   : !SetHostAttribute(fd, DOS_ATTRIBUTE_NAME, value))
            return ResultFromErrno(errno);
    }
    if (!opens && wanted != mode && chmod(ProcPath(fd).c_str(), wanted) != 0)
        return ResultFromErrno(errno);
    return RC_OK;
}

WritableForAttributes::WritableForAttributes(int fd) : fd_(fd) {
    struct stat st;
    if (geteuid() == 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & S_IWUSR) ||
        st.st_uid != geteuid())
        return;
    restore_ = st.st_mode & 07777;
    changed_ = chmod(ProcPath(fd).c_str(), restore_ | S_IWUSR) == 0;
}

WritableForAttributes::~WritableForAttributes() {
    if (changed_)
        chmod(ProcPath(fd_).c_str(), restore_);
}

bool ReadStamp(int fd, const char* name, uint16_t* date, uint16_t* time) {
    std::string value;
    return GetHostAttribute(fd, name, &value) && UnpackStamp(value, date, time);
}

Result WriteCreation(int fd, const struct stat& st, uint16_t date, uint16_t time) {
    HostRecord r;
    Result rc = ReadHostRecord(fd, &r);
    if (rc == RC_OK)
        rc = CheckRecordKept(r, st, 0);
    if (rc != RC_OK || !r.kept)
        return rc;
    // An old version's creation field is not the file server's: the private
    // stamp keeps it there.
    if (r.found && r.record.form == RecordForm::Binary && !KeepsCreation(r.record))
        return WriteStamp(fd, CREATED_NAME, date, time);
    std::string value;
    if (r.found && r.record.hasCreation) {
        uint16_t hadDate = 0, hadTime = 0;
        PackFatDateTime(HostTimeOf(r.record.creation), &hadDate, &hadTime);
        // The same stamp: the record's finer time stays as it is.
        if (hadDate == date && hadTime == time)
            value = r.value;
    }
    if (value.empty()) {
        // A new record holds the bits the file has now, read-only included,
        // since the record decides it from then on.
        Stored stored = r.found ? StoredIn(r.value) : Stored{};
        uint32_t bits = r.found && r.record.hasAttributes ? r.record.attributes
                                                          : AttributesFrom(stored, st.st_mode);
        bits &= S_ISDIR(st.st_mode) ? ~uint32_t{ATTR_DIRECTORY} : ~uint32_t{0};
        value = RecordWithCreation(r.found ? r.value : std::string(), r.record, bits,
                                   RecordTimeOf(UnpackFatDateTime(date, time)));
    }
    WritableForAttributes writable(fd);
    if (value != r.value && !SetHostAttribute(fd, DOS_ATTRIBUTE_NAME, value))
        return ResultFromErrno(errno);
    // One creation time: the private copy would only disagree later.
    if (!RemoveHostAttribute(fd, CREATED_NAME))
        return ResultFromErrno(errno);
    return RC_OK;
}

Result WriteStamp(int fd, const char* name, uint16_t date, uint16_t time) {
    WritableForAttributes writable(fd);
    std::string value;
    PackStamp(date, time, &value);
    return SetHostAttribute(fd, name, value) ? RC_OK : ResultFromErrno(errno);
}

Result StatusOf(int fd, FileStatus* status) {
    struct statx sx;
    if (statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        return ResultFromErrno(errno);
    FillStatus(sx, Source{fd, nullptr}, status);
    return RC_OK;
}

void StatusOfEntryFrom(int folder, const std::string& name, const struct statx& sx,
                       FileStatus* status) {
    FillStatus(sx, Source{folder, name.c_str()}, status);
}

Result StatusOfEntry(int folder, const std::string& name, FileStatus* status, bool* isLink) {
    *isLink = false;
    struct statx sx;
    if (statx(folder, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        return ResultFromErrno(errno);
    if (S_ISLNK(sx.stx_mode)) {
        *isLink = true;
        return RC_OK;
    }
    FillStatus(sx, Source{folder, name.c_str()}, status);
    return RC_OK;
}

} // namespace qrx
