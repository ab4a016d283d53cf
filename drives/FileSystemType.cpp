/*
 * Maps the file system name the system reports for a drive to one of four classes.
 */
#include "drives/FileSystemType.h"

#include "platform/kernel/Drives.h"

#include <cstring>

uint16_t QueryFileSystemType(char letter) {
    char device[] = "X:";
    device[0] = letter;
    qrx::FsAttachment attachment{};
    if (qrx::QueryFsAttachment(device, &attachment) != 0)
        return FS_OTHER;
    const char* name = attachment.fsName;
    // The field size bounds the comparison, and terminators count, so "FAT32" is not taken for
    // "FAT".
    if (std::strncmp(name, "QVFS", sizeof attachment.fsName) == 0)
        return FS_QVFS;
    if (std::strncmp(name, "FAT", sizeof attachment.fsName) == 0)
        return FS_FAT;
    if (std::strncmp(name, "CDFS", sizeof attachment.fsName) == 0)
        return FS_CDFS;
    return FS_OTHER;
}
