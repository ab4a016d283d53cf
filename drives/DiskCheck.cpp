/*
 * Walks the drive map from C to Z and, for each eligible drive, queries its allocation; one
 * particular error code from that query starts the disk check program and waits for it to end.
 * Nothing is returned: a failed map query ends the pass silently, while a failed check is reported
 * as fatal.
 */
#include "drives/DiskCheck.h"

#include "base/HardErrorPopupsOff.h"
#include "base/PersonPort.h"
#include "base/ServiceState.h"
#include "drives/DriveEnumeration.h"
#include "platform/kernel/Drives.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Programs.h"

#include <cctype>
#include <cstring>

namespace {

// "CHKDSK.COM", zero, "X: /f", zero, zero: the two-string argument form.
void BuildArguments(char letter, char* text) {
    size_t nameLength = std::strlen(DISK_CHECK_PROGRAM);
    std::memcpy(text, DISK_CHECK_PROGRAM, nameLength + 1);
    // The second string starts behind the first one's zero. With "CHKDSK.COM" that is offset 11,
    // and the final zero lands at offset 17, so 18 bytes of the caller's 32 are used.
    char* arguments = text + nameLength + 1;
    arguments[0] = letter;
    std::memcpy(arguments + 1, ": /f", 5);
    arguments[6] = '\0';
}

} // namespace

void CheckDrivesBeforeStart() {
    uint16_t current = 0;
    uint32_t map = 0;
    if (qrx::QueryCurrentDrive(&current, &map) != 0)
        return;
    for (char letter = 'C'; letter <= 'Z'; ++letter) {
        if ((map & (1u << (letter - 'A'))) && IsEligibleDrive(letter))
            RunDiskCheck(letter);
    }
}

void RunDiskCheck(char letter) {
    uint16_t drive =
        static_cast<uint16_t>(std::toupper(static_cast<unsigned char>(letter)) - 'A' + 1);
    qrx::FsAllocation allocation{};
    uint16_t rc = 0;
    {
        HardErrorPopupsOff popupsOff;
        rc = qrx::QueryFsAllocation(drive, &allocation);
    }
    // Only a drive that answers 6 asks for a check.
    if (rc != qrx::RC_INVALID_HANDLE)
        return;

    char arguments[32] = {};
    BuildArguments(letter, arguments);
    char failName[qrx::MAX_PATH_LENGTH] = {};
    qrx::ResultCodes codes{};
    rc = qrx::ExecuteProgram(failName, sizeof failName, qrx::EXEC_SYNC, arguments, nullptr, &codes,
                             DISK_CHECK_PROGRAM);
    if (rc != 0 || codes.terminationCode != qrx::TERM_NORMAL || codes.resultCode != 0) {
        MessageArgument name(DISK_CHECK_PROGRAM);
        ReportError(1, 135, 0, &name, 1, ERR_FATAL + ERR_ALLOW_EXIT, serviceState.frameWindow);
    }
}
