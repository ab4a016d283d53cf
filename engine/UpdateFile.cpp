#include "engine/UpdateFile.h"

#include "base/DialogRequests.h"
#include "base/ErrorReport.h"
#include "base/HardErrorPopupsOff.h"
#include "base/MemoryPool.h"
#include "base/ServiceState.h"
#include "drives/DirectoryNode.h"
#include "drives/FileSystemType.h"
#include "engine/Adapters.h"
#include "engine/Colours.h"
#include "engine/FileAttributeChecks.h"
#include "engine/FileAttributes.h"
#include "engine/MediaFacts.h"
#include "engine/ModuleDescription.h"
#include "engine/PendingRestore.h"
#include "engine/ReplaceFile.h"
#include "engine/ScanProductFiles.h"
#include "engine/VersionStamp.h"
#include "log/Log.h"
#include "platform/kernel/Country.h"
#include "platform/kernel/Drives.h"
#include "platform/kernel/FileInfo.h"
#include "products/FieldText.h"
#include "products/PackageFile.h"
#include "products/PackageProduct.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr uint16_t MSG_SKIPPING = 32;
constexpr uint16_t MSG_UP_TO_DATE = 38;
constexpr uint16_t PROTECTION = qrx::ATTR_READONLY | qrx::ATTR_HIDDEN | qrx::ATTR_SYSTEM;
constexpr const char* BOOT_FILES[] = {"QRXKRNL", "QRXLDR", "QRXBOOT"};
constexpr char LOADER_MESSAGES[] = "QRXLDR.MSG";
constexpr char DISPLAY_DRIVER[] = "DISPLAY.DLL";
constexpr char COLOUR_SETTINGS[] = "INI.RC";
constexpr size_t NAME_SIZE = FILE_NAME_WIDTH + 1;

// What holds for every directory of one call. The entry's fields need not
// end with a zero inside their width, so they are copied out first.
struct Update {
    const PackageProduct* product;
    const PackageFile* file;
    char name[NAME_SIZE];
    char alternate[NAME_SIZE];
    char stamp[NAME_SIZE];
    char mediaPath[qrx::MAX_PATH_LENGTH];
    qrx::WindowHandle window;
    uint16_t options;
    bool bootFile;
    bool qvfsDrive; // the current directory's drive, for a boot file
};

// One target of a pass.
struct Target {
    char path[qrx::MAX_PATH_LENGTH];
    qrx::FileStatus status;
    uint16_t replaceOptions;
    char* nameValue; // the installed "KVT.FILENAME" (pool), or null
};

// The target names of the two passes, and what ReplaceFile is told for
// the first; the second, when there is one, is the entry's own name.
struct PassPlan {
    const char* first;
    uint16_t firstOptions;
    const char* second;
};

bool SameName(const char* a, const char* b) {
    return qrx::CompareNoCase(a, b) == 0;
}

const char* LastComponent(const char* path) {
    const char* backslash = std::strrchr(path, '\\');
    return backslash ? backslash + 1 : path;
}

// `directory`, a backslash unless it ends with one, and `name`; false when
// the path does not fit.
bool JoinPath(char* path, const char* directory, const char* name) {
    size_t length = std::strlen(directory);
    const char* separator = (length > 0 && directory[length - 1] == '\\') ? "" : "\\";
    int written = std::snprintf(path, qrx::MAX_PATH_LENGTH, "%s%s%s", directory, separator, name);
    return written > 0 && written < qrx::MAX_PATH_LENGTH;
}

bool IsBootFile(const char* name) {
    for (const char* boot : BOOT_FILES)
        if (SameName(name, boot))
            return true;
    return false;
}

bool IsQvfsDrive(const char* directory) {
    HardErrorPopupsOff popupsOff;
    return QueryFileSystemType(directory[0]) == FS_QVFS;
}

PassPlan PlanPasses(const Update& u) {
    const PackageFileEntry& e = u.file->entry;
    if (e.flagsA & (ADD_BESIDE | NEEDS_COMPANION))
        return {u.alternate, (e.flagsB & FIRMWARE_FILE) ? RPL_FIRMWARE_LIST : uint16_t{0}, nullptr};
    const char* shared = (e.flagsA & CHECK_ADAPTER) ? DISPLAY_DRIVER
                         : (e.flagsA & COLOUR_FILE) ? COLOUR_SETTINGS
                                                    : nullptr;
    if (shared == nullptr)
        return {u.name, 0, nullptr};
    // An entry that itself carries the shared name is one target, not two.
    return {shared, RPL_RENAME, SameName(u.name, shared) ? nullptr : u.name};
}

void LogWithTarget(uint16_t messageId, const char* target) {
    MessageArgument argument(target);
    (void)WriteLogLine(static_cast<int16_t>(messageId), &argument, 1, 0);
}

