/*
 * Walks the files listed in a product's target directories and matches each against the package's
 * entries, by name or by alternate name. A match passes three questions in turn: whether the entry
 * applies in that directory, whether the installed file differs, and whether its version permits
 * the update. Entries that pass are marked in the product's own list, and their growth goes to the
 * caller's drive totals. One Scan record is handed down through the layers, and its `found` flag
 * ends the loops once a file in use turns up.
 */
#include "engine/ScanProductFiles.h"

#include "base/MemoryPool.h"
#include "drives/DirectoryNode.h"
#include "engine/Adapters.h"
#include "engine/FileAttributeChecks.h"
#include "engine/ModuleDescription.h"
#include "engine/VersionStamp.h"
#include "platform/kernel/Country.h"
#include "platform/kernel/FileInfo.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Find.h"
#include "platform/kernel/PathText.h"
#include "platform/kernel/Result.h"
#include "products/FieldText.h"
#include "products/PackageFile.h"
#include "products/PackageFiles.h"
#include "products/PackageProduct.h"

#include <cstdio>
#include <cstring>
#include <limits>

namespace {

constexpr char DISPLAY_DRIVER[] = "DISPLAY.DLL";
constexpr char COLOUR_SETTINGS[] = "INI.RC";

// The file an entry is judged by in one directory.
struct Examined {
    char path[qrx::MAX_PATH_LENGTH];
    // False only for an ADD_BESIDE entry whose own file could not be queried; the entry's whole
    // size then counts as growth.
    bool present;
    uint32_t size;
    uint16_t date;
    uint16_t time;
};

// What one scan works with.
struct Scan {
    int32_t* need; // the caller's DriveSpaceNeed
    InUseFile** inUse;
    uint16_t mode;
    // Set when SCAN_CHECK meets a file in use; the directory, listing and entry loops all test it
    // and stop.
    bool found;
};

// An entry's 13-byte name field as a text.
void FieldName(char* out, const char* field) {
    CopyFieldText(out, FILE_NAME_WIDTH, field, FILE_NAME_WIDTH);
}

// The directory's last component equals the entry's alternate name.
bool InNamedDirectory(const char* directory, const PackageFile* file) {
    return FieldEqualsNoCase(file->entry.alternateName, FILE_NAME_WIDTH,
                             qrx::LastComponent(directory));
}

// Whether the entry applies in this directory, and which file it is
// judged by: the listed one, or for a file added beside its companion the
// entry's own file (absent when its status cannot be read).
bool Applies(const PackageFile* file, bool byAlternateName, const char* directory, Examined* x) {
    const PackageFileEntry& entry = file->entry;
    char name[FILE_NAME_WIDTH];
    // The added file may not be installed yet, so a listing need not show it. The companion's
    // listing leads here instead, and `x` is turned from the companion to the entry's own file.
    // With alternate name A.DLL and entry B.DLL, finding A.DLL means that B.DLL in the same
    // directory is judged.
    if (entry.flagsA & ADD_BESIDE) {
        // A hit on the entry's own name is turned down, so a directory holding both files
        // considers the entry through its companion alone.
        if (!byAlternateName)
            return false;
        FieldName(name, entry.name);
        if (!qrx::JoinPath(directory, name, x->path, sizeof x->path))
            return false;
        qrx::FileStatus status{};
        x->present = qrx::QueryPathInfo(x->path, &status) == 0;
        x->size = x->present ? status.size : 0;
        x->date = status.lastWriteDate;
        x->time = status.lastWriteTime;
        return true;
    }
    // Here `x` goes on describing the listed file; the companion only has to exist in the same
    // directory. A companion path too long for the buffer counts as not there.
    if (entry.flagsA & NEEDS_COMPANION) {
        char companion[qrx::MAX_PATH_LENGTH];
        FieldName(name, entry.alternateName);
        return qrx::JoinPath(directory, name, companion, sizeof companion) &&
               qrx::PathExists(companion);
    }
    if (entry.flagsB & IN_NAMED_DIRECTORY)
        return InNamedDirectory(directory, file);
    return true;
}

// The version checks of an installed file that differs from the entry's.
bool VersionAllowsUpdate(const PackageFile* file, const char* path) {
    const PackageFileEntry& entry = file->entry;
    // The stamp check can only refuse. When it passes, the first check below whose flag is set
    // gives the answer, so an entry with both CHECK_DESCRIPTION and CHECK_NAME_EA is decided by
    // the description alone.
    if ((entry.flagsB & CHECK_STAMP) && !StampAllowsUpdate(entry.stamp, path))
        return false;
    if (entry.flagsA & CHECK_DESCRIPTION)
        return DescriptionMatches(entry.alternateName, path);
    if (entry.flagsB & CHECK_NAME_EA) {
        char* value = nullptr;
        bool matches = NameAttributeMatches(entry.alternateName, path, &value);
        // The value can be set whether or not the names matched, so it goes back to the pool
        // before either answer is returned.
        if (value != nullptr)
            PoolFree(value);
        return matches;
    }
    if (entry.flagsA & CHECK_ADAPTER)
        return AdapterMatches(file, path);
    return true;
}

// Equal size and a stamp in the same minute mean the entry is already installed, and the version
// checks are skipped. A file stamped 10:15:02 matches an entry stamped 10:15:40 on the same day,
// but one stamped 10:16:00 does not. An older and a newer file are treated alike: both go on to
// the version checks.
bool NeedsUpdate(const PackageFile* file, const Examined& x) {
    if (!x.present)
        return true;
    const PackageFileEntry& entry = file->entry;
    if (x.size == entry.size && FileTimeDistance(x.date, x.time, entry.date, entry.time) == 0)
        return false;
    return VersionAllowsUpdate(file, x.path);
}

// Walks to the last link, so the list keeps the order in which files were found. The path is
// copied because the caller's text lives in a local record that is gone when Consider returns.
void AppendInUse(InUseFile** list, const char* path) {
    InUseFile* node = static_cast<InUseFile*>(PoolAlloc(sizeof(InUseFile)));
    node->next = nullptr;
    node->path = PoolCopyText(path);
    while (*list)
        list = &(*list)->next;
    *list = node;
}

void Consider(Scan* scan, PackageFile* file, bool byAlternateName, const char* directory,
              const qrx::FindEntry& listed) {
    // Describes the listed file first, but Applies may replace that with another file. The size,
    // the stamp and the use test below therefore refer to whatever `x` holds after that call.
    Examined x{};
    if (!qrx::JoinPath(directory, listed.name, x.path, sizeof x.path))
        return;
    x.present = true;
    x.size = listed.size;
    x.date = listed.lastWriteDate;
    x.time = listed.lastWriteTime;
    if (!Applies(file, byAlternateName, directory, &x) || !NeedsUpdate(file, x))
        return;

    // The mark belongs to the entry, not to the directory: one directory that needs the update is
    // enough, and a later directory that does not need it leaves the mark in place.
    file->entry.flagsB |= TO_UPDATE;
    // Worked out in 64 bits so that a smaller replacement gives a negative number instead of
    // wrapping. An entry of 50000 bytes over a file of 42000 adds 8000, over an absent file 50000,
    // and over a file of 60000 nothing.
    int64_t growth = static_cast<int64_t>(file->entry.size) - (x.present ? x.size : 0);
    if (growth > 0)
        AddDriveNeed(scan->need, directory, growth);
    if (scan->mode == SCAN_CHECK && IsFileInUse(x.path)) {
        scan->found = true;
        AppendInUse(scan->inUse, x.path);
    }
}

// Notes that the directory at `place` (counted from 1, in target-list
// order) holds a file the update of `file` may touch.
void NoteFoundIn(PackageFile* file, const DirectoryNode* directory, uint16_t place) {
    // Zero means not found yet, which is why places are counted from 1. Places never fall during a
    // scan, so the latest is also the highest: hits in directories 2, 5 and 7 leave foundFirst at
    // 2 and foundLast at 7.
    if (file->foundFirst == 0) {
        file->foundFirst = place;
        file->foundFirstDirectory = directory;
    }
    file->foundLast = place;
}

// The update of a display driver or colour settings entry also replaces
// the shared file of that role, which the scan itself does not judge.
void NoteSharedTargets(PackageProduct* product, const DirectoryNode* directory, uint16_t place,
                       const char* listedName) {
    // The role is itself a flagsA bit, so the same value picks the matching entries in the loop
    // below.
    uint8_t role = qrx::CompareNoCase(listedName, DISPLAY_DRIVER) == 0    ? CHECK_ADAPTER
                   : qrx::CompareNoCase(listedName, COLOUR_SETTINGS) == 0 ? COLOUR_FILE
                                                                          : 0;
    if (role == 0)
        return;
    // Only the range of directories is widened here; nothing is marked or added to the drive
    // needs.
    for (PackageFile* file = product->files; file; file = file->next)
        if ((file->entry.flagsA & role) && !(file->entry.flagsA & (ADD_BESIDE | NEEDS_COMPANION)))
            NoteFoundIn(file, directory, place);
}

// The entries of one listed file: those of its name, in entry order, then
// those that name it as their alternate.
void ScanListedFile(Scan* scan, PackageProduct* product, const DirectoryNode* directory,
                    uint16_t place, const qrx::FindEntry& listed) {
    // The walk ends at the first entry with another name, so entries of equal name must stand next
    // to each other in the product's list.
    for (PackageFile* file = FindPackageFile(listed.name, product);
         file && !scan->found && FieldEqualsNoCase(file->entry.name, FILE_NAME_WIDTH, listed.name);
         file = file->next) {
        // Noted before the entry is judged, so the directory counts even when Consider then turns
        // the entry down.
        NoteFoundIn(file, directory, place);
        Consider(scan, file, false, directory->path, listed);
    }
    for (PackageFile* file = product->alternateNames; file && !scan->found;
         file = file->nextAlternate)
        if (FieldEqualsNoCase(file->entry.alternateName, FILE_NAME_WIDTH, listed.name)) {
            NoteFoundIn(file, directory, place);
            Consider(scan, file, true, directory->path, listed);
        }
    NoteSharedTargets(product, directory, place, listed.name);
}

void ScanDirectory(Scan* scan, PackageProduct* product, const DirectoryNode* node, uint16_t place) {
    const char* directory = node->path;
    char pattern[qrx::MAX_PATH_LENGTH];
    if (!qrx::JoinPath(directory, "*", pattern, sizeof pattern))
        return;
    qrx::FindHandle search = qrx::FIND_NEW;
    qrx::FindEntry listed{};
    // Names the attributes a listed file may carry, so that installed files which are read-only,
    // hidden or system are matched too.
    constexpr uint16_t FILES = qrx::ATTR_READONLY | qrx::ATTR_HIDDEN | qrx::ATTR_SYSTEM;
    if (qrx::FindFirst(pattern, &search, FILES, &listed) != 0)
        return;
    // FindFirst has already filled `listed`, so the body runs before FindNext is asked. Both ways
    // out of the loop lead to FindClose.
    do
        ScanListedFile(scan, product, node, place, listed);
    while (!scan->found && qrx::FindNext(search, &listed) == 0);
    (void)qrx::FindClose(search);
}

} // namespace

