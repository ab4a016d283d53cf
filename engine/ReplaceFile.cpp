#include "engine/ReplaceFile.h"

#include "base/MessageIds.h"
#include "base/PersonPort.h"
#include "base/PoolBlock.h"
#include "base/ServiceState.h"
#include "engine/FirmwareList.h"
#include "engine/MediaFacts.h"
#include "engine/PendingRestore.h"
#include "engine/TempName.h"
#include "engine/UnpackTool.h"
#include "log/Log.h"
#include "platform/kernel/Country.h"
#include "platform/kernel/DurableWrites.h"
#include "platform/kernel/FileInfo.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/HeldFolder.h"
#include "platform/kernel/PathText.h"
#include "platform/kernel/Paths.h"
#include "products/FieldText.h"
#include "products/PackageProduct.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr uint16_t MSG_FREE_UP_SPACE = 53;
constexpr uint16_t MSG_NO_ROOM_ON_DISK = 133;
constexpr uint16_t PLACEHOLDER_YEAR = 9; // 1989: older than any file of a package
constexpr uint16_t YEAR_SHIFT = 9;
constexpr uint16_t MONTH_AND_DAY = 0x01FF;

// The paths of one replacement. They come from the pool, so that the
// worker's stack carries no more than a pointer.
struct Replacement {
    const char* media;
    const char* target;
    const PackageProduct* product;
    uint32_t window;
    uint16_t options;
    char directory[qrx::MAX_PATH_LENGTH];
    char stored[qrx::MAX_PATH_LENGTH]; // where the tool writes, with RPL_RENAME
    char parked[qrx::MAX_PATH_LENGTH]; // where a file of that name waits meanwhile
    char reply[qrx::MAX_PATH_LENGTH];  // the tool's message line
    bool leftParked;                   // that file could not be put back
    MediaFacts facts;                  // what the written file must hold
    uint16_t factsRead;                // 0, or why the media file could not be read
};

// The path the tool will write: the directory and the media file's stored
// name; left empty when the stored name is the target's own. 0 or 206.
uint16_t FormStoredPath(Replacement* r) {
    r->stored[0] = '\0';
    const char* name = r->facts.storedName;
    if (qrx::CompareNoCase(name, qrx::LastComponent(r->target)) == 0)
        return 0;
    return qrx::JoinPath(r->directory, name, r->stored, sizeof r->stored)
               ? qrx::RC_OK
               : qrx::RC_FILENAME_TOO_LONG;
}

// The tool's call, and then the file it wrote read back: a tool that
// answers success is believed only when that file has the size and CRC-32
// the media file gives.
uint16_t CallTool(Replacement* r) {
    r->reply[0] = '\0';
    uint16_t rc = UnpackFile(r->media, r->directory, r->reply);
    if (rc == 0)
        rc = r->factsRead;
    if (rc == 0)
        rc = CheckWrittenFile(r->stored[0] != '\0' ? r->stored : r->target, r->facts);
    return rc;
}

// Moves the file S of the held folder to its parked name, normal, and
// keeps it for the process's end until it is back.
uint16_t Park(Replacement* r, qrx::FolderHandle folder, uint16_t attributes) {
    const char* stored = qrx::LastComponent(r->stored);
    const char* parked = qrx::LastComponent(r->parked);
    KeepParkedFile(folder, parked, stored, attributes);
    uint16_t rc = qrx::SetAttributesInFolder(folder, stored, qrx::ATTR_NORMAL);
    if (rc == 0) {
        rc = qrx::MoveInFolder(folder, stored, parked, false);
        if (rc != 0) // as far as it goes: the move's code is the answer
            (void)qrx::SetAttributesInFolder(folder, stored, attributes);
    }
    if (rc != 0)
        ForgetParkedFile();
    return rc;
}

