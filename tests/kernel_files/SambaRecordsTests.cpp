// The stored attribute records Samba writes, read and changed through the
// layer: every version and the text form, on files and folders, with the
// bytes checked after each change.

#include "platform/kernel/DurableWrites.h"
#include "platform/kernel/ExtendedAttributes.h"
#include "platform/kernel/FileInfo.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Paths.h"
#include "platform/kernel/TreeWalk.h"
#include "tests/kernel_files/HostFiles.h"
#include "tests/support/MachineFixture.h"
#include "tests/support/SambaRecords.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <sys/xattr.h>
#include <vector>

using namespace qrx;
using samba::Bytes;
using samba::Fields;
using samba::Record;

namespace {

// The host attribute that holds the record; Store writes it and the tests read it back raw through
// HostXattr, past the layer under test.
constexpr const char* NAME = "user.DOSATTRIB";

Fields With(uint32_t attributes, uint32_t valid = samba::VALID_ATTRIBUTES | samba::VALID_CREATION) {
    Fields f;
    f.attributes = attributes;
    f.valid = valid;
    return f;
}

// What Samba 4.17 stored for a file it gave RHSA, and that file once the
// layer cleared them: only the attribute field differs.
const char* const SAMBA_RHSA =
    "00 00 05 00 05 00 00 00 11 00 00 00 27 00 00 00 fb 5a 64 2f 8b 93 dd 01";
const char* const SAMBA_NONE =
    "00 00 05 00 05 00 00 00 11 00 00 00 00 00 00 00 fb 5a 64 2f 8b 93 dd 01";

// The record's time (100 ns units since 1601 UTC) of a local date and time.
uint64_t RecordTime(int year, int month, int day, int hour, int minute, int second) {
    // tm counts years from 1900 and months from 0; tm_isdst of -1 leaves it to mktime to find out
    // whether daylight saving applied on that day, so the result fits the host's time zone.
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    // 11644473600 is the number of seconds from 1601 to 1970, and ten million units make a second:
    // a mktime result of 0 gives 116444736000000000.
    return (static_cast<uint64_t>(std::mktime(&local)) + 11644473600ull) * 10000000ull;
}

// Year from 1980 in the top seven bits, then four for the month and five for the day: 2003-07-08
// is 23 << 9 | 7 << 5 | 8 = 0x2EE8.
uint16_t PackedDate(int year, int month, int day) {
    return static_cast<uint16_t>((year - 1980) << 9 | month << 5 | day);
}

// Seconds are kept halved, so an odd one is rounded down; the tests use even ones to compare
// exactly. 09:10:12 is 9 << 11 | 10 << 5 | 6 = 0x4946.
uint16_t PackedTime(int hour, int minute, int second) {
    return static_cast<uint16_t>(hour << 11 | minute << 5 | second / 2);
}

// Written by size and not up to a zero, since records and some text values hold zero bytes. A
// failed ASSERT leaves this helper alone; the calling test goes on.
void Store(const std::string& host, const std::string& value) {
    ASSERT_EQ(setxattr(host.c_str(), NAME, value.data(), value.size(), 0), 0) << host;
}

} // namespace

