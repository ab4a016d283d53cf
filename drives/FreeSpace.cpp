/*
 * Computes a drive's free bytes from its allocation figures and compares them with the needs of a
 * run, stopping at the first shortage.
 */
#include "drives/FreeSpace.h"

#include "platform/kernel/Drives.h"

#include <cctype>

uint32_t QueryFreeSpace(char letter) {
    uint16_t drive =
        static_cast<uint16_t>(std::toupper(static_cast<unsigned char>(letter)) - 'A' + 1);
    qrx::FsAllocation allocation{};
    if (qrx::QueryFsAllocation(drive, &allocation) != 0)
        return 0;
    // 32-bit arithmetic as the callers expect; the platform keeps the
    // product below 2 GiB.
    return static_cast<uint32_t>(allocation.bytesPerSector) * allocation.sectorsPerUnit *
           allocation.freeUnits;
}

bool FindDriveShortOfSpace(const DriveSpaceNeed need, char* letter, int32_t* needed,
                           uint32_t* freeBytes) {
    char drive = 'C';
    for (; drive <= 'Z'; ++drive) {
        // Drives with no need are skipped unqueried, so an unreadable one does no harm there. With
        // a need, a failed query counts as 0 bytes free and is reported as a shortage.
        int32_t bytes = need[drive - 'A'];
        if (bytes <= 0)
            continue;
        uint32_t available = QueryFreeSpace(drive);
        if (static_cast<int32_t>(available) < bytes) {
            *letter = drive;
            *needed = bytes;
            *freeBytes = available;
            return false;
        }
    }
    *letter = drive;
    return true;
}
