/*
 * Opens drives and the machine information device as handles and answers the requests made on
 * them. OpenDevice checks the name, opens a placeholder descriptor and files a record under its
 * number; DeviceRequest finds that record again and passes the request on by its kind. The table
 * of records is shared between threads under one lock, held for the table access and not while a
 * request looks at the host file system. A drive is kept as a letter and looked up again at
 * request time, so a medium changed after the open is noticed.
 */
#include "platform/kernel/Devices.h"

#include "platform/kernel/DeviceHandles.h"
#include "platform/kernel/Drives.h"
#include "platform/kernel/HostErrors.h"
#include "platform/kernel/Machine.h"
#include "platform/kernel/MachineState.h"

#include <cctype>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/statvfs.h>
#include <unistd.h>

// A device handle is a host descriptor of /dev/null, so that handle numbers
// stay real descriptors; what it stands for lives in a side table.

namespace qrx {

namespace {

enum class DeviceKind { Drive, MachineInfo };

struct OpenDeviceRecord {
    DeviceKind kind;
    // Kept in upper case, because DriveOf searches the machine description with it as it stands.
    // Stays zero for the machine device.
    char letter; // drives
};

std::mutex g_lock;
std::map<FileHandle, OpenDeviceRecord> g_devices;

constexpr std::string_view MACHINE_DEVICE = "OEMHLP$";

bool IsDriveName(const char* path) {
    return std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' && path[2] == 0;
}

// "\DEV\NAME" or "/DEV/NAME", any case: the name after the prefix, or null.
const char* DeviceName(const char* path) {
    if (path[0] != '\\' && path[0] != '/')
        return nullptr;
    for (int i = 1; i <= 3; ++i)
        if (std::toupper(static_cast<unsigned char>(path[i])) != "DEV"[i - 1])
            return nullptr; // also stops at the terminating zero
    if (path[4] != '\\' && path[4] != '/')
        return nullptr;
    // Skips the five characters of the prefix. A bare "\DEV\" gives an empty name, not null, so it
    // still counts as a device path and then fails in OpenDevice with RC_FILE_NOT_FOUND.
    return path + 5;
}

// Folds `a` alone, so `b` has to be passed in upper case already.
bool SameNameNoCase(const char* a, std::string_view b) {
    size_t n = std::strlen(a);
    if (n != b.size())
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != b[i])
            return false;
    return true;
}

const DriveDescription* DriveOf(char letter) {
    if (!MachineLoaded())
        return nullptr;
    auto it = CurrentMachine().drives.find(letter);
    return it == CurrentMachine().drives.end() ? nullptr : &it->second;
}

// A drive that takes no media is never empty here, since DriveFolder answers RC_OK for it without
// further checks.
bool Empty(const DriveDescription& d) {
    std::string folder;
    return DriveFolder(d, &folder) == RC_NOT_READY;
}

Result OpenPlaceholder(uint16_t openMode, FileHandle* handle) {
    // A child process inherits the descriptor itself, so the no-inherit bit has to become the
    // host's close-on-exec flag at the open.
    int flags = O_RDWR | ((openMode & OPEN_NO_INHERIT) ? O_CLOEXEC : 0);
    int fd = open("/dev/null", flags);
    if (fd < 0)
        return ResultFromErrno(errno, RC_TOO_MANY_OPEN_FILES);
    *handle = static_cast<FileHandle>(fd);
    return RC_OK;
}

void DisketteParameters(const DriveDescription& d, DeviceParameters* p) {
    const bool small = d.form == "3.5";
    p->bytesPerSector = 512;
    p->sectorsPerUnit = 1;
    p->reservedSectors = 1;
    p->fatCount = 2;
    p->rootEntries = 224;
    // The total is heads * cylinders * sectors per track: 2 * 80 * 18 = 2880 and 2 * 80 * 15 =
    // 2400. These fields have to change together.
    p->totalSectors = small ? 2880 : 2400;
    p->mediaDescriptor = small ? 0xF0 : 0xF9;
    p->sectorsPerFat = small ? 9 : 7;
    p->sectorsPerTrack = small ? 18 : 15;
    p->heads = 2;
    p->cylinders = 80;
    p->deviceType = small ? 7 : 1; // 1.44 MB, 1.2 MB
    p->deviceAttributes = 0;
}

// A fixed, removable, optical or network drive: a large disk of the usual
// geometry, sized from the host file system.
void DiskParameters(const DriveDescription& d, DeviceParameters* p) {
    const bool optical = d.kind == DriveKind::Cdrom;
    p->bytesPerSector = optical ? 2048 : 512;
    p->sectorsPerUnit = optical ? 1 : 8;
    p->reservedSectors = optical ? 0 : 1;
    p->fatCount = optical ? 0 : 2;
    p->rootEntries = optical ? 0 : 512;
    p->mediaDescriptor = 0xF8;
    p->sectorsPerTrack = 63;
    p->heads = 255;
    p->deviceType = 5;
    p->deviceAttributes = TakesMedia(d) ? 0 : 1;
    // The size goes into largeTotalSectors; the 16-bit totalSectors keeps the zero the caller
    // initialised it to. If the folder cannot be measured, the size stays 0 and the request still
    // succeeds.
    uint64_t sectors = 0;
    struct statvfs host {};
    // A removable drive is as large as the file system its medium lies on.
    std::string folder;
    if (DriveFolder(d, &folder) == RC_OK && statvfs(folder.c_str(), &host) == 0)
        sectors = static_cast<uint64_t>(host.f_blocks) * host.f_frsize / p->bytesPerSector;
    // The field has 32 bits and a larger count would wrap to a small disk. With 512-byte sectors
    // the limit is just under 2 TiB.
    if (sectors > 0xFFFFFFFFull)
        sectors = 0xFFFFFFFFull;
    p->largeTotalSectors = static_cast<uint32_t>(sectors);
    // Whole cylinders of 63 * 255 = 16065 sectors. 20 GiB is 41943040 sectors, which gives 2610
    // cylinders with the remainder dropped. The result is held at 65535 to fit its 16-bit field.
    uint64_t cylinders = sectors / (63 * 255);
    p->cylinders = static_cast<uint16_t>(cylinders > 0xFFFF ? 0xFFFF : cylinders);
}

Result DiskRequest(char letter, uint16_t function, void* data, uint16_t dataLength) {
    const DriveDescription* d = DriveOf(letter);
    if (!d)
        return RC_INVALID_DRIVE;
    switch (function) {
    // Depends on the kind of drive alone, so it is answered for an empty drive too.
    case DISK_REMOVABLE_MEDIA:
        if (!data || dataLength < 1)
            return RC_BUFFER_OVERFLOW;
        *static_cast<uint8_t*>(data) = TakesMedia(*d) ? 0 : 1;
        return RC_OK;
    case DISK_DEVICE_PARAMETERS: {
        if (!data || dataLength < sizeof(DeviceParameters))
            return RC_BUFFER_OVERFLOW;
        if (Empty(*d))
            return RC_NOT_READY;
        // Zeroed first because neither filler sets every field; hiddenSectors, for one, is left at
        // 0 by both.
        DeviceParameters p{};
        if (d->kind == DriveKind::Diskette)
            DisketteParameters(*d, &p);
        else
            DiskParameters(*d, &p);
        std::memcpy(data, &p, sizeof p);
        return RC_OK;
    }
    default:
        return RC_BAD_COMMAND;
    }
}

// Four 16-bit words: model, submodel, revision, and 1 for "present". A
// machine without firmware data does not know the request (22).
Result MachineRequest(uint16_t function, void* data, uint16_t dataLength) {
    if (function != MACHINE_QUERY_INFO)
        return RC_BAD_COMMAND;
    // Tested before the buffer, so a machine without firmware data answers RC_BAD_COMMAND whatever
    // buffer is passed.
    if (!MachineLoaded() || !CurrentMachine().firmware)
        return RC_BAD_COMMAND;
    if (!data || dataLength < 8)
        return RC_BUFFER_OVERFLOW;
    const MachineFirmware& f = *CurrentMachine().firmware;
    // Each word is written low byte first, so its value is followed by a zero high byte.
    uint8_t answer[8] = {f.model, 0, f.submodel, 0, f.revision, 0, 1, 0};
    std::memcpy(data, answer, sizeof answer);
    return RC_OK;
}

} // namespace