// Each case stores a value on a fresh item, reads it through both queries, sets new attributes and
// compares the stored bytes whole, then reads the attributes back. Setting replaces the bits the
// target knows and keeps the others: 0x2022 set to system becomes 0x2004.
TEST(SambaRecords, AreReadAndChangedInTheirOwnForm) {
    constexpr uint32_t V3_VALID = 0x3F; // attributes, EA size, sizes, creation, change
    constexpr uint32_t V4_VALID =
        samba::VALID_ATTRIBUTES | samba::VALID_CREATION | samba::VALID_ITIME;
    // The two numbers after a version in Record are where the version and the fields start. With
    // "0x20" the text and its zero take 5 bytes, the version goes to the next even offset, 6, and
    // the fields to 12; with "0x2" these are 4 and 8, which is why a change of text length can
    // move the fields.
    struct Case {
        const char* what;
        bool folder;
        std::string before;
        uint16_t reads; // without the folder bit
        // Given without the folder bit for folders too; the record keeps its 0x10 all the same, so
        // 0x16 set to read-only becomes 0x11.
        uint16_t set;
        std::string after;
    } cases[] = {
        {"v5 as Samba makes a file", false, Record("", 5, 2, 8, With(0x20)), ATTR_ARCHIVE,
         ATTR_HIDDEN | ATTR_ARCHIVE, Record("", 5, 2, 8, With(0x22))},
        {"v5 read-only kept in the record alone", false, Record("", 5, 2, 8, With(0x21)),
         ATTR_READONLY | ATTR_ARCHIVE, ATTR_ARCHIVE, Record("", 5, 2, 8, With(0x20))},
        {"v5 made read-only", false, Record("", 5, 2, 8, With(0x20)), ATTR_ARCHIVE,
         ATTR_READONLY | ATTR_ARCHIVE, Record("", 5, 2, 8, With(0x21))},
        {"v5 hidden system folder", true, Record("", 5, 2, 8, With(0x16)),
         ATTR_HIDDEN | ATTR_SYSTEM, ATTR_READONLY, Record("", 5, 2, 8, With(0x11))},
        {"v5 bits the target does not know", false, Record("", 5, 2, 8, With(0x2022)),
         ATTR_HIDDEN | ATTR_ARCHIVE, ATTR_SYSTEM, Record("", 5, 2, 8, With(0x2004))},
        {"v5 without the attribute flag", false,
         Record("", 5, 2, 8, With(0x02, samba::VALID_CREATION)), ATTR_NORMAL, ATTR_SYSTEM,
         Record("", 5, 2, 8, With(0x04))},
        {"v5 written by Samba 4.17", false, Bytes(SAMBA_RHSA),
         ATTR_READONLY | ATTR_HIDDEN | ATTR_SYSTEM | ATTR_ARCHIVE, ATTR_NORMAL, Bytes(SAMBA_NONE)},
        {"v4 with its text", false, Record("0x4", 4, 4, 8, With(0x4, V4_VALID)), ATTR_SYSTEM,
         ATTR_HIDDEN, Record("0x2", 4, 4, 8, With(0x2, V4_VALID))},
        {"v3 all four", false, Record("0x20", 3, 6, 12, With(0x20, V3_VALID)), ATTR_ARCHIVE,
         ATTR_READONLY | ATTR_HIDDEN | ATTR_SYSTEM | ATTR_ARCHIVE,
         Record("0x27", 3, 6, 12, With(0x27, V3_VALID))},
        {"v3 shorter text: the fields move up", false,
         Record("0x20", 3, 6, 12, With(0x20, V3_VALID)), ATTR_ARCHIVE, ATTR_HIDDEN,
         Record("0x2", 3, 4, 8, With(0x2, V3_VALID))},
        {"v3 folder", true, Record("0x10", 3, 6, 12, With(0x10, V3_VALID)), ATTR_NORMAL,
         ATTR_HIDDEN | ATTR_SYSTEM, Record("0x16", 3, 6, 12, With(0x16, V3_VALID))},
        {"v2 with its name", false, Record("0x2", 2, 4, 8, With(0x2)), ATTR_HIDDEN, ATTR_SYSTEM,
         Record("0x4", 2, 4, 8, With(0x4))},
        {"v1 longer text: the fields move down", false, Record("0x0", 1, 4, 8, With(0x0)),
         ATTR_NORMAL, ATTR_HIDDEN | ATTR_ARCHIVE, Record("0x22", 1, 6, 12, With(0x22))},
        {"v1 folder", true, Record("0x12", 1, 6, 12, With(0x12)), ATTR_HIDDEN, ATTR_NORMAL,
         Record("0x10", 1, 6, 12, With(0x10))},
        {"text with foreign bits", false, "0x2020", ATTR_ARCHIVE, ATTR_HIDDEN, "0x2002"},
        {"text read-only", false, "0x21", ATTR_READONLY | ATTR_ARCHIVE, ATTR_NORMAL, "<none>"},
        {"text with its zero", false, std::string("0x22\0", 5), ATTR_HIDDEN | ATTR_ARCHIVE,
         ATTR_ARCHIVE, "0x20"},
        {"text upper case", false, "0X6", ATTR_HIDDEN | ATTR_SYSTEM, ATTR_HIDDEN, "0x2"},
        {"text read-only folder", true, "0x1", ATTR_READONLY, ATTR_HIDDEN, "0x2"},
    };
    for (const Case& c : cases) {
        MachineFixture m;
        m.Drive('C');
        if (c.folder)
            m.Folder("C:\\ITEM");
        else
            m.File("C:\\ITEM", "x");
        m.Load();
        std::string host = m.HostPath("C:\\ITEM");
        Store(host, c.before);
        uint16_t folderBit = c.folder ? ATTR_DIRECTORY : 0;
        uint16_t got = 0xFFFF;
        ASSERT_EQ(QueryFileAttributes("C:\\ITEM", &got), RC_OK) << c.what;
        EXPECT_EQ(got, c.reads | folderBit) << c.what;
        FileStatus status{};
        ASSERT_EQ(QueryPathInfo("C:\\ITEM", &status), RC_OK) << c.what;
        EXPECT_EQ(status.attributes, c.reads | folderBit) << c.what;

        ASSERT_EQ(SetFileAttributes("C:\\ITEM", c.set), RC_OK) << c.what;
        EXPECT_EQ(HostXattr(host, NAME), c.after) << c.what;
        ASSERT_EQ(QueryFileAttributes("C:\\ITEM", &got), RC_OK) << c.what;
        EXPECT_EQ(got, c.set | folderBit) << c.what;
        if (!c.folder) {
            // On a file, read-only also shows in the mode: set leaves no write bit for anyone,
            // cleared leaves at least one. Folders are left out of this check.
            EXPECT_EQ((HostMode(host) & 0222) == 0, (c.set & ATTR_READONLY) != 0) << c.what;
        }
    }
}

