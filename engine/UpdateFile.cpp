#include "engine/UpdateFile.h"

#include "base/HardErrorPopupsOff.h"
#include "base/MemoryPool.h"
#include "base/PersonPort.h"
#include "base/RunRecord.h"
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
#include "platform/kernel/PathText.h"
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
    char title[TITLE_WIDTH + 1]; // the product's, for the run's record
    char name[NAME_SIZE];
    char alternate[NAME_SIZE];
    char stamp[NAME_SIZE];
    char mediaPath[qrx::MAX_PATH_LENGTH];
    uint32_t window;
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
    bool absent;     // the file added beside its companion is not there yet
};

// What the run does with one target and why: decided by the checks below,
// in the run and in a plan alike, and kept in the run's record.
struct Decided {
    FileDecision decision;
    const char* reason;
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
    if (!qrx::JoinPath(directory, u.name, t->path, sizeof t->path))
        return false;
    t->status.lastWriteDate = 0;
    t->status.lastWriteTime = 0;
    t->status.attributes = 0;
    qrx::FileStatus own{};
    t->absent = qrx::QueryPathInfo(t->path, &own) != 0;
    if (!t->absent)
        t->status = own;
    return true;
}

// A check an entry may name: the flag that names it, in the first or the
// second flag byte, the check (false passes the target over) and the
// reason a refusal is recorded with.
struct NamedCheck {
    bool inFlagsB;
    uint8_t flag;
    bool (*allows)(const Update& u, const char* directory, Target* t);
    const char* refusal;
};

// In the order that decides: only the first check the entry names runs.
constexpr NamedCheck NAMED_CHECKS[] = {
    {false, CHECK_DESCRIPTION,
     [](const Update& u, const char*, Target* t) {
         return DescriptionMatches(u.alternate, t->path);
     },
     "its module description does not match"},
    {true, CHECK_NAME_EA,
     [](const Update& u, const char*, Target* t) {
         return NameAttributeMatches(u.alternate, t->path, &t->nameValue);
     },
     "its name attribute does not match"},
    {false, CHECK_VERSION_EA,
     [](const Update& u, const char*, Target* t) {
         return VersionAttributeAllowsUpdate(u.mediaPath, t->path);
     },
     "its version attribute does not allow the update"},
    {false, CHECK_ADAPTER,
     [](const Update& u, const char*, Target* t) { return AdapterMatches(u.file, t->path); },
     "it is the driver of another display adapter"},
    {false, COLOUR_FILE,
     [](const Update& u, const char*, Target* t) { return ColoursAllowUpdate(u.file, t->path); },
     "its colour scheme does not match"},
    {false, ADD_BESIDE | NEEDS_COMPANION, TakeOwnName, "its path does not fit"},
};

// The version checks of the first pass: the stamp, then the first check
// the entry names. False passes the target over.
bool ChecksAllow(const Update& u, const char* directory, Target* t, Decided* d) {
    const PackageFileEntry& e = u.file->entry;
    d->decision = FileDecision::Refused;
    if ((e.flagsB & CHECK_STAMP) && !StampAllowsUpdate(u.stamp, t->path)) {
        d->reason = "its version stamp is not older than the package's";
        LogWithTarget(MSG_SKIPPING, t->path);
        return false;
    }
    bool allowed = true;
    for (const NamedCheck& check : NAMED_CHECKS) {
        if ((check.inFlagsB ? e.flagsB : e.flagsA) & check.flag) {
            d->reason = check.refusal;
            allowed = check.allows(u, directory, t);
            break;
        }
    }
    if (allowed)
        *d = t->absent ? Decided{FileDecision::Add, "not yet there beside its companion"}
                       : Decided{FileDecision::Replace, "older than the package's file"};
    return allowed;
}

// False passes the target over: the user keeps a newer installed file, or
// it is the package's own (same size, same minute).
bool DatesAllow(const Update& u, const Target& t, Decided* d) {
    if (!(u.options & UPD_COMPARE_DATES))
        return true;
    const PackageFileEntry& e = u.file->entry;
    int32_t distance =
        FileTimeDistance(t.status.lastWriteDate, t.status.lastWriteTime, e.date, e.time);
    if (serviceState.flags & REPLACE_NEWER) {
        if (distance > 0)
            d->reason = "newer than the package's file; REPLACE_NEWER is set";
        return true;
    }
    if (distance > 0) {
        if (u.bootFile && u.qvfsDrive) {
            d->reason = "newer, but a boot file on its own file system";
            return true;
        }
        if (PlanningRun()) {
            RecordQuestion(QuestionKind::NewerFile, t.path, nullptr, "REPLACE_NEWER");
            *d = {FileDecision::AskNewer, "newer than the package's file"};
            return true;
        }
        bool replace = AskNewerFile(t.path, u.window) != 0;
        RecordQuestion(QuestionKind::NewerFile, t.path, replace ? "replace" : "keep",
                       "REPLACE_NEWER");
        *d = replace ? Decided{FileDecision::Replace, "newer; the person chose to replace it"}
                     : Decided{FileDecision::KeepNewer, "newer; the person kept it"};
        return replace;
    }
    if (distance == 0 && t.status.size == e.size) {
        *d = {FileDecision::UpToDate, "the same size and minute as the package's file"};
        LogWithTarget(MSG_UP_TO_DATE, t.path);
        return false;
    }
    if (distance == 0)
        d->reason = "its size differs from the package's file";
    return true;
}