bool IsDevicePath(const char* path, uint16_t openMode) {
    if (!path)
        return false;
    // Without OPEN_DRIVE a name such as "C:" is not claimed here and stays an ordinary path for
    // the caller.
    if ((openMode & OPEN_DRIVE) && IsDriveName(path))
        return true;
    return DeviceName(path) != nullptr;
}

Result OpenDevice(const char* path, uint16_t openMode, FileHandle* handle) {
    if (!path || !handle)
        return RC_INVALID_PARAMETER;
    OpenDeviceRecord record{};
    if (IsDriveName(path)) {
        record.kind = DeviceKind::Drive;
        record.letter = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
        const DriveDescription* d = DriveOf(record.letter);
        if (!d)
            return RC_INVALID_DRIVE;
        if (Empty(*d))
            return RC_NOT_READY;
    } else {
        const char* name = DeviceName(path);
        if (!name || !SameNameNoCase(name, MACHINE_DEVICE))
            return RC_FILE_NOT_FOUND;
        record.kind = DeviceKind::MachineInfo;
    }
    // Opened after the name and the medium have been checked, so that a refused open uses up no
    // descriptor.
    Result rc = OpenPlaceholder(openMode, handle);
    if (rc != RC_OK)
        return rc;
    std::lock_guard guard(g_lock);
    g_devices[*handle] = record;
    return RC_OK;
}

bool CloseDevice(FileHandle handle) {
    {
        std::lock_guard guard(g_lock);
        // The record goes before the descriptor is closed. Once closed, the number can be handed
        // out to an open on another thread, and a later erase would remove that new record. When
        // there is no record, the handle is left open for the caller.
        if (!g_devices.erase(handle))
            return false;
    }
    close(static_cast<int>(handle));
    return true;
}

void CopyDeviceRecord(FileHandle from, FileHandle to) {
    std::lock_guard guard(g_lock);
    auto it = g_devices.find(from);
    // `to` may still carry a record from its earlier use, which would make a plain file answer
    // device requests.
    if (it == g_devices.end())
        g_devices.erase(to);
    else
        g_devices[to] = it->second;
}

Result DeviceRequest(FileHandle device, uint16_t category, uint16_t function, void*, uint16_t,
                     void* data, uint16_t dataLength) {
    OpenDeviceRecord record{};
    {
        std::lock_guard guard(g_lock);
        auto it = g_devices.find(device);
        if (it == g_devices.end())
            return RC_INVALID_HANDLE;
        // Copied so that the lock can be released before the request runs; the entry itself may be
        // erased by another thread meanwhile.
        record = it->second;
    }
    if (record.kind == DeviceKind::Drive) {
        if (category != DEVICE_CATEGORY_DISK)
            return RC_BAD_COMMAND;
        return DiskRequest(record.letter, function, data, dataLength);
    }
    if (category != DEVICE_CATEGORY_MACHINE)
        return RC_BAD_COMMAND;
    return MachineRequest(function, data, dataLength);
}

} // namespace qrx
