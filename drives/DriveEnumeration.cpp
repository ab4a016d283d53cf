/*
 * Builds the run's drive list by testing each letter of the system's drive map and appending a
 * record for those that pass. The tests run from the attachment query through opening the device
 * to looking for the root, and the first failure rules the letter out. They keep no state between
 * calls, so other code can ask about a single letter without a list.
 */
#include "drives/DriveEnumeration.h"

#include "base/HardErrorPopupsOff.h"
#include "base/MemoryPool.h"
#include "base/PoolBlock.h"
#include "drives/DriveRecord.h"
#include "drives/FileSystemType.h"
#include "platform/kernel/Devices.h"
#include "platform/kernel/Drives.h"
#include "platform/kernel/FileInfo.h"
#include "platform/kernel/Files.h"

#include <cctype>

namespace {

char UpperLetter(char letter) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
}

// Walks to the last link before storing the record, so an empty list needs no special case and
// letter order is kept.
void AppendDriveRecord(char letter, DriveRecord** list) {
    DriveRecord* record = static_cast<DriveRecord*>(PoolAlloc(sizeof(DriveRecord)));
    record->next = nullptr;
    record->letter = letter;
    record->listIndex = -1;
    record->selected = 0;
    record->inspected = 0;
    record->empty = 0;
    record->dialogState = 0;
    DriveRecord** link = list;
    while (*link)
        link = &(*link)->next;
    *link = record;
}

} // namespace

// Existing records are kept, so a caller that enumerates again must empty the list first or drives
// appear twice. On an error the list is untouched.
qrx::Result EnumerateDrives(DriveRecord** list) {
    uint16_t current = 0;
    uint32_t map = 0;
    uint16_t rc = qrx::QueryCurrentDrive(&current, &map);
    if (rc != 0)
        return rc;
    for (char letter = 'C'; letter <= 'Z'; ++letter) {
        // Bit 0 stands for A, so "C" tests bit 2.
        if ((map & (1u << (letter - 'A'))) && IsEligibleDrive(letter))
            AppendDriveRecord(letter, list);
    }
    return 0;
}

bool IsEligibleDrive(char letter) {
    if (IsRemoteDrive(letter))
        return false;
    if (IsRemovableDrive(letter))
        return false;
    return DriveRootExists(letter);
}

bool DriveRootExists(char letter) {
    char root[] = "X:\\.";
    root[0] = letter;
    // The drive may have no medium: no pop-up may ask for one.
    HardErrorPopupsOff popupsOff;
    return qrx::PathExists(root);
}

bool IsRemoteDrive(char letter) {
    char device[] = "X:";
    device[0] = letter;
    bool local = false;
    PoolBlock<qrx::FsAttachment> attachment;
    {
        HardErrorPopupsOff popupsOff;
        uint16_t rc = qrx::QueryFsAttachment(device, attachment.Get());
        // Both conditions are needed: after a failed query `local` stays false and the drive
        // counts as remote.
        local = rc == 0 && attachment->type == qrx::ATTACH_LOCAL_DRIVE;
    }
    return !local;
}

bool IsRemovableDrive(char letter) {
    char device[] = "X:";
    device[0] = UpperLetter(letter);
    HardErrorPopupsOff popupsOff;
    qrx::FileHandle handle = qrx::NO_HANDLE;
    uint16_t action = 0;
    uint16_t rc = qrx::OpenFile(device, &handle, &action, 0, 0, qrx::OPEN_IF_EXISTS,
                                qrx::OPEN_DRIVE | qrx::ACCESS_READ | qrx::SHARE_DENY_NONE);
    bool removable = false;
    // Other open errors leave the drive counted as not removable; the root test in IsEligibleDrive
    // then decides.
    if (rc == qrx::RC_NOT_READY) {
        removable = true;
    } else if (rc == 0) {
        // A CD drive is not asked: with a disc inserted it counts as fixed.
        if (QueryFileSystemType(letter) != FS_CDFS) {
            // Starts as 1, so only a successful request that answers 0 makes the drive removable.
            uint8_t fixed = 1;
            uint16_t request = qrx::DeviceRequest(handle, qrx::DEVICE_CATEGORY_DISK,
                                                  qrx::DISK_REMOVABLE_MEDIA, nullptr, 0, &fixed, 1);
            removable = request == 0 && fixed == 0;
        }
        (void)qrx::CloseFile(handle);
    }
    return removable;
}
