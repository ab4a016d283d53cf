/*
 * Checks how the kernel layer presents drives, diskette media and devices, by running its calls
 * against small machines made up for each case. A test describes its drives through the fixture,
 * calls Load to put the description in force, and then compares result codes and figures with what
 * was described. Two ways of naming a drive run through the tests: the media calls take a letter,
 * while the volume and allocation queries take a number counted from 1 for A. Which medium is
 * inserted is shared state that outlives a single call, so later steps in a test depend on earlier
 * InsertMedium calls, also across threads and processes.
 */
#include "platform/kernel/DeviceHandles.h"
#include "platform/kernel/Devices.h"
#include "platform/kernel/Drives.h"
#include "platform/kernel/FileInfo.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Machine.h"
#include "tests/support/MachineFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// The largest value a signed 32-bit integer holds, 2^31 - 1. It is typed through its suffix as
// 64-bit, so comparisons with byte counts are not narrowed.
constexpr uint64_t MOST_BYTES = 0x7FFFFFFFull;

// Widens the unit count before multiplying, so the whole product is computed in 64 bits. In 32
// bits a figure over the limit could wrap round to a small one and pass the checks that use this.
uint64_t Bytes(const qrx::FsAllocation& a, uint32_t units) {
    return static_cast<uint64_t>(units) * a.sectorsPerUnit * a.bytesPerSector;
}

// f_bavail counts blocks of f_frsize bytes, so those two belong together; the cast keeps the
// product in 64 bits. If statvfs fails, the test is marked failed and the zeroed structure yields
// 0 free bytes.
uint64_t HostFreeBytes(const std::string& folder) {
    struct statvfs host {};
    EXPECT_EQ(statvfs(folder.c_str(), &host), 0);
    return static_cast<uint64_t>(host.f_bavail) * host.f_frsize;
}

TEST(DriveMap, CurrentDriveIsTheBootDriveAndTheMapHasEveryLetter) {
    MachineFixture m;
    m.Boot('D').Drive('C').Drive('D').Drive('N', "network").Diskette('A', {"DISK 0"}, 1);
    m.Load();
    uint16_t drive = 0;
    uint32_t map = 0;
    ASSERT_EQ(qrx::QueryCurrentDrive(&drive, &map), qrx::RC_OK);
    // Drive numbers count from 1, so D is 4, while the map below counts its bits from 0: D is bit
    // 3 and N, the fourteenth letter, is bit 13.
    EXPECT_EQ(drive, 4);
    EXPECT_EQ(map, (1u << 0) | (1u << 2) | (1u << 3) | (1u << 13));
}

TEST(Attachment, LocalOrRemoteWithTheFileSystemName) {
    MachineFixture m;
    m.Drive('C').Drive('E', "cdrom").Drive('N', "network").Drive('F', "fixed", "fs = \"QXFS\"");
    // The last number is the medium inserted at the start, counted from 1, and 0 leaves the drive
    // empty. A is empty on purpose: its attachment must still be answered, with FAT as the file
    // system.
    m.Diskette('A', {"DISK 0"}, 0).Diskette('R', {"X"}, 1, "3.5", "removable");
    m.Load();
    struct Case {
        const char* device;
        uint16_t type;
        const char* fs;
    } cases[] = {
        {"C:", qrx::ATTACH_LOCAL_DRIVE, "QVFS"},   {"E:", qrx::ATTACH_LOCAL_DRIVE, "CDFS"},
        {"N:", qrx::ATTACH_REMOTE_DRIVE, "NETFS"}, {"f:", qrx::ATTACH_LOCAL_DRIVE, "QXFS"},
        {"A:", qrx::ATTACH_LOCAL_DRIVE, "FAT"},    {"R:", qrx::ATTACH_LOCAL_DRIVE, "FAT"},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so a name left by the previous drive cannot satisfy the
        // comparisons.
        qrx::FsAttachment a{};
        ASSERT_EQ(qrx::QueryFsAttachment(c.device, &a), qrx::RC_OK) << c.device;
        EXPECT_EQ(a.type, c.type) << c.device;
        EXPECT_STREQ(a.fsName, c.fs) << c.device;
        // The "f:" case asks in lower case, and the name must come back in upper case.
        EXPECT_EQ(a.deviceName[0], std::toupper(c.device[0])) << c.device;
        EXPECT_STREQ(a.deviceName + 1, ":");
    }
    qrx::FsAttachment a{};
    EXPECT_EQ(qrx::QueryFsAttachment("Q:", &a), qrx::RC_INVALID_DRIVE);
    // Only a letter and a colon name a drive here. A root path is refused with the same code as a
    // letter that has no drive.
    EXPECT_EQ(qrx::QueryFsAttachment("C:\\", &a), qrx::RC_INVALID_DRIVE);
}