bool ScanProductFiles(InUseFile** inUse, DriveSpaceNeed need, PackageProduct* product,
                      uint16_t mode) {
    FreeInUseFiles(inUse);
    DriveSpaceNeed saved;
    // `saved` is an array, so its size covers all drives. `need` is a pointer in this function,
    // and its size would copy only the first few bytes.
    std::memcpy(saved, need, sizeof saved);
    Scan scan{need, inUse, mode, false};
    // NoteFoundIn sets the first place only while it is 0, so places left by an earlier scan would
    // survive into this one.
    for (PackageFile* file = product->files; file; file = file->next) {
        file->foundFirst = file->foundLast = 0;
        file->foundFirstDirectory = nullptr;
    }
    uint16_t place = 0;
    for (const DirectoryNode* d = product->targetDirectories; d && !scan.found; d = d->next) {
        // The count stops at FOUND_BEYOND instead of running on, so that directory and all later
        // ones share one place.
        if (place < FOUND_BEYOND)
            ++place;
        ScanDirectory(&scan, product, d, place);
    }
    // The caller scans this product again (or in mark mode after a
    // restart is chosen): what was added so far would count twice.
    if (scan.found)
        std::memcpy(need, saved, sizeof saved);
    return scan.found;
}

// Needs a null head or a valid list. `next` is read before its node is freed, and the head ends as
// null, so a second call does nothing.
void FreeInUseFiles(InUseFile** inUse) {
    while (*inUse) {
        InUseFile* next = (*inUse)->next;
        PoolFree((*inUse)->path);
        PoolFree(*inUse);
        *inUse = next;
    }
}