// Whatever changes a file's attributes or stamps, a binary record stays,
// with only its attribute field changed (and its creation field, by a new
// creation stamp).
TEST(SambaRecords, NoChangeLosesTheRecord) {
    MachineFixture m;
    m.Drive('C');
    for (const char* name : {"A", "B", "C", "D", "E"})
        m.File(std::string("C:\\") + name, "old content");
    m.Load();
    // The five files start from one record, hidden and archive, and each then goes through one
    // kind of change, so a damaged record points to the call that did it.
    const std::string before = Record("", 5, 2, 8, With(0x22));
    for (const char* name : {"A", "B", "C", "D", "E"})
        Store(m.HostPath(std::string("C:\\") + name), before);

    EXPECT_EQ(SetFileAttributes("C:\\A", ATTR_NORMAL), RC_OK); // the text form would go
    EXPECT_EQ(SetFileAttributes("C:\\B", ATTR_READONLY), RC_OK);
    FileStatus s{};
    // 1989-04-05 in packed form; creationTime stays 0, which is why midnight is expected in the
    // record below.
    s.creationDate = (9 << 9) | (4 << 5) | 5;
    s.lastWriteDate = (41 << 9) | (3 << 5) | 28;
    // SetPathInfo stores the attributes along with the stamps, so hidden and archive give way to
    // system here.
    s.attributes = ATTR_SYSTEM;
    EXPECT_EQ(SetPathInfo("C:\\C", s), RC_OK);
    FileHandle h = NO_HANDLE;
    uint16_t action = 0;
    // Replacing an existing file takes the attributes passed here, 0x22 to 0x20, but the record
    // keeps its creation time.
    ASSERT_EQ(OpenFile("C:\\D", &h, &action, 0, ATTR_ARCHIVE, OPEN_REPLACE_IF_EXISTS,
                       ACCESS_WRITE | SHARE_DENY_NONE),
              RC_OK);
    (void)CloseFile(h);
    EXPECT_EQ(WriteExtendedAttribute("C:\\E", "NOTE", "n", 1, 0), RC_OK);

    struct Expect {
        const char* name;
        uint32_t attributes;
        uint64_t created;
    } expects[] = {{"A", 0x00, Fields{}.created},
                   {"B", 0x01, Fields{}.created},
                   {"C", 0x04, RecordTime(1989, 4, 5, 0, 0, 0)}, // its new creation
                   {"D", 0x20, Fields{}.created},
                   {"E", 0x22, Fields{}.created}};
    for (const Expect& e : expects) {
        Fields f = With(e.attributes);
        f.created = e.created;
        EXPECT_EQ(HostXattr(m.HostPath(std::string("C:\\") + e.name), NAME), Record("", 5, 2, 8, f))
            << e.name;
    }
}

