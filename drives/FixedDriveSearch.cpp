#include "drives/FixedDriveSearch.h"

#include "drives/DriveEnumeration.h"
#include "platform/kernel/FileInfo.h"

bool FindFileOnFixedDrive(char* path) {
    char kept = path[0];
    for (char letter = 'C'; letter <= 'Z'; ++letter) {
        // A letter without a drive fails the remote test.
        if (!IsEligibleDrive(letter))
            continue;
        path[0] = letter;
        if (qrx::PathExists(path))
            return true;
    }
    path[0] = kept;
    return false;
}