void AddDriveNeed(DriveSpaceNeed need, const char* path, int64_t bytes) {
    char letter = path[0];
    if (letter >= 'a' && letter <= 'z')
        letter = static_cast<char>(letter - 'a' + 'A');
    if (letter < 'A' || letter > 'Z')
        return;
    // Added in 64 bits so that the limit is tested on the true total: 2147483000 plus 5000 is held
    // at 2147483647 instead of turning negative.
    int64_t sum = static_cast<int64_t>(need[letter - 'A']) + bytes;
    need[letter - 'A'] = sum > std::numeric_limits<int32_t>::max()
                             ? std::numeric_limits<int32_t>::max()
                             : static_cast<int32_t>(sum);
}

bool IsFileInUse(const char* path) {
    qrx::FileHandle handle = qrx::NO_HANDLE;
    uint16_t action = 0;
    // Asks to read and write while denying others nothing, so a sharing violation comes from the
    // way another holder opened the file. The open flags accept existing files only, so testing an
    // absent path creates nothing.
    qrx::Result rc =
        qrx::OpenFile(path, &handle, &action, 0, 0, qrx::OPEN_IF_EXISTS | qrx::OPEN_FAIL_IF_NEW,
                      qrx::ACCESS_READWRITE | qrx::SHARE_DENY_NONE);
    if (rc == 0) {
        (void)qrx::CloseFile(handle);
        return false;
    }
    if (rc == qrx::RC_SHARING_VIOLATION)
        return true;
    if (rc != qrx::RC_ACCESS_DENIED)
        return false;
    // Refused as read-only: whether its attributes may change tells.
    uint16_t attributes = 0;
    // The old attributes must be known before the trial change below, or they could not be put
    // back.
    if (qrx::QueryFileAttributes(path, &attributes) != 0)
        return false;
    rc = qrx::SetFileAttributes(path, qrx::ATTR_NORMAL);
    if (rc == qrx::RC_SHARING_VIOLATION)
        return true;
    // The same change was just granted: a refusal now has no better answer.
    if (rc == 0)
        (void)qrx::SetFileAttributes(path, attributes);
    return false;
}