TEST(Allocation, FreeSpaceIsCappedByTheDescription) {
    MachineFixture m;
    m.Drive('C').Drive('D', "fixed", "free = \"10M\"").Drive('E', "fixed", "free = \"5000\"");
    m.Load();
    // The cap only lowers the host's figure. With less than 10 MB free on the host, the check for
    // exactly 10 MB below could not hold, so the test stops here with the reason.
    ASSERT_GE(HostFreeBytes(m.HostPath("D:")), 10u << 20) << "the host needs 10 MB free";

    qrx::FsAllocation d{};
    ASSERT_EQ(qrx::QueryFsAllocation(4, &d), qrx::RC_OK);
    EXPECT_EQ(d.bytesPerSector, 512);
    EXPECT_EQ(d.sectorsPerUnit, 8u);
    // 10 MB is 10485760 bytes, which is 2560 units of 8 * 512 = 4096 bytes with nothing left over,
    // so equality can be asked for.
    EXPECT_EQ(Bytes(d, d.freeUnits), 10u << 20);
    EXPECT_LE(d.freeUnits, d.units);

    qrx::FsAllocation e{};
    ASSERT_EQ(qrx::QueryFsAllocation(5, &e), qrx::RC_OK);
    EXPECT_EQ(e.freeUnits, 1u) << "5000 bytes hold one whole 4096-byte unit";
}

TEST(Allocation, FiguresNeverPassTwoGigabytesLessOne) {
    MachineFixture m;
    // A cap above what 32-bit callers can hold, and none at all.
    m.Drive('C').Drive('D', "fixed", "free = \"1T\"");
    m.Load();
    // With less free space than this, the host's own figure would be reported and the exact unit
    // counts below would not be reached.
    if (HostFreeBytes(m.HostPath("C:")) <= MOST_BYTES)
        GTEST_SKIP() << "the cap shows only on a host file system with more than 2 GiB free";
    // Number 0 is accepted as well as the two described drives and must obey the same limit. C has
    // no cap of its own and D has one far above the limit, so both must be cut.
    for (uint16_t drive : {0, 3, 4}) {
        qrx::FsAllocation a{};
        ASSERT_EQ(qrx::QueryFsAllocation(drive, &a), qrx::RC_OK) << drive;
        EXPECT_LE(Bytes(a, a.units), MOST_BYTES) << drive;
        EXPECT_LE(Bytes(a, a.freeUnits), MOST_BYTES) << drive;
        EXPECT_LE(a.freeUnits, a.units) << drive;
        // Cut at the most whole units, not below it.
        EXPECT_EQ(a.units, MOST_BYTES / 4096) << drive;
        // 2147483647 / 4096 gives 524287 whole units, or 2147479552 bytes, 4095 short of the
        // limit.
        EXPECT_EQ(a.freeUnits, MOST_BYTES / 4096) << drive;
        // The product callers compute in 32 bits stays positive.
        int32_t freeBytes = static_cast<int32_t>(a.freeUnits * a.sectorsPerUnit * a.bytesPerSector);
        // One unit more would make the product 2^31, which turns negative as a signed 32-bit
        // number.
        EXPECT_GE(freeBytes, 0) << drive;
    }
}