// A record the layer cannot read is kept as it is: it reads as no stored
// attributes (or as the text at its start), and every change of the file's
// attributes answers 276 before anything of the file changes.
TEST(SambaRecords, AnUnreadableRecordIsNeverReplaced) {
    std::string cut = Record("", 5, 2, 8, With(0x22));
    cut.pop_back();
    std::string unnamed = Record("0x2", 2, 4, 8, With(0x2));
    unnamed.pop_back(); // the name without its zero
    struct Case {
        const char* what;
        // Values with zeros inside are given with their length, or the string would end at the
        // first one. In the last case the version follows the text's zero at offset 5, where the
        // even offset 6 is expected.
        std::string value;
        // The text up to its zero still counts where there is one: "0x22" reads as hidden and
        // archive although junk follows it.
        uint16_t reads;
    } cases[] = {
        {"not a record", "garbage", ATTR_NORMAL},
        {"empty", "", ATTR_NORMAL},
        {"version 6", Record("", 6, 2, 8, With(0x22)), ATTR_NORMAL},
        {"version 0", Record("", 0, 2, 8, With(0x22)), ATTR_NORMAL},
        {"the two versions differ", Record("", 5, 2, 8, With(0x22), 4), ATTR_NORMAL},
        {"cut short", cut, ATTR_NORMAL},
        {"v2 without the end of its name", unnamed, ATTR_HIDDEN},
        {"text then bytes", std::string("0x22\0junk", 9), ATTR_HIDDEN | ATTR_ARCHIVE},
        {"unaligned version", std::string("0x20\0\x04\x00\x04\x00\x00\x00\x20", 12), ATTR_ARCHIVE},
    };
    for (const Case& c : cases) {
        MachineFixture m;
        // An old, fixed write time, so a call that touched the file before refusing would show in
        // st_mtime.
        m.Drive('C').File("C:\\F", "old content").Modified("C:\\F", 2001, 2, 3);
        m.Load();
        std::string host = m.HostPath("C:\\F");
        Store(host, c.value);
        struct stat before {};
        stat(host.c_str(), &before);

        uint16_t got = 0xFFFF;
        ASSERT_EQ(QueryFileAttributes("C:\\F", &got), RC_OK) << c.what;
        EXPECT_EQ(got, c.reads) << c.what;
        EXPECT_EQ(SetFileAttributes("C:\\F", ATTR_HIDDEN), RC_EA_FILE_CORRUPT) << c.what;
        // Read-only is kept in the mode as well, so this call could alter the write bits before it
        // finds the record unreadable; the mode check below rules that out.
        EXPECT_EQ(SetFileAttributes("C:\\F", ATTR_READONLY), RC_EA_FILE_CORRUPT) << c.what;
        FileStatus s{};
        // The new write stamp, 2020-05-06, has to be refused too, and not set before the record is
        // looked at.
        s.lastWriteDate = (40 << 9) | (5 << 5) | 6;
        EXPECT_EQ(SetPathInfo("C:\\F", s), RC_EA_FILE_CORRUPT) << c.what;
        FileHandle h = NO_HANDLE;
        uint16_t action = 0;
        // Replacing empties the file, so the refusal has to come before that for "old content" to
        // survive, and no handle may be given out.
        EXPECT_EQ(OpenFile("C:\\F", &h, &action, 0, ATTR_NORMAL, OPEN_REPLACE_IF_EXISTS,
                           ACCESS_WRITE | SHARE_DENY_NONE),
                  RC_EA_FILE_CORRUPT)
            << c.what;
        EXPECT_EQ(h, NO_HANDLE) << c.what;

        EXPECT_EQ(HostXattr(host, NAME), c.value) << c.what;
        EXPECT_EQ(ReadHostFile(host), "old content") << c.what;
        struct stat after {};
        stat(host.c_str(), &after);
        EXPECT_EQ(after.st_mode, before.st_mode) << c.what;
        EXPECT_EQ(after.st_mtime, before.st_mtime) << c.what;
    }
}