// An entry added beside its companion is about the file of its own name,
// which may be missing: then it has no date and the companion's size.
bool TakeOwnName(const Update& u, const char* directory, Target* t) {
    if (!JoinPath(t->path, directory, u.name))
        return false;
    t->status.lastWriteDate = 0;
    t->status.lastWriteTime = 0;
    t->status.attributes = 0;
    qrx::FileStatus own{};
    if (qrx::QueryPathInfo(t->path, &own) == 0)
        t->status = own;
    return true;
}

// The version checks of the first pass: the stamp, then the first check
// the entry names. False passes the target over.
bool ChecksAllow(const Update& u, const char* directory, Target* t) {
    const PackageFileEntry& e = u.file->entry;
    if ((e.flagsB & CHECK_STAMP) && !StampAllowsUpdate(u.stamp, t->path)) {
        LogWithTarget(MSG_SKIPPING, t->path);
        return false;
    }
    if (e.flagsA & CHECK_DESCRIPTION)
        return DescriptionMatches(u.alternate, t->path);
    if (e.flagsB & CHECK_NAME_EA)
        return NameAttributeMatches(u.alternate, t->path, &t->nameValue);
    if (e.flagsA & CHECK_VERSION_EA)
        return VersionAttributeAllowsUpdate(u.mediaPath, t->path);
    if (e.flagsA & CHECK_ADAPTER)
        return AdapterMatches(u.file, t->path);
    if (e.flagsA & COLOUR_FILE)
        return ColoursAllowUpdate(u.file, t->path);
    if (e.flagsA & (ADD_BESIDE | NEEDS_COMPANION))
        return TakeOwnName(u, directory, t);
    return true;
}

// False passes the target over: the user keeps a newer installed file, or
// it is the package's own (same size, same minute).
bool DatesAllow(const Update& u, const Target& t) {
    if (!(u.options & UPD_COMPARE_DATES) || (serviceState.flags & REPLACE_NEWER))
        return true;
    const PackageFileEntry& e = u.file->entry;
    int32_t distance =
        FileTimeDistance(t.status.lastWriteDate, t.status.lastWriteTime, e.date, e.time);
    if (distance > 0)
        return (u.bootFile && u.qvfsDrive) || AskNewerFile(t.path, u.window) != 0;
    if (distance == 0 && t.status.size == e.size) {
        LogWithTarget(MSG_UP_TO_DATE, t.path);
        return false;
    }
    return true;
}

// True when a read-only, hidden or system target is to be replaced; a
// confirmed refusal is logged.
bool ProtectedMayBeReplaced(const Update& u, const Target& t) {
    if (u.bootFile || SameName(u.name, LOADER_MESSAGES) || (serviceState.flags & REPLACE_PROTECTED))
        return true;
    while (!AskProtectedFile(t.path, u.window)) {
        if (AskKeepOldFile(t.path, u.window)) {
            LogWithTarget(MSG_SKIPPING, t.path);
            return false;
        }
    }
    return true;
}

void SetLastWrite(const char* path, uint16_t date, uint16_t time) {
    qrx::FileStatus status{};
    if (qrx::QueryPathInfo(path, &status) != 0)
        return;
    status.creationDate = status.creationTime = 0; // zero pairs stay as they are
    status.lastAccessDate = status.lastAccessTime = 0;
    status.lastWriteDate = date;
    status.lastWriteTime = time;
    (void)qrx::SetPathInfo(path, status); // the replacement stands without it
}

// The new file gets the installed file's identity name and the entry's
// date. Only the value a check read is written back.
void AfterReplacement(const Update& u, const Target& t) {
    const PackageFileEntry& e = u.file->entry;
    if (!(e.flagsB & CHECK_NAME_EA))
        return;
    // The replacement stands without them: nothing here undoes it.
    if (t.nameValue)
        (void)WriteExtendedAttribute(t.path, NAME_ATTRIBUTE, t.nameValue,
                                     static_cast<uint16_t>(std::strlen(t.nameValue) + 1));
    SetLastWrite(t.path, e.date, e.time);
}

uint16_t Replace(const Update& u, Target* t) {
    const PackageFileEntry& e = u.file->entry;
    // With no check that read it, the installed value is kept across the
    // replacement (the tool's file carries none).
    if ((e.flagsB & CHECK_NAME_EA) && t->nameValue == nullptr)
        (void)ReadExtendedAttribute(&t->nameValue, t->path, NAME_ATTRIBUTE); // none read: null

    bool protectedFile = (t->status.attributes & PROTECTION) != 0;
    if (protectedFile) {
        if (!ProtectedMayBeReplaced(u, *t))
            return 0;
        // Kept first: a process ended by a report of the replacement puts
        // them back on its way out.
        KeepTargetAttributes(t->path, t->status.attributes);
        uint16_t rc = qrx::SetFileAttributes(t->path, qrx::ATTR_NORMAL);
        if (rc != 0) {
            ForgetTargetAttributes();
            return rc;
        }
    }
    uint16_t rc = ReplaceFile(u.mediaPath, t->path, u.product, u.window, t->replaceOptions);
    if (rc == 0)
        AfterReplacement(u, *t);
    if (!protectedFile)
        return rc;
    uint16_t restored = qrx::SetFileAttributes(
        t->path, static_cast<uint16_t>(t->status.attributes & ~qrx::ATTR_DIRECTORY));
    ForgetTargetAttributes();
    return rc != 0 ? rc : restored;
}

