/*
 * Covers how drives are sorted into remote, removable and eligible, and what is built on that: the
 * list of drive records, the file system type and the search for a file across drives. Most tests
 * lay out a machine with several kinds of drive, load it, and compare the letters that come back.
 * Some remove a drive's host folder after Load, which leaves the letter assigned but the root out
 * of reach. Drive records come from the memory pool and are freed by the test.
 */
#include "drives/DriveEnumeration.h"
#include "base/MemoryPool.h"
#include "drives/DriveRecord.h"
#include "drives/FileSystemType.h"
#include "drives/FixedDriveSearch.h"
#include "platform/kernel/Drives.h"
#include "tests/support/MachineFixture.h"
#include "tests/support/PoolReleaseAtEnd.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// Joins the letters into one string, so that a single comparison checks both the members and the
// order of the list.
std::string Letters(DriveRecord* list) {
    std::string letters;
    for (DriveRecord* d = list; d; d = d->next)
        letters += d->letter;
    return letters;
}

void FreeDrives(DriveRecord** list) {
    while (*list) {
        // The successor has to be read before the record goes back to the pool. The caller's head
        // moves along and ends as null.
        DriveRecord* next = (*list)->next;
        PoolFree(*list);
        *list = next;
    }
}

// A machine with one drive of every kind the tool meets.
void LayOutMixedMachine(MachineFixture& m) {
    // The last number picks the medium in the drive, counted from 1; 0 leaves the drive empty, as
    // in B and G.
    m.Diskette('A', {"DISK 0"}, 1);
    m.Diskette('B', {"DISK 0"}, 0);
    m.Drive('C');
    m.Drive('D', "network");
    m.Drive('E', "cdrom");
    m.Diskette('F', {"MEDIUM"}, 1, "3.5", "removable");
    m.Diskette('G', {"MEDIUM"}, 0, "3.5", "removable");
    m.Drive('H');
    m.Drive('J');
}

} // namespace

TEST(DriveEligibility, EachKindOfDrive) {
    MachineFixture m;
    LayOutMixedMachine(m);
    m.Load();
    // J is assigned but its root cannot be reached.
    std::filesystem::remove_all(m.HostPath("J:\\"));

    struct Case {
        char letter;
        bool remote;
        bool removable;
        bool eligible;
    } cases[] = {
        {'C', false, false, true},  // fixed
        {'D', true, false, false},  // network
        {'E', false, false, true},  // CD drive: opened, never asked, fixed
        {'F', false, true, false},  // removable with a medium
        {'G', false, true, false},  // removable without a medium: not ready
        {'H', false, false, true},  // second fixed disk
        {'J', false, false, false}, // root unreachable
        {'K', true, false, false},  // no drive at all counts as remote
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.letter));
        EXPECT_EQ(IsRemoteDrive(c.letter), c.remote);
        // For a remote drive the removable question is not asked, so that column has no effect in
        // the rows for D and K.
        if (!c.remote) {
            EXPECT_EQ(IsRemovableDrive(c.letter), c.removable);
        }
        EXPECT_EQ(IsEligibleDrive(c.letter), c.eligible);
    }
    // Must hold after the whole loop, including the drives that are not ready, unreachable or
    // missing.
    EXPECT_TRUE(qrx::HardErrorPopupsOn());
}

TEST(DriveEligibility, DisketteDrivesAreRemovableWithOrWithoutMedium) {
    MachineFixture m;
    LayOutMixedMachine(m);
    m.Load();
    EXPECT_TRUE(IsRemovableDrive('A'));
    EXPECT_TRUE(IsRemovableDrive('B'));
    // A lower-case letter has to name the same drive.
    EXPECT_TRUE(IsRemovableDrive('a'));
}