TEST(Allocation, DriveStatesAnswerTheirCodes) {
    MachineFixture m;
    m.Drive('C').Drive('D', "fixed", "needs-check = true");
    m.Diskette('A', {"DISK 0", "DISK 1"}, 0).Diskette('B', {"DISK 0"}, 1);
    m.Load();
    // Number 27 lies one past Z and gives the same code as the unused letter G. A drive that needs
    // checking has a code of its own, distinct from an empty one.
    struct Case {
        uint16_t drive;
        qrx::Result rc;
    } cases[] = {
        {1, qrx::RC_NOT_READY},      // empty diskette drive
        {2, qrx::RC_OK},             // diskette in the drive
        {4, qrx::RC_INVALID_HANDLE}, // needs checking
        {7, qrx::RC_INVALID_DRIVE},  // no drive G
        {27, qrx::RC_INVALID_DRIVE},
    };
    for (const Case& c : cases) {
        qrx::FsAllocation a{};
        EXPECT_EQ(qrx::QueryFsAllocation(c.drive, &a), c.rc) << c.drive;
    }
    // The letter here and the number 1 below name the same drive. Medium 2 is the second label in
    // the list, since media count from 1.
    ASSERT_EQ(qrx::InsertMedium('A', 2), qrx::RC_OK);
    qrx::FsAllocation a{};
    EXPECT_EQ(qrx::QueryFsAllocation(1, &a), qrx::RC_OK);
    // The medium's folder taken away on the host: the drive is not ready.
    ASSERT_EQ(rmdir(m.MediumHostPath('A', 2).c_str()), 0);
    // No InsertMedium call came between the two queries, so the answer has to follow the state of
    // the host folder when asked, not only the number of the inserted medium.
    EXPECT_EQ(qrx::QueryFsAllocation(1, &a), qrx::RC_NOT_READY);
}

TEST(VolumeLabel, DisketteShowsItsInsertedMedium) {
    MachineFixture m;
    m.Drive('C', "fixed", "label = \"QUARIX\"").Diskette('A', {"DISK 0", "DISK 1"}, 1);
    m.Load();
    // Room for eleven characters and the closing zero.
    char label[12] = {};
    ASSERT_EQ(qrx::QueryVolumeLabel(3, label, sizeof label), qrx::RC_OK);
    EXPECT_STREQ(label, "QUARIX");
    ASSERT_EQ(qrx::QueryVolumeLabel(1, label, sizeof label), qrx::RC_OK);
    EXPECT_STREQ(label, "DISK 0");

    EXPECT_EQ(qrx::MediaCount('A'), 2);
    // The lower-case letter reaches the same drive, as the upper-case query after it confirms.
    ASSERT_EQ(qrx::InsertMedium('a', 2), qrx::RC_OK);
    EXPECT_EQ(qrx::InsertedMedium('A'), 2);
    ASSERT_EQ(qrx::QueryVolumeLabel(1, label, sizeof label), qrx::RC_OK);
    EXPECT_STREQ(label, "DISK 1");

    // Medium 0 takes the diskette out and succeeds as a change; it is the later query that reports
    // the drive as not ready.
    ASSERT_EQ(qrx::InsertMedium('A', 0), qrx::RC_OK);
    EXPECT_EQ(qrx::QueryVolumeLabel(1, label, sizeof label), qrx::RC_NOT_READY);
    // "QUARIX" needs seven bytes with its closing zero. A buffer of four gets an error code rather
    // than a shortened label reported as success.
    EXPECT_EQ(qrx::QueryVolumeLabel(3, label, 4), qrx::RC_BUFFER_OVERFLOW);
}

