/*
 * Answers queries about the drives of the loaded machine description and changes the medium in a
 * drive that takes one. A number or letter is first looked up as a DriveDescription; folder and
 * label then come from the drive itself or, where it takes media, from the inserted medium. The
 * `inserted` number is shared with other processes, so it is used under g_mediaLock and after
 * RefreshSharedMedia. InsertMedium publishes a change unless read-only mode is on.
 */
#include "platform/kernel/Drives.h"

#include "platform/kernel/Machine.h"
#include "platform/kernel/MachineState.h"
#include "platform/kernel/ReadOnlyMode.h"
#include "platform/kernel/SharedMedia.h"
#include "platform/kernel/TargetPath.h"

#include <atomic>
#include <cctype>
#include <cstring>
#include <mutex>
#include <sys/statvfs.h>

namespace qrx {

namespace {

constexpr uint32_t SECTOR_BYTES = 512;
constexpr uint32_t SECTORS_PER_UNIT = 8;
constexpr uint64_t UNIT_BYTES = SECTOR_BYTES * SECTORS_PER_UNIT;
// Callers multiply the figures in 32 bits and compare them signed.
constexpr uint64_t MOST_BYTES = 0x7FFFFFFFull;
// 0x7FFFFFFF / 4096 rounds down to 524287 units, or 2147479552 bytes, which still fits a signed
// 32-bit number.
constexpr uint32_t MOST_UNITS = static_cast<uint32_t>(MOST_BYTES / UNIT_BYTES);

std::atomic<bool> g_hardErrorPopups{true};
// Not recursive: code that holds it must not call DriveFolder, which takes it too.
std::mutex g_mediaLock; // the changer writes `inserted` while others read it

// Takes 1 to 26 for A to Z and 0 for the current drive. Null means no machine is loaded, the
// number is out of range or the machine has no such drive.
const DriveDescription* DriveByNumber(uint16_t drive) {
    if (!MachineLoaded())
        return nullptr;
    if (drive == 0)
        drive = CurrentDriveNumber();
    if (drive < 1 || drive > 26)
        return nullptr;
    const auto& drives = CurrentMachine().drives;
    auto it = drives.find(static_cast<char>('A' + drive - 1));
    return it == drives.end() ? nullptr : &it->second;
}

DriveDescription* MutableDrive(char letter) {
    if (!MachineLoaded())
        return nullptr;
    auto& drives = MutableMachine().drives;
    // The cast comes first because toupper is undefined for a negative char.
    auto it = drives.find(static_cast<char>(std::toupper(static_cast<unsigned char>(letter))));
    return it == drives.end() ? nullptr : &it->second;
}

void CopyName(char* field, size_t size, const std::string& text) {
    // Cuts the text to leave room for the zero, so a 16-byte field keeps 15 characters. A `size`
    // of 0 would wrap around here.
    size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(field, text.data(), n);
    field[n] = 0;
}

} // namespace

bool TakesMedia(const DriveDescription& d) {
    return d.kind == DriveKind::Diskette || d.kind == DriveKind::Removable;
}

Result DriveFolder(const DriveDescription& d, std::string* folder) {
    if (!TakesMedia(d)) {
        *folder = d.hostPath;
        return RC_OK;
    }
    std::lock_guard guard(g_mediaLock);
    RefreshSharedMedia();
    // `inserted` counts from 1 and 0 means empty. A number beyond the media list also answers not
    // ready, which keeps the index below in range.
    if (d.inserted == 0 || d.inserted > d.media.size())
        return RC_NOT_READY;
    *folder = d.media[d.inserted - 1].hostPath;
    return RC_OK;
}

Result QueryCurrentDrive(uint16_t* drive, uint32_t* driveMap) {
    if (!drive || !driveMap)
        return RC_INVALID_PARAMETER;
    // Drives A and C give 1 | 4 = 5. With no machine loaded the map stays 0 and the call still
    // succeeds.
    uint32_t map = 0;
    if (MachineLoaded())
        for (const auto& [letter, description] : CurrentMachine().drives)
            map |= 1u << (letter - 'A');
    *drive = CurrentDriveNumber();
    *driveMap = map;
    return RC_OK;
}

Result QueryFsAttachment(const char* deviceName, FsAttachment* attachment) {
    if (!deviceName || !attachment)
        return RC_INVALID_PARAMETER;
    // The tests run left to right and stop at the first failure, so nothing is read past the zero
    // of "" or "C".
    if (!std::isalpha(static_cast<unsigned char>(deviceName[0])) || deviceName[1] != ':' ||
        deviceName[2] != 0)
        return RC_INVALID_DRIVE;
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(deviceName[0])));
    // "C:" gives 3. The sum is never 0 for a letter, so this cannot fall into the current-drive
    // case.
    const DriveDescription* d = DriveByNumber(static_cast<uint16_t>(letter - 'A' + 1));
    if (!d)
        return RC_INVALID_DRIVE;
    // The zeros also end deviceName, of which only two bytes are set below.
    std::memset(attachment, 0, sizeof *attachment);
    attachment->type = d->kind == DriveKind::Network ? ATTACH_REMOTE_DRIVE : ATTACH_LOCAL_DRIVE;
    attachment->deviceName[0] = letter;
    attachment->deviceName[1] = ':';
    CopyName(attachment->fsName, sizeof attachment->fsName, d->fs);
    return RC_OK;
}