// Samba keeps read-only in the record alone, the write bits stay: the
// target still never writes, replaces or deletes such a file.
TEST(SambaRecords, AFileReadOnlyInItsRecordAloneIsNotWritten) {
    MachineFixture m;
    m.Drive('C').File("C:\\RO", "kept").File("C:\\NEW", "new");
    m.Load();
    std::string host = m.HostPath("C:\\RO");
    Store(host, Record("", 5, 2, 8, With(0x21)));
    // Without write bits the mode alone could explain the refusals below, and the test would say
    // nothing about the record.
    ASSERT_NE(HostMode(host) & 0222, 0u);
    // Closes what it opens, so the successful read leaves no handle to get in the way of the calls
    // after it.
    auto open = [](uint16_t openAction, uint16_t mode) {
        FileHandle h = NO_HANDLE;
        uint16_t action = 0;
        Result rc = OpenFile("C:\\RO", &h, &action, 0, ATTR_NORMAL, openAction, mode);
        if (rc == RC_OK)
            (void)CloseFile(h);
        return rc;
    };
    // The calls run while the table is being built; a braced list is evaluated from left to right,
    // so the order is fixed. The move being refused also keeps C:\NEW in place for the copy
    // further down.
    struct Case {
        const char* what;
        Result rc; // in this order: a refusal leaves the file for the next
        Result wanted;
    } cases[] = {
        {"read", open(OPEN_IF_EXISTS, ACCESS_READ | SHARE_DENY_NONE), RC_OK},
        {"write", open(OPEN_IF_EXISTS, ACCESS_WRITE | SHARE_DENY_NONE), RC_ACCESS_DENIED},
        {"replace", open(OPEN_REPLACE_IF_EXISTS, ACCESS_READ | SHARE_DENY_NONE), RC_ACCESS_DENIED},
        {"copy onto", CopyFile("C:\\NEW", "C:\\RO", COPY_REPLACE), RC_ACCESS_DENIED},
        {"move onto", RenameOver("C:\\NEW", "C:\\RO"), RC_ACCESS_DENIED},
        {"delete", DeleteFile("C:\\RO"), RC_ACCESS_DENIED},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.rc, c.wanted) << c.what;
    EXPECT_EQ(ReadHostFile(host), "kept");

    // Cleared through the layer, the same file takes every one of them.
    ASSERT_EQ(SetFileAttributes("C:\\RO", ATTR_NORMAL), RC_OK);
    EXPECT_EQ(open(OPEN_IF_EXISTS, ACCESS_WRITE | SHARE_DENY_NONE), RC_OK);
    EXPECT_EQ(CopyFile("C:\\NEW", "C:\\RO", COPY_REPLACE), RC_OK);
    // Last, because it removes the file that the two calls above need.
    EXPECT_EQ(DeleteFile("C:\\RO"), RC_OK);
}