TEST(Changer, RefusesWhatNoPersonCouldDo) {
    MachineFixture m;
    m.Drive('C').Diskette('A', {"DISK 0"}, 1);
    m.Load();
    EXPECT_EQ(qrx::InsertMedium('A', 2), qrx::RC_INVALID_PARAMETER);
    EXPECT_EQ(qrx::InsertedMedium('A'), 1) << "a refused change leaves the medium";
    // The three refusals differ: a number past the drive's media, a drive that exists but takes no
    // media, and a letter without a drive.
    EXPECT_EQ(qrx::InsertMedium('C', 1), qrx::RC_NOT_SUPPORTED);
    EXPECT_EQ(qrx::InsertMedium('Q', 1), qrx::RC_INVALID_DRIVE);
    // A drive without changeable media answers 0, the same as an empty diskette drive, so 0 alone
    // does not tell them apart.
    EXPECT_EQ(qrx::InsertedMedium('C'), 0);
}

// The presenter changes media on its own thread while the worker reads the
// drive: every reader sees one whole medium, or an empty drive.
TEST(Changer, ReadersSeeAWholeMediumOrNoneWhileItChanges) {
    MachineFixture m;
    m.Drive('C').Diskette('A', {"DISK 0", "DISK 1"}, 1);
    m.MediumFile('A', 1, "F.TXT", "one").MediumFile('A', 2, "F.TXT", "two");
    m.Load();
    std::atomic<bool> done{false};
    std::thread changer([&] {
        // The cycle is out, first, second: i = 0 empties the drive, 1 puts in "DISK 0" and 2 puts
        // in "DISK 1". Readers therefore meet both media and the gap between them.
        for (uint16_t i = 0; i < 3000; ++i)
            (void)qrx::InsertMedium('A', i % 3); // 0 to 2 of the drive's two: always taken
        done = true;
    });
    int reads = 0;
    // The second condition forces at least one pass even if the changer finishes before this
    // thread gets here; otherwise the test could pass without reading anything.
    while (!done || reads == 0) {
        ++reads;
        qrx::FileHandle h = qrx::NO_HANDLE;
        uint16_t action = 0;
        qrx::Result rc = qrx::OpenFile("A:\\F.TXT", &h, &action, 0, 0, qrx::OPEN_IF_EXISTS,
                                       qrx::ACCESS_READ | qrx::SHARE_DENY_NONE);
        if (rc == qrx::RC_OK) {
            char text[8] = {};
            uint32_t got = 0;
            // The diskette may be changed between the open and this read. A file already opened
            // must stay readable to its end, so not-ready is accepted from the open only.
            EXPECT_EQ(qrx::ReadFile(h, text, sizeof text - 1, &got), qrx::RC_OK);
            (void)qrx::CloseFile(h);
            std::string content(text, got);
            ASSERT_TRUE(content == "one" || content == "two") << content;
        } else {
            ASSERT_EQ(rc, qrx::RC_NOT_READY);
        }
        // Left unset because the check below looks at it only after RC_OK. It is not compared with
        // the file's content: the medium may change between the calls, and only each single answer
        // has to be whole.
        char label[12];
        rc = qrx::QueryVolumeLabel(1, label, sizeof label);
        ASSERT_TRUE(
            rc == qrx::RC_NOT_READY ||
            (rc == qrx::RC_OK && (!std::strcmp(label, "DISK 0") || !std::strcmp(label, "DISK 1"))))
            << rc;
        qrx::FsAllocation a{};
        rc = qrx::QueryFsAllocation(1, &a);
        ASSERT_TRUE(rc == qrx::RC_OK || rc == qrx::RC_NOT_READY) << rc;
    }
    // The changer uses `done` by reference and the machine's drive, so it must end before either
    // goes out of scope.
    changer.join();
}

TEST(Changer, FixtureFilesOfADisketteDriveLieOnTheInsertedMedium) {
    MachineFixture m;
    m.Drive('C').Diskette('A', {"DISK 0", "DISK 1"}, 2).File("A:\\KVT$DISK", "label");
    m.Load();
    qrx::FileHandle h = qrx::NO_HANDLE;
    uint16_t action = 0;
    ASSERT_EQ(qrx::OpenFile("A:\\KVT$DISK", &h, &action, 0, 0, qrx::OPEN_IF_EXISTS,
                            qrx::ACCESS_READ | qrx::SHARE_DENY_NONE),
              qrx::RC_OK);
    (void)qrx::CloseFile(h);
    // The drive starts with medium 2, so a file described by its drive path is placed in that
    // medium's folder, not in the first one's.
    EXPECT_EQ(m.HostPath("A:\\KVT$DISK"), m.MediumHostPath('A', 2) + "/KVT$DISK");
}