// Moves the parked file back over S in the folder it was parked in, which
// another program may have moved meanwhile, with its attributes. A file
// that cannot go back is named in the log where it waits.
uint16_t PutBack(Replacement* r, qrx::FolderHandle folder, uint16_t attributes) {
    const char* stored = qrx::LastComponent(r->stored);
    uint16_t rc = qrx::MoveInFolder(folder, qrx::LastComponent(r->parked), stored, true);
    // Back under its name, the file is whole; attributes the folder refuses
    // right after it granted the move could be put no better later.
    if (rc == 0)
        (void)qrx::SetAttributesInFolder(folder, stored, attributes);
    ForgetParkedFile();
    if (rc != 0) {
        r->leftParked = true;
        char text[2 * qrx::MAX_PATH_LENGTH + 16];
        std::snprintf(text, sizeof text, "%s waits as %s.", r->stored, r->parked);
        MessageArgument line(text);
        (void)WriteLogLine(LOG_RAW, &line, 1, 0);
    }
    return rc;
}

// The tool writes the stored name S; the new content then goes onto the
// target in one rename, so the target is never missing and is changed only
// once the call has succeeded. A file S that was there before waits under
// a free name during the call and comes back afterwards, whatever the
// outcome, with its attributes: through the folder it was parked in, held
// for the whole call, and at the process's end when that comes first.
uint16_t CallToolUnderStoredName(Replacement* r) {
    r->leftParked = false;
    uint16_t storedAttributes = 0;
    bool parked = qrx::QueryFileAttributes(r->stored, &storedAttributes) == 0;
    storedAttributes &= static_cast<uint16_t>(~qrx::ATTR_DIRECTORY);
    qrx::FolderHandle folder = qrx::NO_FOLDER;
    if (parked) {
        uint16_t rc = UniqueTempName(r->directory, r->parked, sizeof r->parked);
        if (rc == 0)
            rc = qrx::HoldFolder(r->directory, &folder);
        if (rc == 0)
            rc = Park(r, folder, storedAttributes);
        if (rc != 0) {
            if (folder != qrx::NO_FOLDER)
                (void)qrx::ReleaseFolder(folder);
            return rc;
        }
    }

    uint16_t rc = CallTool(r);
    if (rc == 0)
        rc = qrx::RenameOver(r->stored, r->target);

    if (parked) {
        // Also drops the new content when it could not reach the target.
        uint16_t back = PutBack(r, folder, storedAttributes);
        (void)qrx::ReleaseFolder(folder);
        if (rc == 0)
            rc = back;
    } else if (rc != 0) {
        DeleteFile(r->stored); // a name the directory did not hold before
    }
    return rc;
}

// One whole replacement: the tool's call with its moves, then the list.
uint16_t Attempt(Replacement* r) {
    // A media file this process cannot read is still handed to the tool,
    // whose reply says best what is wrong with it.
    r->factsRead = ReadMediaFacts(r->media, &r->facts);
    uint16_t rc = (r->options & RPL_RENAME) != 0 ? FormStoredPath(r) : 0;
    if (rc != 0)
        return rc;
    // Without a move the tool must write the target's own name: any other
    // is a damaged package, refused before the tool writes anything.
    if ((r->options & RPL_RENAME) == 0 && r->factsRead == 0 &&
        qrx::CompareNoCase(r->facts.storedName, qrx::LastComponent(r->target)) != 0) {
        FormatMisnamedMedia(r->reply, sizeof r->reply, qrx::LastComponent(r->target), r->media,
                            r->facts.storedName);
        return RC_MISNAMED_MEDIA;
    }
    rc = r->stored[0] != '\0' ? CallToolUnderStoredName(r) : CallTool(r);
    if (rc == 0 && (r->options & RPL_FIRMWARE_LIST) != 0)
        rc = AddToFirmwareList(r->target, r->window);
    return rc;
}

// An empty file under the target's name, dated 1989, so that the target
// is not lost after a failed attempt and a later run finds it out of date.
void CreatePlaceholder(const char* target) {
    qrx::FileHandle file = qrx::NO_HANDLE;
    uint16_t action = 0;
    if (qrx::OpenFile(target, &file, &action, 0, qrx::ATTR_NORMAL,
                      qrx::OPEN_FAIL_IF_EXISTS | qrx::OPEN_CREATE_IF_NEW,
                      qrx::ACCESS_READWRITE | qrx::SHARE_DENY_NONE) != 0)
        return;
    (void)qrx::CloseFile(file);
    qrx::FileStatus status{};
    if (qrx::QueryPathInfo(target, &status) != 0)
        return;
    status.creationDate = static_cast<uint16_t>((status.creationDate & MONTH_AND_DAY) |
                                                PLACEHOLDER_YEAR << YEAR_SHIFT);
    status.lastWriteDate = static_cast<uint16_t>((status.lastWriteDate & MONTH_AND_DAY) |
                                                 PLACEHOLDER_YEAR << YEAR_SHIFT);
    status.lastAccessDate = 0;
    status.lastAccessTime = 0;
    (void)qrx::SetPathInfo(target, status); // the placeholder stands with any date
}

