/*
 * Checks how file times and attributes are translated between the packed target form and the host.
 * The time tests fix the zone first, since packed stamps are in local time, and state their
 * expectations as UTC instants. The attribute tests set values through the kernel calls and look
 * at the host's mode bits and its user.DOSATTRIB record, or change the host and read back through
 * the calls. Dates, size and attributes are then tested together by path and by handle, and last
 * on a host that refuses extended attributes.
 */
#include "platform/kernel/ExtendedAttributes.h"
#include "platform/kernel/FileInfo.h"
#include "platform/kernel/Files.h"
#include "tests/kernel_files/HostFiles.h"
#include "tests/kernel_files/HostLimits.h"
#include "tests/support/MachineFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <sys/xattr.h>

using namespace qrx;

namespace {

// Runs the test body in a fixed time zone with a daylight-saving change,
// putting the host's back afterwards.
class TimeZone {
  public:
    // The old value is copied before setenv, which may invalidate the pointer getenv gave. tzset
    // makes the C library take up the new zone.
    explicit TimeZone(const char* zone) {
        const char* old = std::getenv("TZ");
        hadOld_ = old != nullptr;
        if (old)
            old_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    // A variable that was unset is unset again and not set to an empty string, which the C library
    // would treat as a setting of its own.
    ~TimeZone() {
        if (hadOld_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

  private:
    bool hadOld_ = false;
    std::string old_;
};

// A rule in POSIX form, which needs no zone database. The sign counts westward, so CET-1 is one
// hour ahead of UTC. Summer time starts on the last Sunday of March at 02:00, the default hour,
// and ends on the last Sunday of October at 03:00.
constexpr const char* CENTRAL_EUROPE = "CET-1CEST,M3.5.0,M10.5.0/3";

// Seven bits of years since 1980, four of month and five of day. 15 January 2021 is 41 << 9 | 1 <<
// 5 | 15 = 0x522F. The largest year that fits is 1980 + 127 = 2107.
uint16_t Date(int year, int month, int day) {
    return static_cast<uint16_t>((year - 1980) << 9 | month << 5 | day);
}

// Five bits of hour, six of minute and five of second halves, so an odd second is lost: 21 / 2 is
// 10, which reads back as 20.
uint16_t Time(int hour, int minute, int second) {
    return static_cast<uint16_t>(hour << 11 | minute << 5 | second / 2);
}

// Uses timegm, which ignores the zone set by the test. The expected instants therefore do not come
// from the conversion being tested.
std::time_t Utc(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return timegm(&tm);
}

} // namespace

TEST(FatDateTime, PacksInLocalTimeWithTheTwoSecondRule) {
    TimeZone zone(CENTRAL_EUROPE);
    // The second and third rows lie two seconds apart as instants, yet their stamps go from
    // 01:59:58 to 03:00:00. The last two rows show that a time outside the range is moved to the
    // nearest end and does not wrap around in the seven bits of the year.
    struct Case {
        std::time_t host;
        uint16_t date;
        uint16_t time;
    } cases[] = {
        {Utc(2021, 1, 15, 11, 30, 21), Date(2021, 1, 15),
         Time(12, 30, 20)}, // odd second rounds down
        {Utc(2021, 3, 28, 0, 59, 58), Date(2021, 3, 28),
         Time(1, 59, 58)},                                             // last minute of winter time
        {Utc(2021, 3, 28, 1, 0, 0), Date(2021, 3, 28), Time(3, 0, 0)}, // the hour jumps
        {Utc(2021, 7, 1, 22, 15, 0), Date(2021, 7, 2), Time(0, 15, 0)},   // summer time: next day
        {Utc(1979, 12, 31, 12, 0, 0), Date(1980, 1, 1), Time(0, 0, 0)},   // before the range
        {Utc(2108, 6, 1, 0, 0, 0), Date(2107, 12, 31), Time(23, 59, 58)}, // after the range
    };
    for (const Case& c : cases) {
        uint16_t date = 0, time = 0;
        PackFatDateTime(c.host, &date, &time);
        EXPECT_EQ(date, c.date) << c.host;
        EXPECT_EQ(time, c.time) << c.host;
    }
}

TEST(FatDateTime, UnpacksToTheSameInstant) {
    TimeZone zone(CENTRAL_EUROPE);
    // The limits apply to local time: the first stamp of 1980 is an instant that in UTC still
    // belongs to 1979.
    struct Case {
        uint16_t date;
        uint16_t time;
        std::time_t host;
    } cases[] = {
        {Date(2021, 1, 15), Time(12, 30, 20), Utc(2021, 1, 15, 11, 30, 20)},
        {Date(2021, 7, 2), Time(0, 15, 0), Utc(2021, 7, 1, 22, 15, 0)},
        {Date(1980, 1, 1), Time(0, 0, 0), Utc(1979, 12, 31, 23, 0, 0)},
        {Date(2107, 12, 31), Time(23, 59, 58), Utc(2107, 12, 31, 22, 59, 58)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UnpackFatDateTime(c.date, c.time), c.host) << c.date << " " << c.time;
}

// Around the zone's changes of offset, and in the hours between, a stamp
// names the instant the C library's own conversion finds.
TEST(FatDateTime, UnpacksAsTheLibraryDoesAroundOffsetChanges) {
    TimeZone zone(CENTRAL_EUROPE);
    for (int day : {27, 28, 29}) {  // 28 March 2021: 02:00 becomes 03:00
        for (int month : {3, 10}) { // 31 October 2021: 03:00 becomes 02:00
            int d = month == 10 ? day + 3 : day;
            for (int hour = 0; hour < 24; ++hour) {
                for (int minute : {0, 30, 59}) {
                    // Built anew for every stamp, because mktime writes its normalised result back
                    // into the structure.
                    std::tm local{};
                    local.tm_year = 2021 - 1900;
                    local.tm_mon = month - 1;
                    local.tm_mday = d;
                    local.tm_hour = hour;
                    local.tm_min = minute;
                    // Leaves it to mktime to decide whether summer time applies. On 28 March 02:30
                    // does not exist and on 31 October it comes twice; in both cases the library's
                    // choice is what counts as right.
                    local.tm_isdst = -1;
                    EXPECT_EQ(UnpackFatDateTime(Date(2021, month, d), Time(hour, minute, 0)),
                              std::mktime(&local))
                        << month << "-" << d << " " << hour << ":" << minute;
                }
            }
        }
    }
}

TEST(FileAttributes, RoundTripThroughTheHost) {
    MachineFixture m;
    m.Drive('C').File("C:\\F.TXT", "f").Folder("C:\\DIR");
    m.Load();
    std::string host = m.HostPath("C:\\F.TXT");
    struct Case {
        uint16_t set;
        const char* xattr;
        bool hostWritable;
    } cases[] = {
        {ATTR_HIDDEN | ATTR_ARCHIVE, "0x22", true},
        {ATTR_SYSTEM, "0x4", true},
        // Read-only is in the record too, for the file server's clients.
        {ATTR_READONLY, "0x1", false},
        {ATTR_READONLY | ATTR_HIDDEN | ATTR_SYSTEM | ATTR_ARCHIVE, "0x27", false},
        {ATTR_NORMAL, "<none>", true},
    };
    // Every row replaces what the one before it set. The last one follows 0x27 and must remove the
    // record altogether and give the write permission back.
    for (const Case& c : cases) {
        ASSERT_EQ(SetFileAttributes("C:\\f.txt", c.set), RC_OK) << c.set;
        // Starts with all bits set, so that a query which stores nothing cannot pass.
        uint16_t got = 0xFFFF;
        ASSERT_EQ(QueryFileAttributes("C:\\F.TXT", &got), RC_OK);
        EXPECT_EQ(got, c.set);
        EXPECT_EQ(HostXattr(host, "user.DOSATTRIB"), c.xattr) << c.set;
        EXPECT_EQ((HostMode(host) & 0222) != 0, c.hostWritable) << c.set;
    }
    uint16_t dir = 0;
    ASSERT_EQ(QueryFileAttributes("C:\\DIR", &dir), RC_OK);
    EXPECT_EQ(dir, ATTR_DIRECTORY);
    // The caller does not pass the directory bit, and the folder keeps it all the same.
    ASSERT_EQ(SetFileAttributes("C:\\DIR", ATTR_HIDDEN), RC_OK);
    ASSERT_EQ(QueryFileAttributes("C:\\DIR", &dir), RC_OK);
    EXPECT_EQ(dir, ATTR_DIRECTORY | ATTR_HIDDEN);
    EXPECT_EQ(QueryFileAttributes("C:\\NONE", &dir), RC_FILE_NOT_FOUND);
    EXPECT_TRUE(PathExists("C:\\F.TXT"));
    EXPECT_FALSE(PathExists("C:\\NONE"));
}

TEST(FileAttributes, ClearingReadOnlyGivesBackWhatTheReadBitsAndUmaskAllow) {
    MachineFixture m;
    m.Drive('C').File("C:\\A.TXT", "a").File("C:\\B.TXT", "b");
    m.Load();
    // Write permission comes back where there is read permission and the umask does not forbid it.
    // 0444 could gain 0222, the umask 022 leaves 0200 of that, and the result is 0644. With 0440
    // and 002 all of 0220 remains, which gives 0660.
    struct Case {
        const char* path;
        mode_t hostMode; // set on the host before
        mode_t umask;
        mode_t after;
    } cases[] = {
        {"C:\\A.TXT", 0444, 022, 0644},
        {"C:\\B.TXT", 0440, 002, 0660},
        {"C:\\A.TXT", 0400, 077, 0600},
    };
    for (const Case& c : cases) {
        std::string host = m.HostPath(c.path);
        chmod(host.c_str(), c.hostMode);
        // The umask belongs to the whole process, so it is put back as soon as the call that
        // depends on it is done.
        mode_t old = umask(c.umask);
        uint16_t attributes = 0;
        EXPECT_EQ(QueryFileAttributes(c.path, &attributes), RC_OK);
        // No DOSATTRIB record was written here: a host mode without write bits is enough for the
        // file to count as read-only.
        EXPECT_EQ(attributes, ATTR_READONLY) << c.path;
        EXPECT_EQ(SetFileAttributes(c.path, ATTR_NORMAL), RC_OK);
        umask(old);
        EXPECT_EQ(HostMode(host), c.after) << c.path << " " << std::oct << c.hostMode;
    }
}

TEST(FileAttributes, ValuesWrittenByOtherToolsAreRead) {
    MachineFixture m;
    m.Drive('C').File("C:\\F.TXT", "f");
    m.Load();
    std::string host = m.HostPath("C:\\F.TXT");
    struct Case {
        // Kept with its length, since one row has zero bytes inside. In that row the text before
        // the first zero byte, 0x20, already names the expected attribute.
        std::string value;
        uint16_t attributes;
    } cases[] = {
        {"0x22", ATTR_HIDDEN | ATTR_ARCHIVE},
        {"0X6", ATTR_HIDDEN | ATTR_SYSTEM},
        {std::string("0x20\0\x04\x00\x04\x00\x00\x00\x20", 12), ATTR_ARCHIVE}, // versioned binary
        {"garbage", 0},
        {"0x10", 0}, // a directory bit on a file is not believed
    };
    for (const Case& c : cases) {
        // With flags 0, setxattr creates the attribute or replaces it, so the rows can follow each
        // other on one file.
        ASSERT_EQ(setxattr(host.c_str(), "user.DOSATTRIB", c.value.data(), c.value.size(), 0), 0);
        uint16_t got = 0xFFFF;
        // The query succeeds even for a record that cannot be understood; the file then simply has
        // no attributes.
        ASSERT_EQ(QueryFileAttributes("C:\\F.TXT", &got), RC_OK);
        EXPECT_EQ(got, c.attributes) << c.value;
    }
}

TEST(FileAttributes, AFileHeldOpenDenyingWritesKeepsItsAttributes) {
    MachineFixture m;
    m.Drive('C').File("C:\\LOCKED.TXT", "l");
    m.Load();
    FileHandle h;
    uint16_t action;
    ASSERT_EQ(OpenFile("C:\\LOCKED.TXT", &h, &action, 0, 0, OPEN_IF_EXISTS,
                       ACCESS_READ | SHARE_DENY_WRITE),
              RC_OK);
    // The file is already normal, so the call would change nothing and is refused nonetheless: the
    // sharing mode decides, even for a handle of the same process.
    EXPECT_EQ(SetFileAttributes("C:\\LOCKED.TXT", ATTR_NORMAL), RC_SHARING_VIOLATION);
    (void)CloseFile(h);
    EXPECT_EQ(SetFileAttributes("C:\\LOCKED.TXT", ATTR_NORMAL), RC_OK);
}

TEST(PathInfo, DatesSizeAndAttributesRoundTrip) {
    TimeZone zone(CENTRAL_EUROPE);
    MachineFixture m;
    m.Drive('C').File("C:\\F.DAT", std::string(5000, 'x'));
    m.Load();
    FileStatus s{};
    ASSERT_EQ(QueryPathInfo("C:\\F.DAT", &s), RC_OK);
    EXPECT_EQ(s.size, 5000u);
    // 5000 bytes do not fit one unit of 4096, so two are counted.
    EXPECT_EQ(s.allocation, 8192u);
    EXPECT_EQ(s.attributes, ATTR_NORMAL);

    FileStatus set{};
    // The seconds in these stamps are even, so packing loses nothing and the values can be
    // compared exactly.
    set.creationDate = Date(1989, 4, 5);
    set.creationTime = Time(8, 9, 10);
    set.lastAccessDate = Date(2020, 2, 29);
    set.lastAccessTime = Time(23, 0, 0);
    // The first moment of summer time. Local 03:00 is 01:00 UTC, which the host's own modification
    // time must show further down.
    set.lastWriteDate = Date(2021, 3, 28);
    set.lastWriteTime = Time(3, 0, 0);
    set.attributes = ATTR_READONLY | ATTR_ARCHIVE;
    ASSERT_EQ(SetPathInfo("C:\\f.dat", set), RC_OK);
    ASSERT_EQ(QueryPathInfo("C:\\F.DAT", &s), RC_OK);
    EXPECT_EQ(s.creationDate, set.creationDate);
    EXPECT_EQ(s.creationTime, set.creationTime);
    EXPECT_EQ(s.lastAccessDate, set.lastAccessDate);
    EXPECT_EQ(s.lastAccessTime, set.lastAccessTime);
    EXPECT_EQ(s.lastWriteDate, set.lastWriteDate);
    EXPECT_EQ(s.lastWriteTime, set.lastWriteTime);
    EXPECT_EQ(s.attributes, ATTR_READONLY | ATTR_ARCHIVE);
    struct stat st;
    ASSERT_EQ(stat(m.HostPath("C:\\F.DAT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, Utc(2021, 3, 28, 1, 0, 0)); // the host sees the modification time

    // A zero pair leaves its stamp alone; the same through a handle.
    FileStatus keep = s;
    // Only date and time both zero mean "leave alone". The write stamp below has time zero with a
    // real date, and that is midnight. The attributes in keep are still read-only, so this also
    // sets times on a read-only file.
    keep.creationDate = keep.creationTime = 0;
    keep.lastWriteDate = Date(2022, 1, 1);
    keep.lastWriteTime = Time(0, 0, 0);
    ASSERT_EQ(SetPathInfo("C:\\F.DAT", keep), RC_OK);
    FileHandle h;
    uint16_t action;
    ASSERT_EQ(
        OpenFile("C:\\F.DAT", &h, &action, 0, 0, OPEN_IF_EXISTS, ACCESS_READ | SHARE_DENY_NONE),
        RC_OK);
    ASSERT_EQ(QueryFileInfo(h, &s), RC_OK);
    (void)CloseFile(h);
    EXPECT_EQ(s.creationDate, Date(1989, 4, 5));
    EXPECT_EQ(s.lastWriteDate, Date(2022, 1, 1));
}

// A host file system without extended attributes keeps read-only and the
// times only. A new or replaced file is made all the same; archive, which
// protects nothing, is dropped everywhere; hidden and system are refused
// when changed on their own, before anything of the file changes.
TEST(FileAttributes, AHostWithoutExtendedAttributesKeepsWhatItCan) {
    TimeZone zone(CENTRAL_EUROPE);
    MachineFixture m;
    m.Drive('C').File("C:\\OLD.TXT", "old").Modified("C:\\OLD.TXT", 2001, 2, 3);
    m.File("C:\\REPLACED.TXT", "replaced");
    m.Load();
    std::string old = m.HostPath("C:\\OLD.TXT");
    // Asks the host directly, so the comparison does not rest on the calls under test.
    auto modified = [&] {
        struct stat st {};
        stat(old.c_str(), &st);
        return st.st_mtime;
    };
    const std::time_t before = modified();
    bool ran = RunWithoutExtendedAttributes([&] {
        struct Case {
            const char* path;
            uint16_t openAction;
            uint16_t attributes;
            // What is left of the requested attributes. Read-only survives because the mode bits
            // carry it; hidden, system and archive have nowhere to go, and the open succeeds
            // regardless.
            uint16_t after;
        } opens[] = {
            {"C:\\ARCHIVE.TXT", OPEN_CREATE_IF_NEW, ATTR_ARCHIVE, ATTR_NORMAL},
            {"C:\\HIDDEN.TXT", OPEN_CREATE_IF_NEW, ATTR_HIDDEN | ATTR_ARCHIVE, ATTR_NORMAL},
            {"C:\\RDONLY.TXT", OPEN_CREATE_IF_NEW, ATTR_READONLY | ATTR_SYSTEM, ATTR_READONLY},
            {"C:\\REPLACED.TXT", OPEN_REPLACE_IF_EXISTS, ATTR_HIDDEN | ATTR_ARCHIVE, ATTR_NORMAL},
        };
        for (const Case& c : opens) {
            FileHandle h = NO_HANDLE;
            uint16_t action = 0;
            EXPECT_EQ(OpenFile(c.path, &h, &action, 0, c.attributes, c.openAction,
                               ACCESS_WRITE | SHARE_DENY_NONE),
                      RC_OK)
                << c.path;
            (void)CloseFile(h);
            uint16_t attributes = 0xFFFF;
            EXPECT_EQ(QueryFileAttributes(c.path, &attributes), RC_OK) << c.path;
            EXPECT_EQ(attributes, c.after) << c.path;
        }

        // Accepted although the archive bit cannot be kept, in contrast to hidden in the next
        // call.
        EXPECT_EQ(SetFileAttributes("C:\\OLD.TXT", ATTR_ARCHIVE), RC_OK);
        // The request is refused as a whole. Read-only alone could have been kept, but the mode
        // checked below shows that it was not applied either.
        EXPECT_EQ(SetFileAttributes("C:\\OLD.TXT", ATTR_HIDDEN | ATTR_READONLY),
                  RC_EAS_NOT_SUPPORTED);
        FileStatus hidden{};
        // A new write date goes along with the refused attribute. If the times were set before the
        // refusal, the modification time would no longer equal the one taken at the start.
        hidden.lastWriteDate = Date(2020, 5, 6);
        hidden.attributes = ATTR_HIDDEN | ATTR_READONLY;
        EXPECT_EQ(SetPathInfo("C:\\OLD.TXT", hidden), RC_EAS_NOT_SUPPORTED);
        EXPECT_EQ(modified(), before);
        EXPECT_EQ(HostMode(old) & 0222, 0200u); // still writable: nothing changed

        // The same file with attributes the host can do without. The call succeeds; the write
        // stamp, the access date and read-only are compared afterwards, while the creation date is
        // not, as this host has no place to keep it.
        FileStatus stamps{};
        stamps.creationDate = Date(1999, 1, 2);
        stamps.lastAccessDate = Date(2020, 5, 6);
        stamps.lastWriteDate = Date(2020, 5, 6);
        stamps.lastWriteTime = Time(7, 8, 10);
        stamps.attributes = ATTR_ARCHIVE | ATTR_READONLY;
        EXPECT_EQ(SetPathInfo("C:\\OLD.TXT", stamps), RC_OK);
        FileStatus s{};
        EXPECT_EQ(QueryPathInfo("C:\\OLD.TXT", &s), RC_OK);
        EXPECT_EQ(s.lastWriteDate, stamps.lastWriteDate);
        EXPECT_EQ(s.lastWriteTime, stamps.lastWriteTime);
        EXPECT_EQ(s.lastAccessDate, stamps.lastAccessDate); // the host's access time
        EXPECT_EQ(s.attributes, ATTR_READONLY);

        // A named attribute is content that a program asked to store, so it is answered with an
        // error and not dropped as the archive bit is.
        EXPECT_EQ(WriteExtendedAttribute("C:\\ARCHIVE.TXT", "NOTE", "x", 1, 0),
                  RC_EAS_NOT_SUPPORTED);
    });
    ASSERT_TRUE(ran) << "the host refused the filter";
    // The files whose attributes could not be kept in full must still have been created.
    // REPLACED.TXT is not in the list because it existed before.
    for (const char* path : {"C:\\ARCHIVE.TXT", "C:\\HIDDEN.TXT", "C:\\RDONLY.TXT"})
        EXPECT_TRUE(HostExists(m.HostPath(path))) << path;
}