// Runs `work` in another process of the machine; its exit status.
int InAnotherProcess(const std::function<int()>& work) {
    pid_t child = fork();
    // _exit ends the child without running exit handlers, destructors or buffer flushes inherited
    // from the test program, so the fixture is not torn down twice and pending output is not
    // printed twice. Only the low eight bits of the result reach the parent.
    if (child == 0)
        _exit(work());
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal yields -1, which no exit status from 0 to 255 can equal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A diskette drive is one device for every program of the machine: the
// unpack tool, started before the person changed the diskette, reads the
// new one.
TEST(Changer, EveryProcessOfTheMachineSeesTheMediumPutIn) {
    MachineFixture m;
    m.Drive('C').Diskette('A', {"DISK 0", "DISK 1"}, 1).MediumFile('A', 2, "TWO.TXT", "2");
    m.Load();
    // Looks at the drive before the change, so this process has already met medium 1. The same
    // question after the change then shows that it does not hold on to an old answer.
    ASSERT_FALSE(qrx::PathExists("A:\\TWO.TXT"));

    // The child works on its own copy of memory after the fork, so the change can reach this
    // process only through something shared outside that memory.
    EXPECT_EQ(InAnotherProcess([] { return qrx::InsertMedium('A', 2); }), 0);
    EXPECT_EQ(qrx::InsertedMedium('A'), 2);
    EXPECT_TRUE(qrx::PathExists("A:\\TWO.TXT"));
    char label[12] = "";
    EXPECT_EQ(qrx::QueryVolumeLabel(1, label, sizeof label), qrx::RC_OK);
    EXPECT_STREQ(label, "DISK 1");

    // A program started afterwards loads the description and finds medium 2.
    std::string description = m.DescriptionPath();
    // The child first inherits this process's machine, so it loads the description itself to act
    // as a newly started program. The description names medium 1 as inserted, and the expected 2
    // shows that the later change wins. Status 10 marks a failed load and cannot be mistaken for a
    // medium number of this drive.
    EXPECT_EQ(InAnotherProcess([&] {
                  qrx::MachineDescription machine;
                  std::string error;
                  if (!qrx::LoadMachine(description, &machine, &error))
                      return 10;
                  qrx::UseMachine(machine);
                  return static_cast<int>(qrx::InsertedMedium('A'));
              }),
              2);
    ASSERT_EQ(qrx::InsertMedium('A', 0), qrx::RC_OK);
    // Here the parent empties the drive and the child looks, the opposite direction to the first
    // change.
    EXPECT_EQ(InAnotherProcess([] { return qrx::PathExists("A:\\TWO.TXT") ? 1 : 0; }), 0);
}

TEST(Changer, MediaPutInBeforeTheDescriptionWasWrittenCountForNothing) {
    MachineFixture m;
    m.Drive('C').Diskette('A', {"DISK 0", "DISK 1"}, 1);
    m.Load();
    ASSERT_EQ(qrx::InsertMedium('A', 2), qrx::RC_OK);
    // That was an earlier run (its media file, beside the description, is
    // an hour old); the next run writes its description anew.
    std::string media = m.DescriptionPath() + ".media";
    // Sets both the access and the modification time back. The description written by the next
    // Load is then clearly newer than the media file, without sleeping or relying on the clock's
    // resolution.
    struct timespec hourAgo[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, media.c_str(), hourAgo, 0), 0);
    m.Load();
    // Back to the medium the description names, not the 2 put in before it was rewritten.
    EXPECT_EQ(qrx::InsertedMedium('A'), 1);
}