void ReportFatal(uint16_t rc, Replacement* r) {
    // Room for the parked file's two paths too; the report cuts the text.
    char text[3 * qrx::MAX_PATH_LENGTH + 16];
    if (r->reply[0] != '\0') {
        std::snprintf(text, sizeof text, "%s", r->reply);
    } else {
        // A failure of our own around the tool's call has no reply line.
        MessageArgument target(r->target);
        uint16_t length = LoadMessage(MSG_UPDATING, sizeof text, text, &target, 1);
        std::snprintf(text + length, sizeof text - length, " failed with error %u.", rc);
    }
    if (r->leftParked) {
        size_t length = std::strlen(text);
        std::snprintf(text + length, sizeof text - length, " %s waits as %s.", r->stored,
                      r->parked);
    }
    MessageArgument argument(text);
    ReportError(rc, 0, 0, &argument, 1, ERR_FATAL | ERR_ALLOW_EXIT, r->window);
}

// The user's action after a failed attempt; true when it is to be repeated.
bool Recover(uint16_t rc, Replacement* r) {
    switch (rc) {
    case qrx::RC_DISK_FULL: {
        // The service has failed when the user leaves here: the run ends
        // with the code of a shortage of disk space.
        char drive[2] = {r->target[0], '\0'};
        MessageArgument argument(drive);
        return ReportError(qrx::RC_DISK_FULL, MSG_NO_ROOM_ON_DISK, MSG_FREE_UP_SPACE, &argument, 1,
                           ERR_RETRY | ERR_ALLOW_EXIT, r->window) == ANSWER_RETRY;
    }
    case qrx::RC_NOT_READY:
        // From a directory there is no diskette to ask for, and asking
        // for none would repeat the call without end.
        if ((serviceState.flags & SERVICE_FROM_DIRECTORY) != 0)
            break;
        PromptForDiskette(serviceState.packageLabel.disketteNumber,
                          DSK_CHECK_LABEL | DSK_SAME_PACKAGE, r->window, MSG_INSERT_DISKETTE);
        return true;
    case qrx::RC_SHARING_VIOLATION: {
        char title[TITLE_WIDTH + 1];
        CopyFieldText(title, sizeof title, r->product->levelData.title, TITLE_WIDTH);
        AskFileInUse(r->target, title);
        return true;
    }
    default:
        break;
    }
    ReportFatal(rc, r);
    return false;
}

} // namespace

qrx::Result ReplaceFile(const char* mediaPath, const char* target, const PackageProduct* product,
                        uint32_t window, uint16_t options) {
    PoolBlock<Replacement> r;
    std::memset(r.Get(), 0, sizeof(Replacement));
    r->media = mediaPath;
    r->target = target;
    r->product = product;
    r->window = window;
    r->options = options;
    // The folder of a path always fits a path.
    qrx::FolderOf(target, r->directory, sizeof r->directory);

    MessageArgument argument(target);
    (void)WriteLogLine(MSG_UPDATING, &argument, 1, window);

    uint16_t rc = 0;
    for (;;) {
        rc = Attempt(r.Get());
        if (rc == 0)
            break;
        if (!qrx::PathExists(target))
            CreatePlaceholder(target);
        if (!Recover(rc, r.Get()))
            break;
    }
    return rc;
}

// Errors are ignored: a refused attribute change shows as a refused delete,
// and a file already gone needs no delete.
void DeleteFile(const char* path) {
    (void)qrx::SetFileAttributes(path, qrx::ATTR_NORMAL);
    (void)qrx::DeleteFile(path);
}