uint16_t RunPass(const Update& u, const char* directory, const char* name, uint16_t replaceOptions,
                 bool first) {
    Target t{};
    t.replaceOptions = replaceOptions;
    // A missing target, or a directory of that name, is not serviced here.
    if (!JoinPath(t.path, directory, name) || qrx::QueryPathInfo(t.path, &t.status) != 0 ||
        (t.status.attributes & qrx::ATTR_DIRECTORY))
        return 0;
    uint16_t rc = 0;
    if ((!first || ChecksAllow(u, directory, &t)) && DatesAllow(u, t))
        rc = Replace(u, &t);
    if (t.nameValue)
        PoolFree(t.nameValue);
    return rc;
}

// The directories of the run to look in: from the first to the last the
// pre-service scan found the entry's files in (places beyond what 16 bits
// count all read FOUND_BEYOND), or every one for an entry no scan has seen.
bool Visits(const PackageFile* file, uint16_t place) {
    return file->foundFirst == 0 || (place >= file->foundFirst && place <= file->foundLast);
}

// The tool writes a media file under its stored name, and the DISPLAY.DLL
// and INI.RC moves expect the entry's own name there: any other name would
// write a stray file, or another file of the system, and leave the target
// old. Such a package is damaged; the run stops before anything of the
// entry is written. (A target of the entry's own name is checked by
// ReplaceFile, from the media file's header it reads anyway.) A media file
// that cannot be read is left to the replacement, whose tool call reports
// why.
uint16_t CheckStoredName(const Update& u) {
    char stored[MEDIA_NAME_SIZE];
    if (ReadStoredName(u.mediaPath, stored, sizeof stored) != 0 || SameName(stored, u.name))
        return 0;
    char text[3 * qrx::MAX_PATH_LENGTH];
    FormatMisnamedMedia(text, sizeof text, u.name, u.mediaPath, stored);
    MessageArgument argument(text);
    ReportError(RC_MISNAMED_MEDIA, 0, 0, &argument, 1, ERR_FATAL | ERR_ALLOW_EXIT, u.window);
    return RC_MISNAMED_MEDIA;
}

} // namespace

qrx::Result UpdateFile(const PackageProduct* product, const PackageFile* file,
                       const char* mediaDirectory, const DirectoryNode* directories,
                       qrx::WindowHandle window, uint16_t options) {
    Update u{};
    u.product = product;
    u.file = file;
    u.window = window;
    u.options = options;
    const PackageFileEntry& e = file->entry;
    CopyFieldText(u.name, sizeof u.name, e.name, FILE_NAME_WIDTH);
    CopyFieldText(u.alternate, sizeof u.alternate, e.alternateName, FILE_NAME_WIDTH);
    CopyFieldText(u.stamp, sizeof u.stamp, e.stamp, FILE_STAMP_WIDTH);
    char media[NAME_SIZE];
    CopyFieldText(media, sizeof media, e.mediaName, FILE_NAME_WIDTH);
    if (!JoinPath(u.mediaPath, mediaDirectory, media))
        return qrx::RC_FILENAME_TOO_LONG;
    u.bootFile = IsBootFile(u.name);

    PassPlan plan = PlanPasses(u);
    uint16_t rc = (plan.firstOptions & RPL_RENAME) ? CheckStoredName(u) : 0;
    uint16_t place = 0;
    for (const DirectoryNode* d = directories; d && rc == 0; d = d->next) {
        if (place < FOUND_BEYOND)
            ++place;
        if (file->foundFirst != 0 && place > file->foundLast)
            break;
        if (!Visits(file, place))
            continue;
        if ((e.flagsB & IN_NAMED_DIRECTORY) && !SameName(LastComponent(d->path), u.alternate))
            continue;
        u.qvfsDrive = u.bootFile && IsQvfsDrive(d->path);
        rc = RunPass(u, d->path, plan.first, plan.firstOptions, true);
        if (rc == 0 && plan.second)
            rc = RunPass(u, d->path, plan.second, 0, false);
    }
    if (rc == 0 && (options & UPD_STEP_PROGRESS))
        StepProgress(window);
    return rc;
}