// The switch belongs to the process, not to a fixture, so it carries over between tests. The final
// Load turns it on again, which also leaves it on for tests that run afterwards.
TEST(HardErrorPopups, SwitchOffAndOn) {
    ASSERT_EQ(qrx::SetHardErrorPopups(false), qrx::RC_OK);
    EXPECT_FALSE(qrx::HardErrorPopupsOn());
    ASSERT_EQ(qrx::SetHardErrorPopups(true), qrx::RC_OK);
    EXPECT_TRUE(qrx::HardErrorPopupsOn());
    // A new machine starts with them on, as a fresh process does.
    ASSERT_EQ(qrx::SetHardErrorPopups(false), qrx::RC_OK);
    MachineFixture m;
    m.Drive('C');
    m.Load();
    EXPECT_TRUE(qrx::HardErrorPopupsOn());
}

// ---- Device requests --------------------------------------------------------

qrx::FileHandle OpenDrive(const char* name, qrx::Result* rc) {
    // The caller learns of a failure through `rc` and must close a handle it was given with
    // CloseDevice.
    qrx::FileHandle h = qrx::NO_HANDLE;
    *rc = qrx::OpenDevice(name, qrx::OPEN_DRIVE | qrx::ACCESS_READ | qrx::SHARE_DENY_NONE, &h);
    return h;
}

TEST(DriveDevice, RemovableMediaAndSectorsPerTrack) {
    MachineFixture m;
    m.Drive('C').Drive('E', "cdrom").Drive('N', "network");
    m.Diskette('A', {"DISK 0"}, 1, "3.5").Diskette('B', {"DISK 0"}, 1, "5.25");
    m.Diskette('R', {"X"}, 1, "3.5", "removable");
    m.Load();
    struct Case {
        const char* drive;
        // The byte the media request returns: 0 for a drive whose medium can be taken out, 1 for
        // the rest. The CD-ROM and network drives count as fixed here.
        uint8_t fixed;
        uint16_t sectorsPerTrack; // 0: not checked
        uint16_t notRemovable;
    } cases[] = {
        {"A:", 0, 18, 0}, {"B:", 0, 15, 0}, {"R:", 0, 0, 0},
        {"C:", 1, 0, 1},  {"E:", 1, 0, 1},  {"N:", 1, 0, 1},
    };
    for (const Case& c : cases) {
        qrx::Result rc = 0;
        qrx::FileHandle h = OpenDrive(c.drive, &rc);
        ASSERT_EQ(rc, qrx::RC_OK) << c.drive;
        // Starts as neither 0 nor 1, so a request that reports success without writing its answer
        // fails the comparison.
        uint8_t media = 0xFF;
        EXPECT_EQ(qrx::DeviceRequest(h, qrx::DEVICE_CATEGORY_DISK, qrx::DISK_REMOVABLE_MEDIA,
                                     nullptr, 0, &media, 1),
                  qrx::RC_OK);
        EXPECT_EQ(media, c.fixed) << c.drive;
        qrx::DeviceParameters p{};
        EXPECT_EQ(qrx::DeviceRequest(h, qrx::DEVICE_CATEGORY_DISK, qrx::DISK_DEVICE_PARAMETERS,
                                     nullptr, 0, &p, sizeof p),
                  qrx::RC_OK);
        if (c.sectorsPerTrack) {
            EXPECT_EQ(p.sectorsPerTrack, c.sectorsPerTrack) << c.drive;
        } else {
            // A disk is as large as the host file system under it (its medium's).
            EXPECT_NE(p.largeTotalSectors, 0u) << c.drive;
        }
        EXPECT_NE(p.sectorsPerTrack, 0) << c.drive;
        EXPECT_NE(p.bytesPerSector, 0) << c.drive;
        // Bit 0 of the attributes must agree with the media byte above; the other bits are not
        // checked.
        EXPECT_EQ(p.deviceAttributes & 1, c.notRemovable) << c.drive;
        EXPECT_TRUE(qrx::CloseDevice(h));
    }
}