Result QueryFsAllocation(uint16_t drive, FsAllocation* allocation) {
    if (!allocation)
        return RC_INVALID_PARAMETER;
    const DriveDescription* d = DriveByNumber(drive);
    if (!d)
        return RC_INVALID_DRIVE;
    // Tested before the folder is looked up, so a drive marked this way gives this answer even
    // when it is empty.
    if (d->needsCheck)
        return RC_INVALID_HANDLE;
    std::string folder;
    Result rc = DriveFolder(*d, &folder);
    if (rc != RC_OK)
        return rc;
    struct statvfs host {};
    // A folder that has gone away is a drive without its disk, not a missing file.
    if (statvfs(folder.c_str(), &host) != 0)
        return RC_NOT_READY;

    // statvfs counts blocks in units of f_frsize; widening first keeps the product in 64 bits.
    uint64_t totalBytes = static_cast<uint64_t>(host.f_blocks) * host.f_frsize;
    // f_bavail is the space open to ordinary users, without the blocks the host reserves.
    uint64_t freeBytes = static_cast<uint64_t>(host.f_bavail) * host.f_frsize;
    // The cap can only lower the figure; a cap above the real free space changes nothing.
    if (d->freeCap && *d->freeCap < freeBytes)
        freeBytes = *d->freeCap;
    uint64_t units = totalBytes / UNIT_BYTES;
    uint64_t freeUnits = freeBytes / UNIT_BYTES;
    if (units > MOST_UNITS)
        units = MOST_UNITS;
    // Needed once the total is capped: a host disk with 50 GiB free would otherwise report more
    // free units than units. Both then become 524287.
    if (freeUnits > units)
        freeUnits = units;

    allocation->fileSystemId = static_cast<uint32_t>(d->letter - 'A' + 1);
    allocation->sectorsPerUnit = SECTORS_PER_UNIT;
    allocation->units = static_cast<uint32_t>(units);
    allocation->freeUnits = static_cast<uint32_t>(freeUnits);
    allocation->bytesPerSector = SECTOR_BYTES;
    return RC_OK;
}

Result QueryVolumeLabel(uint16_t drive, char* label, uint16_t capacity) {
    if (!label || capacity == 0)
        return RC_INVALID_PARAMETER;
    const DriveDescription* d = DriveByNumber(drive);
    if (!d)
        return RC_INVALID_DRIVE;
    std::string text = d->label;
    if (TakesMedia(*d)) {
        std::lock_guard guard(g_mediaLock);
        RefreshSharedMedia();
        // Same test as in DriveFolder: an empty drive has no label to give.
        if (d->inserted == 0 || d->inserted > d->media.size())
            return RC_NOT_READY;
        text = d->media[d->inserted - 1].label;
    }
    // A label that does not fit is refused, not cut, and the buffer stays untouched. Eleven
    // characters need a capacity of 12.
    if (text.size() + 1 > capacity)
        return RC_BUFFER_OVERFLOW;
    std::memcpy(label, text.c_str(), text.size() + 1);
    return RC_OK;
}

Result SetHardErrorPopups(bool on) {
    g_hardErrorPopups.store(on);
    return RC_OK;
}

bool HardErrorPopupsOn() {
    return g_hardErrorPopups.load();
}

Result InsertMedium(char letter, uint16_t index) {
    DriveDescription* d = MutableDrive(letter);
    if (!d)
        return RC_INVALID_DRIVE;
    if (!TakesMedia(*d))
        return RC_NOT_SUPPORTED;
    // Index 0 passes, as it empties the drive; the highest valid index equals the number of media.
    if (index > d->media.size())
        return RC_INVALID_PARAMETER;
    {
        // The inner block releases the lock before SetCurrentDirectoryOf is called.
        std::lock_guard guard(g_mediaLock);
        RefreshSharedMedia(); // what another process put in the other drives stays
        // Set after the refresh, which could otherwise put the old number back, and before
        // publishing, so that the new one goes out.
        d->inserted = index;
        // A look that changes nothing (a plan) changes the medium only in
        // its own view of the machine.
        if (!InReadOnlyMode())
            PublishSharedMedia();
    }
    // A new medium starts at its root, as a changed diskette does.
    SetCurrentDirectoryOf(d->letter, {});
    return RC_OK;
}

uint16_t InsertedMedium(char letter) {
    const DriveDescription* d = MutableDrive(letter);
    if (!d || !TakesMedia(*d))
        return 0;
    std::lock_guard guard(g_mediaLock);
    RefreshSharedMedia();
    return d->inserted;
}

// Answers 0 both for a letter without a drive and for a drive with no media listed. The lock is
// not taken because only `inserted` changes here, not the list.
uint16_t MediaCount(char letter) {
    const DriveDescription* d = MutableDrive(letter);
    return d ? static_cast<uint16_t>(d->media.size()) : 0;
}

} // namespace qrx