int32_t FileTimeDistance(uint16_t date, uint16_t time, uint16_t otherDate, uint16_t otherTime) {
    auto years = [](uint16_t d) { return static_cast<int64_t>(d >> 9); };
    auto months = [](uint16_t d) { return static_cast<int64_t>((d & 0x1E0) >> 5); };
    auto days = [](uint16_t d) { return static_cast<int64_t>(d & 0x1F); };
    auto hours = [](uint16_t t) { return static_cast<int64_t>(t >> 11); };
    auto minutes = [](uint16_t t) { return static_cast<int64_t>((t & 0x7E0) >> 5); };
    // Builds one number from the field differences, largest unit first. Each factor exceeds the
    // largest difference its field can have in a valid stamp, so a smaller unit never outweighs a
    // larger one.
    int64_t d = years(date) - years(otherDate);
    // Months count as 32 days and years as 13 months, so the result orders stamps but is not
    // elapsed time. From 31 January to 1 February gives 1 * 32 - 30 = 2 days, or 86400 units,
    // though one day has passed.
    d = d * 13 + (months(date) - months(otherDate));
    d = d * 32 + (days(date) - days(otherDate));
    d = d * 24 + (hours(time) - hours(otherTime));
    d = d * 60 + (minutes(time) - minutes(otherTime));
    d *= 30;
    // A year is worth 13 * 32 * 24 * 60 * 30 = 17971200 units, so 120 years come to 2156544000 and
    // pass the 32-bit limit.
    if (d > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (d < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(d);
}