TEST(DriveDevice, OpeningAnEmptyOrMissingDrive) {
    MachineFixture m;
    m.Drive('C').Diskette('A', {"DISK 0"}, 0);
    m.Load();
    qrx::Result rc = 0;
    // The returned handle is dropped because the open is expected to fail, leaving nothing to
    // close.
    OpenDrive("A:", &rc);
    EXPECT_EQ(rc, qrx::RC_NOT_READY);
    OpenDrive("G:", &rc);
    EXPECT_EQ(rc, qrx::RC_INVALID_DRIVE);

    // Taken out after the open: the parameters need a medium.
    ASSERT_EQ(qrx::InsertMedium('A', 1), qrx::RC_OK);
    qrx::FileHandle h = OpenDrive("a:", &rc);
    ASSERT_EQ(rc, qrx::RC_OK);
    ASSERT_EQ(qrx::InsertMedium('A', 0), qrx::RC_OK);
    qrx::DeviceParameters p{};
    // The handle outlives the medium: the request is refused as not ready, not as an invalid
    // handle, and closing still succeeds afterwards.
    EXPECT_EQ(qrx::DeviceRequest(h, qrx::DEVICE_CATEGORY_DISK, qrx::DISK_DEVICE_PARAMETERS, nullptr,
                                 0, &p, sizeof p),
              qrx::RC_NOT_READY);
    EXPECT_TRUE(qrx::CloseDevice(h));
}

TEST(DriveDevice, RequestErrors) {
    MachineFixture m;
    m.Drive('C');
    m.Load();
    qrx::Result rc = 0;
    qrx::FileHandle h = OpenDrive("C:", &rc);
    ASSERT_EQ(rc, qrx::RC_OK);
    // Too small for the device parameters, yet large enough for the one-byte media answer
    // requested later.
    uint8_t small[2];
    EXPECT_EQ(qrx::DeviceRequest(h, qrx::DEVICE_CATEGORY_DISK, qrx::DISK_DEVICE_PARAMETERS, nullptr,
                                 0, small, sizeof small),
              qrx::RC_BUFFER_OVERFLOW);
    EXPECT_EQ(qrx::DeviceRequest(h, qrx::DEVICE_CATEGORY_DISK, 0x7F, nullptr, 0, small, 2),
              qrx::RC_BAD_COMMAND);
    // The same machine request is answered on the OEMHLP$ device in the tests below; on a drive's
    // handle it is an unknown command.
    EXPECT_EQ(qrx::DeviceRequest(h, qrx::DEVICE_CATEGORY_MACHINE, qrx::MACHINE_QUERY_INFO, nullptr,
                                 0, small, 2),
              qrx::RC_BAD_COMMAND);
    EXPECT_TRUE(qrx::CloseDevice(h));
    // `h` still holds the old number, so the refusal must come from the handle having been closed.
    // The second close likewise returns false.
    EXPECT_EQ(qrx::DeviceRequest(h, qrx::DEVICE_CATEGORY_DISK, qrx::DISK_REMOVABLE_MEDIA, nullptr,
                                 0, small, 1),
              qrx::RC_INVALID_HANDLE)
        << "a closed handle";
    EXPECT_FALSE(qrx::CloseDevice(h));
}

TEST(MachineDevice, AnswersTheFirmwareWords) {
    MachineFixture m;
    m.Drive('C').Toml("[machine]\nmodel = 0xF8\nsubmodel = 0x09\nrevision = 0x01");
    m.Load();
    qrx::FileHandle h = qrx::NO_HANDLE;
    ASSERT_EQ(qrx::OpenDevice("\\DEV\\OEMHLP$", qrx::ACCESS_READWRITE | qrx::SHARE_DENY_NONE, &h),
              qrx::RC_OK);
    uint8_t data[8];
    // The filler makes the zero high bytes count: they match only if the request writes all eight
    // bytes.
    std::memset(data, 0xAA, sizeof data);
    ASSERT_EQ(qrx::DeviceRequest(h, qrx::DEVICE_CATEGORY_MACHINE, qrx::MACHINE_QUERY_INFO, nullptr,
                                 0, data, sizeof data),
              qrx::RC_OK);
    // Four 16-bit words: model, submodel, revision, present.
    const uint8_t expected[8] = {0xF8, 0, 0x09, 0, 0x01, 0, 1, 0};
    // Each word has its low byte first, so model 0xF8 is stored as F8 00 and the closing present
    // word, 1, as 01 00.
    EXPECT_EQ(std::memcmp(data, expected, sizeof data), 0);
    EXPECT_EQ(qrx::DeviceRequest(h, qrx::DEVICE_CATEGORY_MACHINE, qrx::MACHINE_QUERY_INFO, nullptr,
                                 0, data, 4),
              qrx::RC_BUFFER_OVERFLOW);
    EXPECT_TRUE(qrx::CloseDevice(h));
}