// The tree walk reads a folder's record through its parent and a file's
// with its status: what Samba hid, neither of its passes returns.
TEST(SambaRecords, TheTreeWalkLeavesOutWhatSambaHid) {
    MachineFixture m;
    m.Drive('C').Folder("C:\\SHOWN").Folder("C:\\HIDDEN").Folder("C:\\SYSTEM");
    m.File("C:\\A.TXT", "a").File("C:\\H.TXT", "h").File("C:\\R.TXT", "r");
    m.Load();
    struct Stored {
        const char* path;
        uint32_t attributes;
    } stored[] = {{"C:\\SHOWN", 0x10}, {"C:\\HIDDEN", 0x12}, {"C:\\SYSTEM", 0x14},
                  {"C:\\A.TXT", 0x20}, {"C:\\H.TXT", 0x22},  {"C:\\R.TXT", 0x01}};
    for (const Stored& s : stored)
        Store(m.HostPath(s.path), Record("", 5, 2, 8, With(s.attributes)));
    // Both settings have to give the same names in the same order.
    for (unsigned readers : {0u, 2u}) {
        TreeWalk* walk = nullptr;
        // The two attribute masks, for folders and for files, name neither hidden nor system, so
        // items with those bits do not match.
        ASSERT_EQ(StartTreeWalk("C:\\", {ATTR_DIRECTORY, "*", ATTR_NORMAL, readers}, &walk), RC_OK);
        // Reads the folder for both passes that follow. The folder pass is run to its end first,
        // then the file pass, each stopping at the first answer other than RC_OK.
        ASSERT_EQ(ReadTreeFolder(walk, "C:\\"), RC_OK);
        std::vector<std::string> folders, files;
        FindEntry e;
        while (NextTreeFolder(walk, &e) == RC_OK)
            folders.push_back(e.name);
        std::vector<uint16_t> fileAttributes;
        while (NextTreeFile(walk, &e) == RC_OK) {
            files.push_back(e.name);
            fileAttributes.push_back(e.attributes);
        }
        EndTreeWalk(walk);
        EXPECT_EQ(folders, std::vector<std::string>{"SHOWN"}) << readers;
        // R.TXT is returned although its record holds 0x01: read-only does not hide a file, as
        // 0x02 does for H.TXT.
        EXPECT_EQ(files, (std::vector<std::string>{"A.TXT", "R.TXT"})) << readers;
        EXPECT_EQ(fileAttributes, (std::vector<uint16_t>{ATTR_ARCHIVE, ATTR_READONLY})) << readers;
    }
}