// True when a read-only, hidden or system target is to be replaced; a
// confirmed refusal is logged.
bool ProtectedMayBeReplaced(const Update& u, const Target& t, Decided* d) {
    if (u.bootFile || SameName(u.name, LOADER_MESSAGES) || (serviceState.flags & REPLACE_PROTECTED))
        return true;
    if (PlanningRun()) {
        RecordQuestion(QuestionKind::ProtectedFile, t.path, nullptr, "REPLACE_PROTECTED");
        // A question about a newer file comes first and stays the decision.
        if (d->decision != FileDecision::AskNewer)
            *d = {FileDecision::AskProtected, "read-only, hidden or system"};
        return true;
    }
    for (;;) {
        bool replace = AskProtectedFile(t.path, u.window) != 0;
        RecordQuestion(QuestionKind::ProtectedFile, t.path, replace ? "replace" : "no",
                       "REPLACE_PROTECTED");
        if (replace)
            return true;
        bool keep = AskKeepOldFile(t.path, u.window) != 0;
        RecordQuestion(QuestionKind::KeepOldFile, t.path, keep ? "keep" : "back", nullptr);
        if (keep) {
            *d = {FileDecision::KeepProtected, "read-only, hidden or system; the person kept it"};
            LogWithTarget(MSG_SKIPPING, t.path);
            return false;
        }
    }
}

uint32_t Record(const Update& u, const Target& t, const Decided& d) {
    return RecordFileDecision(u.title, u.name, u.file->entry.diskette, t.path, d.decision,
                              d.reason);
}

// A target the run leaves as it is.
void RecordSkipped(const Update& u, const Target& t, const Decided& d) {
    uint32_t index = Record(u, t, d);
    if (!PlanningRun())
        RecordFileResult(index, FileResult::Skipped, 0);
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

uint16_t ReplaceTarget(const Update& u, Target* t, bool protectedFile) {
    const PackageFileEntry& e = u.file->entry;
    // With no check that read it, the installed value is kept across the
    // replacement (the tool's file carries none).
    if ((e.flagsB & CHECK_NAME_EA) && t->nameValue == nullptr)
        (void)ReadExtendedAttribute(&t->nameValue, t->path, NAME_ATTRIBUTE); // none read: null

    if (protectedFile) {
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

uint16_t Replace(const Update& u, Target* t, Decided* d) {
    bool protectedFile = (t->status.attributes & PROTECTION) != 0;
    if (protectedFile && !ProtectedMayBeReplaced(u, *t, d)) {
        RecordSkipped(u, *t, *d);
        return 0;
    }
    // Kept before anything is changed: a process that ends during the
    // replacement leaves the target's record "not-run".
    uint32_t index = Record(u, *t, *d);
    if (PlanningRun())
        return 0;
    uint16_t rc = ReplaceTarget(u, t, protectedFile);
    RecordFileResult(index, rc == 0 ? FileResult::Done : FileResult::Failed, rc);
    if (rc == 0)
        RecordChanged();
    return rc;
}

uint16_t RunPass(const Update& u, const char* directory, const char* name, uint16_t replaceOptions,
                 bool first) {
    Target t{};
    t.replaceOptions = replaceOptions;
    // A missing target, or a directory of that name, is not serviced here.
    if (!qrx::JoinPath(directory, name, t.path, sizeof t.path) ||
        qrx::QueryPathInfo(t.path, &t.status) != 0 || (t.status.attributes & qrx::ATTR_DIRECTORY))
        return 0;
    uint16_t rc = 0;
    Decided d{FileDecision::Replace, "older than the package's file"};
    if ((!first || ChecksAllow(u, directory, &t, &d)) && DatesAllow(u, t, &d))
        rc = Replace(u, &t, &d);
    else
        RecordSkipped(u, t, d);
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
    char stored[qrx::MAX_PATH_LENGTH];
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
                       uint32_t window, uint16_t options) {
    Update u{};
    u.product = product;
    u.file = file;
    u.window = window;
    u.options = options;
    const PackageFileEntry& e = file->entry;
    CopyFieldText(u.title, sizeof u.title, product->levelData.title, TITLE_WIDTH);
    CopyFieldText(u.name, sizeof u.name, e.name, FILE_NAME_WIDTH);
    CopyFieldText(u.alternate, sizeof u.alternate, e.alternateName, FILE_NAME_WIDTH);
    CopyFieldText(u.stamp, sizeof u.stamp, e.stamp, FILE_STAMP_WIDTH);
    char media[NAME_SIZE];
    CopyFieldText(media, sizeof media, e.mediaName, FILE_NAME_WIDTH);
    if (!qrx::JoinPath(mediaDirectory, media, u.mediaPath, sizeof u.mediaPath))
        return qrx::RC_FILENAME_TOO_LONG;
    u.bootFile = IsBootFile(u.name);

    PassPlan plan = PlanPasses(u);
    uint16_t rc = (plan.firstOptions & RPL_RENAME) ? CheckStoredName(u) : 0;
    uint16_t place = 0;
    const DirectoryNode* start = directories;
    // A scanned entry starts at the first directory it was found in: a
    // walk from the list's head would cost every entry the directories
    // before it, thousands in a large product.
    if (file->foundFirstDirectory && file->foundFirst != 0 && file->foundFirst < FOUND_BEYOND) {
        start = file->foundFirstDirectory;
        place = static_cast<uint16_t>(file->foundFirst - 1);
    }
    for (const DirectoryNode* d = start; d && rc == 0; d = d->next) {
        if (place < FOUND_BEYOND)
            ++place;
        if (file->foundFirst != 0 && place > file->foundLast)
            break;
        if (!Visits(file, place))
            continue;
        if ((e.flagsB & IN_NAMED_DIRECTORY) && !SameName(qrx::LastComponent(d->path), u.alternate))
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