TEST(EnumerateDrives, ListsEligibleDrivesCToZInOrderSkippingDiskettes) {
    MachineFixture m;
    LayOutMixedMachine(m);
    m.Load();
    // Done after Load, so J stays an assigned letter whose root cannot be reached.
    std::filesystem::remove_all(m.HostPath("J:\\"));

    DriveRecord* list = nullptr;
    ASSERT_EQ(EnumerateDrives(&list), 0);
    // Of C to J, D drops out as remote, F and G as removable and J as unreachable. A and B lie
    // before the range.
    EXPECT_EQ(Letters(list), "CEH");
    for (DriveRecord* d = list; d; d = d->next) {
        // A new record has no place in a list box yet, shown by -1, and all its marks are clear.
        EXPECT_EQ(d->listIndex, -1);
        EXPECT_EQ(d->selected, 0);
        EXPECT_EQ(d->inspected, 0);
        EXPECT_EQ(d->empty, 0);
        EXPECT_EQ(d->dialogState, 0);
    }
    FreeDrives(&list);
}

TEST(EnumerateDrives, OnlyHardDiskGivesOneRecordAppendedAfterExisting) {
    MachineFixture m;
    m.Diskette('A', {"DISK 0"}, 1).Drive('C');
    m.Load();
    DriveRecord* list = nullptr;
    ASSERT_EQ(EnumerateDrives(&list), 0);
    EXPECT_EQ(Letters(list), "C");
    // Appends: a second enumeration into the same list adds at the end.
    ASSERT_EQ(EnumerateDrives(&list), 0);
    EXPECT_EQ(Letters(list), "CC");
    FreeDrives(&list);
}

TEST(QueryFileSystemType, ClassifiesTheReportedNameExactly) {
    MachineFixture m;
    m.Drive('C', "fixed", "fs = \"QVFS\"")
        .Drive('D', "fixed", "fs = \"FAT\"")
        .Drive('E', "cdrom")
        .Drive('F', "fixed", "fs = \"qvfs\"")
        .Drive('G', "fixed", "fs = \"JFX\"")
        .Drive('H', "fixed", "fs = \"FAT32\"");
    m.Load();
    // "qvfs" shows that case counts, and "FAT32" that a name merely beginning with FAT is not
    // enough. K has no drive, and a failed query gives the same FS_OTHER as an unknown name.
    struct Case {
        char letter;
        uint16_t type;
    } cases[] = {{'C', FS_QVFS},  {'D', FS_FAT},   {'E', FS_CDFS}, {'F', FS_OTHER},
                 {'G', FS_OTHER}, {'H', FS_OTHER}, {'K', FS_OTHER}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.letter));
        EXPECT_EQ(QueryFileSystemType(c.letter), c.type);
    }
}

TEST(FindFileOnFixedDrive, FindsTheSelectionFileOnTheFirstEligibleDriveThatHasIt) {
    MachineFixture m;
    m.Drive('C').Drive('D', "network").Drive('E').Drive('F');
    m.File("D:\\KVT$_SEL.000", "network copy")
        .File("E:\\KVT$_SEL.000", "x")
        .File("F:\\KVT$_SEL.000", "y");
    m.Load();

    // An array and not a pointer to a literal, because the search writes the drive letter it finds
    // into the path.
    char path[] = "C:\\KVT$_SEL.000";
    EXPECT_TRUE(FindFileOnFixedDrive(path));
    EXPECT_STREQ(path, "E:\\KVT$_SEL.000"); // D is remote, E comes before F
}

TEST(FindFileOnFixedDrive, SelectionFileOnDWhenCLacksIt) {
    MachineFixture m;
    m.Drive('C').Drive('D').File("D:\\KVT$_SEL.000", "x");
    m.Load();
    char path[] = "C:\\KVT$_SEL.000";
    EXPECT_TRUE(FindFileOnFixedDrive(path));
    // Only the letter changes: the C that was passed in becomes D, the first drive holding the
    // file.
    EXPECT_EQ(path[0], 'D');
}

TEST(FindFileOnFixedDrive, LeavesThePathAloneWhenNoDriveHasIt) {
    MachineFixture m;
    m.Diskette('A', {"DISK 0"}, 1).Drive('C').Drive('D');
    // The file exists on the very drive the path names, yet must not be found, since a diskette
    // drive is not eligible.
    m.MediumFile('A', 1, "KVT$_SEL.000", "on the diskette only");
    m.Load();
    char path[] = "A:\\KVT$_SEL.000";
    EXPECT_FALSE(FindFileOnFixedDrive(path));
    // After a miss the caller still has its own path, not the letter of the last drive tried.
    EXPECT_STREQ(path, "A:\\KVT$_SEL.000");
}