TEST(MachineDevice, WithoutFirmwareDataTheRequestFails) {
    MachineFixture m;
    m.Drive('C');
    m.Load();
    qrx::FileHandle h = qrx::NO_HANDLE;
    // The device opens even when the description has no machine section; only the query fails. The
    // name is also given with forward slashes and in lower case, which must find the same device.
    ASSERT_EQ(qrx::OpenDevice("/dev/oemhlp$", qrx::ACCESS_READ, &h), qrx::RC_OK);
    uint8_t data[8] = {};
    EXPECT_EQ(qrx::DeviceRequest(h, qrx::DEVICE_CATEGORY_MACHINE, qrx::MACHINE_QUERY_INFO, nullptr,
                                 0, data, sizeof data),
              qrx::RC_BAD_COMMAND);
    EXPECT_TRUE(qrx::CloseDevice(h));
    EXPECT_EQ(qrx::OpenDevice("\\DEV\\NOSUCH$", qrx::ACCESS_READ, &h), qrx::RC_FILE_NOT_FOUND);
}

TEST(DevicePaths, WhatGoesToTheDeviceSide) {
    struct Case {
        const char* path;
        uint16_t mode;
        bool device;
    } cases[] = {
        {"C:", qrx::OPEN_DRIVE, true},
        {"C:", 0, false},
        {"\\DEV\\OEMHLP$", 0, true},
        {"/dev/OEMHLP$", 0, true},
        {"C:\\DEV\\OEMHLP$", 0, false},
        {"\\DEVICES\\X", 0, false},
        {"C:\\X", qrx::OPEN_DRIVE, false},
        {"\\DEV", 0, false},
        {"\\D", 0, false},
    };
    // No machine is loaded, so the decision rests on the text and the mode alone. OPEN_DRIVE turns
    // a bare "C:" into a device but not "C:\X", and a device name behind a drive letter stays a
    // file. "\DEV" and "\D" are shorter than the full prefix and must not match.
    for (const Case& c : cases)
        EXPECT_EQ(qrx::IsDevicePath(c.path, c.mode), c.device) << c.path;
}

TEST(DevicePaths, NoInheritMakesThePrivateHandle) {
    MachineFixture m;
    m.Drive('C');
    m.Load();
    qrx::FileHandle h = qrx::NO_HANDLE;
    ASSERT_EQ(qrx::OpenDevice("C:", qrx::OPEN_DRIVE | qrx::OPEN_NO_INHERIT, &h), qrx::RC_OK);
    // The handle's number is used as a host descriptor. FD_CLOEXEC closes it when the process
    // starts another program, which is how a private handle is kept from a child program; without
    // the flag, as checked below, it stays open across that step.
    EXPECT_TRUE(fcntl(static_cast<int>(h), F_GETFD) & FD_CLOEXEC);
    EXPECT_TRUE(qrx::CloseDevice(h));
    ASSERT_EQ(qrx::OpenDevice("C:", qrx::OPEN_DRIVE, &h), qrx::RC_OK);
    EXPECT_FALSE(fcntl(static_cast<int>(h), F_GETFD) & FD_CLOEXEC);
    EXPECT_TRUE(qrx::CloseDevice(h));
}

} // namespace