// A record that holds the bits decides read-only: a file without write
// bits whose record says writable (a Samba client cleared read-only, which
// leaves the mode) is written, and gets its owner's write bit back. Where
// no record says, the write bits decide.
TEST(SambaRecords, ARecordThatHoldsTheBitsDecidesReadOnly) {
    struct Case {
        const char* what;
        std::string record; // "" for none
        mode_t mode;
        bool readOnly;
    } cases[] = {
        {"v5 writable, no write bits", Record("", 5, 2, 8, With(0x20)), 0444, false},
        {"v5 written by Samba 4.17, cleared", Bytes(SAMBA_NONE), 0444, false},
        {"v3 writable, no write bits", Record("0x0", 3, 4, 8, With(0x0, 0x3F)), 0440, false},
        {"text writable, no write bits", "0x2", 0444, false},
        {"v5 read-only, write bits", Record("", 5, 2, 8, With(0x21)), 0644, true},
        {"v5 without the attribute flag", Record("", 5, 2, 8, With(0x0, samba::VALID_CREATION)),
         0444, true},
        {"unreadable", "garbage", 0444, true},
        {"none, no write bits", "", 0444, true},
        {"none, write bits", "", 0644, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MachineFixture m;
        m.Drive('C').File("C:\\F", "old").File("C:\\G", "old").File("C:\\NEW", "new");
        m.Load();
        // F is for the open and write, G for the copy, so the write bit one call gives back cannot
        // help the other.
        for (const char* name : {"C:\\F", "C:\\G"}) {
            std::string host = m.HostPath(name);
            if (!c.record.empty())
                Store(host, c.record);
            // After Store, since setting a user attribute needs write permission, which 0444 would
            // take from an ordinary owner.
            ASSERT_EQ(chmod(host.c_str(), c.mode), 0);
        }
        uint16_t got = 0xFFFF;
        ASSERT_EQ(QueryFileAttributes("C:\\F", &got), RC_OK);
        EXPECT_EQ((got & ATTR_READONLY) != 0, c.readOnly);
        FileStatus status{};
        ASSERT_EQ(QueryPathInfo("C:\\F", &status), RC_OK);
        EXPECT_EQ(status.attributes, got);

        FileHandle h = NO_HANDLE;
        uint16_t action = 0;
        Result rc = OpenFile("C:\\F", &h, &action, 0, ATTR_NORMAL, OPEN_IF_EXISTS,
                             ACCESS_WRITE | SHARE_DENY_NONE);
        EXPECT_EQ(rc, c.readOnly ? RC_ACCESS_DENIED : RC_OK);
        uint32_t done = 0;
        if (rc == RC_OK) {
            // Three bytes over the three of "old", with nothing cut off on opening, so the content
            // becomes exactly "NEW"; the capitals tell it from the copied "new".
            EXPECT_EQ(WriteFile(h, "NEW", 3, &done), RC_OK);
            (void)CloseFile(h);
        }
        EXPECT_EQ(CopyFile("C:\\NEW", "C:\\G", COPY_REPLACE),
                  c.readOnly ? RC_ACCESS_DENIED : RC_OK);
        EXPECT_EQ(ReadHostFile(m.HostPath("C:\\F")), c.readOnly ? "old" : "NEW");
        EXPECT_EQ(ReadHostFile(m.HostPath("C:\\G")), c.readOnly ? "old" : "new");
        // The mode follows: a writable file has its owner's write bit,
        // read-only keeps the mode it had; the record is left as it was.
        mode_t wanted = c.readOnly ? c.mode : (c.mode | S_IWUSR);
        // 0444 becomes 0644 and 0440 becomes 0640: group and others gain nothing.
        EXPECT_EQ(HostMode(m.HostPath("C:\\F")), wanted);
        EXPECT_EQ(HostXattr(m.HostPath("C:\\F"), NAME), c.record.empty() ? "<none>" : c.record);
    }
}

// Versions 3 to 5 keep a creation time that Samba shows its clients: it is
// the file's creation for the layer too, and a new creation stamp goes
// there (the private copy goes). A text record, or none, becomes a
// version 5 record with the text before it; versions 1 and 2 keep the
// private stamp.
TEST(SambaRecords, TheCreationTimeLivesInTheRecord) {
    // A packed stamp counts in steps of two seconds and cannot hold the half second, which lets
    // the test see whether the record's time was rewritten from a packed one.
    const uint64_t samba = RecordTime(2003, 7, 8, 9, 10, 12) + 5000000; // half a second more
    const uint64_t stamped = RecordTime(1999, 5, 6, 7, 8, 10);
    auto fields = [](uint32_t attributes, uint32_t valid, uint64_t created) {
        Fields f = With(attributes, valid);
        f.created = created;
        return f;
    };
    constexpr uint32_t V = samba::VALID_ATTRIBUTES | samba::VALID_CREATION;
    constexpr uint32_t V4 = V | samba::VALID_ITIME;
    const std::string privateStamp = Bytes("c5 26 00 60"); // 1999-06-05 12:00:00
    struct Case {
        const char* what;
        std::string before;
        mode_t mode;
        // Where the record gives a creation time, that is read even if a private stamp is there
        // too. The stamp answers when the creation flag is missing, the field is zero, the version
        // is 1, or there is a bare text or nothing.
        bool privateFirst; // a private stamp was kept before
        uint16_t readDate; // what the layer reads first
        uint16_t readTime;
        // With no record before, the new one takes its attributes from the file: mode 0444 gives
        // 0x01, so read-only is not lost once the record decides it.
        std::string after; // once the layer stamped 1999-05-06 07:08:10
        bool privateAfter; // the private stamp is still kept
    } cases[] = {
        {"v5", Record("", 5, 2, 8, fields(0x20, V, samba)), 0644, true, PackedDate(2003, 7, 8),
         PackedTime(9, 10, 12), Record("", 5, 2, 8, fields(0x20, V, stamped)), false},
        {"v4", Record("0x2", 4, 4, 8, fields(0x2, V4, samba)), 0644, false, PackedDate(2003, 7, 8),
         PackedTime(9, 10, 12), Record("0x2", 4, 4, 8, fields(0x2, V4, stamped)), false},
        {"v3", Record("0x20", 3, 6, 12, fields(0x20, 0x3F, samba)), 0644, true,
         PackedDate(2003, 7, 8), PackedTime(9, 10, 12),
         Record("0x20", 3, 6, 12, fields(0x20, 0x3F, stamped)), false},
        {"v5 without the creation flag", Record("", 5, 2, 8, fields(0x20, 0x01, samba)), 0644, true,
         PackedDate(1999, 6, 5), PackedTime(12, 0, 0),
         Record("", 5, 2, 8, fields(0x20, V, stamped)), false},
        {"v5 creation zero", Record("", 5, 2, 8, fields(0x20, V, 0)), 0644, true,
         PackedDate(1999, 6, 5), PackedTime(12, 0, 0),
         Record("", 5, 2, 8, fields(0x20, V, stamped)), false},
        {"v1 is not read", Record("0x20", 1, 6, 12, fields(0x20, 0, samba)), 0644, true,
         PackedDate(1999, 6, 5), PackedTime(12, 0, 0),
         Record("0x20", 1, 6, 12, fields(0x20, 0, samba)), true},
        {"text becomes v5 behind it", "0x22", 0644, true, PackedDate(1999, 6, 5),
         PackedTime(12, 0, 0), Record("0x22", 5, 6, 12, fields(0x22, V, stamped)), false},
        {"none becomes v5 with read-only", "", 0444, true, PackedDate(1999, 6, 5),
         PackedTime(12, 0, 0), Record("0x1", 5, 4, 8, fields(0x01, V, stamped)), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MachineFixture m;
        m.Drive('C').File("C:\\F", "x");
        m.Load();
        std::string host = m.HostPath("C:\\F");
        if (!c.before.empty())
            Store(host, c.before);
        if (c.privateFirst) {
            ASSERT_EQ(setxattr(host.c_str(), "user.QRX.CREATED", privateStamp.data(), 4, 0), 0);
        }
        ASSERT_EQ(chmod(host.c_str(), c.mode), 0);
        FileStatus status{};
        ASSERT_EQ(QueryPathInfo("C:\\F", &status), RC_OK);
        EXPECT_EQ(status.creationDate, c.readDate);
        EXPECT_EQ(status.creationTime, c.readTime);

        // The same stamp again leaves the record's finer time alone.
        FileStatus same{};
        same.creationDate = status.creationDate;
        same.creationTime = status.creationTime;
        // SetPathInfo writes attributes too, so the ones just read are passed back to keep them
        // unchanged.
        same.attributes = status.attributes;
        ASSERT_EQ(SetPathInfo("C:\\F", same), RC_OK);
        // The date marks the rows whose time came from the record. It reads as 12 seconds while
        // the record holds 12.5, so storing the packed value again would lose the half second.
        if (c.readDate == PackedDate(2003, 7, 8)) {
            EXPECT_EQ(HostXattr(host, NAME), c.before);
        }

        FileStatus s{};
        s.creationDate = PackedDate(1999, 5, 6);
        s.creationTime = PackedTime(7, 8, 10);
        s.attributes = status.attributes;
        ASSERT_EQ(SetPathInfo("C:\\F", s), RC_OK);
        EXPECT_EQ(HostXattr(host, NAME), c.after);
        // Two creation times must not be kept side by side: once the record holds the new one, the
        // private copy is gone. The version 1 record does not take the stamp, so there the private
        // copy stays.
        EXPECT_EQ(HostXattr(host, "user.QRX.CREATED") != "<none>", c.privateAfter);
        ASSERT_EQ(QueryPathInfo("C:\\F", &status), RC_OK);
        EXPECT_EQ(status.creationDate, s.creationDate);
        EXPECT_EQ(status.creationTime, s.creationTime);
        EXPECT_EQ(status.attributes, s.attributes);
        // The stamps are set on the 0444 file as well, and its mode comes out unchanged.
        EXPECT_EQ(HostMode(host), c.mode);
    }
}
