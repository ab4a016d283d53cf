// A drive folder shared by a real Samba server: attributes and extended
// attributes set on either side are seen on the other, and a change on one
// side keeps what the other stored. Skipped where Samba cannot run.

#include "platform/kernel/DurableWrites.h"
#include "platform/kernel/ExtendedAttributes.h"
#include "platform/kernel/FileInfo.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Find.h"
#include "platform/kernel/Paths.h"
#include "tests/kernel_files/HostFiles.h"
#include "tests/support/MachineFixture.h"
#include "tests/support/SambaServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <vector>

using namespace qrx;

namespace {

constexpr uint16_t ALL = ATTR_READONLY | ATTR_HIDDEN | ATTR_SYSTEM | ATTR_ARCHIVE;
constexpr uint32_t SAMBA_NORMAL = 0x80; // what Samba answers for a file without attributes

// The starting value of attributes matches no expected set, so a name without an answer fails its
// comparison. `created` keeps the whole "create_time:" line, which is only compared with another
// such line.
struct Seen {
    uint32_t attributes = 0xFFFFFFFF;
    std::string created;
};

// What smbclient's `allinfo` answers for each of `names`, asked in one
// connection: each answer starts with its "altname:" line.
std::map<std::string, Seen> AllInfo(const SambaServer& server,
                                    const std::vector<std::string>& names) {
    std::string commands;
    for (const std::string& n : names)
        commands += "allinfo " + n + "; ";
    std::string output = server.Client(commands);
    std::map<std::string, Seen> seen;
    // Answers are matched to names by their order alone, so `at` only moves forward, one answer
    // for each name.
    size_t at = 0;
    for (const std::string& n : names) {
        at = output.find("altname:", at);
        if (at == std::string::npos) {
            ADD_FAILURE() << "no answer for " << n << " in:\n" << output;
            break;
        }
        // For the last name there is no further "altname:", and npos as the length takes the rest
        // of the output.
        size_t next = output.find("altname:", at + 1);
        std::string block = output.substr(at, next == std::string::npos ? next : next - at);
        // One past the start of this answer, or the next search would find the same "altname:"
        // again.
        at = at + 1;
        size_t created = block.find("create_time:");
        if (created != std::string::npos)
            seen[n].created = block.substr(created, block.find('\n', created) - created);
        // The number is read as hexadecimal from just behind the bracket and ends at the first
        // character that is no digit: "(22)" gives 0x22, or 34.
        size_t attributes = block.find("attributes:");
        size_t open = block.find('(', attributes);
        if (attributes != std::string::npos && open != std::string::npos)
            seen[n].attributes = static_cast<uint32_t>(std::strtoul(&block[open + 1], nullptr, 16));
    }
    return seen;
}

// The drive's root is the shared folder, so "C:\H.TXT" is "H.TXT" to smbclient.
std::string Name(const std::string& target) {
    return target.substr(3); // past "C:\"
}

std::vector<std::string> NormalSearch(const char* pattern) {
    std::vector<std::string> names;
    FindHandle h = FIND_NEW;
    FindEntry e;
    for (Result rc = FindFirst(pattern, &h, ATTR_NORMAL, &e); rc == RC_OK; rc = FindNext(h, &e))
        names.push_back(e.name);
    (void)FindClose(h);
    return names;
}

// A failure comes back as its code in angle brackets, so a comparison with the expected value
// fails and its message shows the code.
std::string ReadEa(const char* path, const char* name) {
    char value[64];
    uint16_t length = 0;
    uint8_t flags = 0;
    Result rc = ReadExtendedAttribute(path, name, value, sizeof value, &length, &flags);
    return rc == RC_OK ? std::string(value, length) : "<" + std::to_string(rc) + ">";
}

// Goes by the name alone: "C:\DH" is a folder and "C:\H.TXT" a file. New rows in the case tables
// have to follow this, since both the layout and the expected folder bit depend on it.
bool IsFolder(const std::string& target) {
    return target.find('.') == std::string::npos;
}

// NOTE.TXT is there for the extended attribute checks. It stands in no case row, so its attributes
// are not changed.
void LayOut(MachineFixture* m, const std::vector<std::string>& targets) {
    m->Drive('C');
    for (const std::string& t : targets) {
        if (IsFolder(t))
            m->Folder(t);
        else
            m->File(t, "content");
    }
    m->File("C:\\NOTE.TXT", "note");
    m->Load();
}

Result OpenToWrite(const char* path, uint16_t openAction) {
    FileHandle h = NO_HANDLE;
    uint16_t action = 0;
    Result rc =
        OpenFile(path, &h, &action, 0, ATTR_NORMAL, openAction, ACCESS_WRITE | SHARE_DENY_NONE);
    if (rc == RC_OK) {
        uint32_t done = 0;
        rc = WriteFile(h, "written", 7, &done);
        (void)CloseFile(h);
    }
    return rc;
}

// The process's time zone for one test: UTC, so that the times smbclient
// takes and shows and the layer's local stamps are the same numbers.
class UtcForTheTest {
  public:
    UtcForTheTest() {
        const char* tz = std::getenv("TZ");
        had_ = tz != nullptr;
        if (had_)
            old_ = tz;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    ~UtcForTheTest() {
        if (had_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

  private:
    bool had_ = false;
    std::string old_;
};

// How smbclient's `allinfo` shows a time in UTC ("Thu May  6 07:08:10 1999").
std::string AsSambaShows(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    std::time_t at = timegm(&t);
    std::tm back{};
    gmtime_r(&at, &back);
    char text[64];
    std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y", &back);
    return text;
}

uint16_t PackedDate(int year, int month, int day) {
    return static_cast<uint16_t>((year - 1980) << 9 | month << 5 | day);
}

uint16_t PackedTime(int hour, int minute, int second) {
    return static_cast<uint16_t>(hour << 11 | minute << 5 | second / 2);
}

} // namespace

// Samba sets, the layer reads, the layer changes, Samba reads: the record
// Samba wrote keeps every byte but its attributes.
TEST(SambaShare, WhatSambaSetsTheLayerSeesAndChangesInPlace) {
    if (std::string why = SambaServer::Missing(); !why.empty())
        GTEST_SKIP() << "Samba cannot run here: " << why;
    struct Case {
        const char* target;
        const char* setmode; // through Samba
        uint16_t seen;       // by the layer, without the folder bit
        uint16_t set;        // then through the layer
    } cases[] = {
        {"C:\\H.TXT", "+h", ATTR_HIDDEN, ATTR_HIDDEN | ATTR_READONLY},
        {"C:\\S.TXT", "+s", ATTR_SYSTEM, ATTR_NORMAL},
        {"C:\\A.TXT", "+a", ATTR_ARCHIVE, ATTR_ARCHIVE | ATTR_SYSTEM},
        {"C:\\R.TXT", "+r", ATTR_READONLY, ATTR_NORMAL},
        {"C:\\ALL.TXT", "+rhsa", ALL, ATTR_ARCHIVE},
        {"C:\\DH", "+h", ATTR_HIDDEN, ATTR_NORMAL},
        {"C:\\DS", "+s", ATTR_SYSTEM, ATTR_SYSTEM | ATTR_HIDDEN},
        {"C:\\DR", "+r", ATTR_READONLY, ATTR_NORMAL},
        {"C:\\DALL", "+rhsa", ALL, ATTR_HIDDEN},
    };
    std::vector<std::string> targets, names;
    for (const Case& c : cases) {
        targets.push_back(c.target);
        names.push_back(Name(c.target));
    }
    MachineFixture m;
    LayOut(&m, targets);
    SambaServer server(m.HostPath("C:\\"));
    ASSERT_EQ(server.Problem(), "");
    if (std::string why = server.UnknownRecordLayout(m.HostPath("C:\\")); !why.empty())
        GTEST_SKIP() << why;

    std::string commands = "setea NOTE.TXT COLOUR blue; ";
    for (const Case& c : cases)
        commands += "setmode " + Name(c.target) + " " + c.setmode + "; ";
    server.Client(commands);
    std::map<std::string, Seen> before = AllInfo(server, names);

    std::map<std::string, std::string> records;
    for (const Case& c : cases) {
        uint16_t folder = IsFolder(c.target) ? ATTR_DIRECTORY : 0;
        EXPECT_EQ(before[Name(c.target)].attributes, uint32_t{c.seen} | folder) << c.target;
        uint16_t got = 0xFFFF;
        ASSERT_EQ(QueryFileAttributes(c.target, &got), RC_OK) << c.target;
        EXPECT_EQ(got, c.seen | folder) << c.target;
        records[c.target] = HostXattr(m.HostPath(c.target), "user.DOSATTRIB");
    }
    // What Samba hid, a normal search does not list.
    EXPECT_EQ(NormalSearch("C:\\*.TXT"), (std::vector<std::string>{"A.TXT", "NOTE.TXT", "R.TXT"}));
    EXPECT_EQ(ReadEa("C:\\NOTE.TXT", "COLOUR"), "blue");

    for (const Case& c : cases)
        ASSERT_EQ(SetFileAttributes(c.target, c.set), RC_OK) << c.target;
    std::map<std::string, Seen> after = AllInfo(server, names);
    for (const Case& c : cases) {
        uint32_t folder = IsFolder(c.target) ? ATTR_DIRECTORY : 0;
        uint32_t stored = c.set | folder;
        EXPECT_EQ(after[Name(c.target)].attributes, stored ? stored : SAMBA_NORMAL) << c.target;
        EXPECT_EQ(after[Name(c.target)].created, before[Name(c.target)].created) << c.target;
        // Samba's record: only the attribute field (offset 12) has changed.
        std::string expected = records[c.target];
        ASSERT_EQ(expected.size(), 24u) << c.target;
        for (int i = 0; i < 4; ++i)
            expected[12 + static_cast<size_t>(i)] = static_cast<char>((stored >> (8 * i)) & 0xFF);
        EXPECT_EQ(HostXattr(m.HostPath(c.target), "user.DOSATTRIB"), expected) << c.target;
    }
}

// The layer sets, Samba reads, Samba changes, the layer reads.
TEST(SambaShare, WhatTheLayerSetsSambaSeesAndChanges) {
    if (std::string why = SambaServer::Missing(); !why.empty())
        GTEST_SKIP() << "Samba cannot run here: " << why;
    struct Case {
        const char* target;
        uint16_t set;        // through the layer
        const char* setmode; // then through Samba
        uint16_t after;      // seen by the layer, without the folder bit
    } cases[] = {
        {"C:\\H.TXT", ATTR_HIDDEN, "-h", ATTR_NORMAL},
        {"C:\\S.TXT", ATTR_SYSTEM, "+h", ATTR_SYSTEM | ATTR_HIDDEN},
        {"C:\\A.TXT", ATTR_ARCHIVE, "+r", ATTR_ARCHIVE | ATTR_READONLY},
        {"C:\\HSA.TXT", ATTR_HIDDEN | ATTR_SYSTEM | ATTR_ARCHIVE, "-s", ATTR_HIDDEN | ATTR_ARCHIVE},
        {"C:\\R.TXT", ATTR_READONLY, "+h", ATTR_READONLY | ATTR_HIDDEN},
        {"C:\\DH", ATTR_HIDDEN, "+s", ATTR_HIDDEN | ATTR_SYSTEM},
        {"C:\\DS", ATTR_SYSTEM, "-s", ATTR_NORMAL},
        {"C:\\DA", ATTR_ARCHIVE, "+h", ATTR_ARCHIVE | ATTR_HIDDEN},
        {"C:\\DHSA", ATTR_HIDDEN | ATTR_SYSTEM | ATTR_ARCHIVE, "-h", ATTR_SYSTEM | ATTR_ARCHIVE},
        {"C:\\DR", ATTR_READONLY, "-r", ATTR_NORMAL},
    };
    std::vector<std::string> targets, names;
    for (const Case& c : cases) {
        targets.push_back(c.target);
        names.push_back(Name(c.target));
    }
    MachineFixture m;
    LayOut(&m, targets);
    SambaServer server(m.HostPath("C:\\"));
    ASSERT_EQ(server.Problem(), "");
    if (std::string why = server.UnknownRecordLayout(m.HostPath("C:\\")); !why.empty())
        GTEST_SKIP() << why;

    for (const Case& c : cases)
        ASSERT_EQ(SetFileAttributes(c.target, c.set), RC_OK) << c.target;
    ASSERT_EQ(WriteExtendedAttribute("C:\\NOTE.TXT", "COLOUR", "green", 5, 0), RC_OK);
    std::map<std::string, Seen> seen = AllInfo(server, names);
    for (const Case& c : cases) {
        uint32_t folder = IsFolder(c.target) ? ATTR_DIRECTORY : 0;
        EXPECT_EQ(seen[Name(c.target)].attributes, c.set | folder) << c.target;
    }
    std::string eas = server.Client("geteas NOTE.TXT");
    EXPECT_NE(eas.find("COLOUR"), std::string::npos) << eas;
    EXPECT_NE(eas.find("green"), std::string::npos) << eas;

    std::string commands = "setea NOTE.TXT COLOUR red; ";
    for (const Case& c : cases)
        commands += "setmode " + Name(c.target) + " " + c.setmode + "; ";
    server.Client(commands);
    for (const Case& c : cases) {
        uint16_t folder = IsFolder(c.target) ? ATTR_DIRECTORY : 0;
        uint16_t got = 0xFFFF;
        ASSERT_EQ(QueryFileAttributes(c.target, &got), RC_OK) << c.target;
        EXPECT_EQ(got, c.after | folder) << c.target;
    }
    EXPECT_EQ(ReadEa("C:\\NOTE.TXT", "COLOUR"), "red");
}

// Read-only made here and cleared by a Samba client (which leaves the mode
// without write bits) is cleared here too, and the file gets its owner's
// write bit back; read-only made by a Samba client (which leaves the write
// bits) refuses every replacement here until a client clears it.
TEST(SambaShare, ReadOnlyIsOneBitOnBothSides) {
    if (std::string why = SambaServer::Missing(); !why.empty())
        GTEST_SKIP() << "Samba cannot run here: " << why;
    MachineFixture m;
    LayOut(&m, {"C:\\RO.TXT", "C:\\ROA.TXT", "C:\\SRO.TXT", "C:\\NEW.TXT"});
    SambaServer server(m.HostPath("C:\\"));
    ASSERT_EQ(server.Problem(), "");
    if (std::string why = server.UnknownRecordLayout(m.HostPath("C:\\")); !why.empty())
        GTEST_SKIP() << why;

    ASSERT_EQ(SetFileAttributes("C:\\RO.TXT", ATTR_READONLY), RC_OK);
    ASSERT_EQ(SetFileAttributes("C:\\ROA.TXT", ATTR_READONLY | ATTR_ARCHIVE), RC_OK);
    ASSERT_EQ(HostMode(m.HostPath("C:\\RO.TXT")) & 0222, 0u);
    server.Client("setmode RO.TXT -r; setmode ROA.TXT -r; setmode SRO.TXT +r");
    std::map<std::string, Seen> seen = AllInfo(server, {"RO.TXT", "ROA.TXT", "SRO.TXT"});
    EXPECT_EQ(seen["RO.TXT"].attributes, SAMBA_NORMAL);
    EXPECT_EQ(seen["ROA.TXT"].attributes, uint32_t{ATTR_ARCHIVE});
    EXPECT_EQ(seen["SRO.TXT"].attributes, uint32_t{ATTR_READONLY});

    struct Case {
        const char* target;
        uint16_t attributes;
    } cases[] = {
        {"C:\\RO.TXT", ATTR_NORMAL}, {"C:\\ROA.TXT", ATTR_ARCHIVE}, {"C:\\SRO.TXT", ATTR_READONLY}};
    for (const Case& c : cases) {
        uint16_t got = 0xFFFF;
        ASSERT_EQ(QueryFileAttributes(c.target, &got), RC_OK) << c.target;
        EXPECT_EQ(got, c.attributes) << c.target;
    }
    // Cleared from Samba: written and replaced here, with the owner's write
    // bit back so that host tools agree.
    EXPECT_EQ(OpenToWrite("C:\\RO.TXT", OPEN_IF_EXISTS), RC_OK);
    EXPECT_EQ(ReadHostFile(m.HostPath("C:\\RO.TXT")), "written");
    EXPECT_NE(HostMode(m.HostPath("C:\\RO.TXT")) & 0200, 0u);
    EXPECT_EQ(CopyFile("C:\\NEW.TXT", "C:\\ROA.TXT", COPY_REPLACE), RC_OK);
    EXPECT_EQ(ReadHostFile(m.HostPath("C:\\ROA.TXT")), "content");
    EXPECT_NE(HostMode(m.HostPath("C:\\ROA.TXT")) & 0200, 0u);

    // Made read-only from Samba: no replacement of any kind goes through.
    struct Refusal {
        const char* what;
        Result rc;
    } refusals[] = {
        {"write", OpenToWrite("C:\\SRO.TXT", OPEN_IF_EXISTS)},
        {"replace", OpenToWrite("C:\\SRO.TXT", OPEN_REPLACE_IF_EXISTS)},
        {"copy onto", CopyFile("C:\\NEW.TXT", "C:\\SRO.TXT", COPY_REPLACE)},
        {"move onto", RenameOver("C:\\NEW.TXT", "C:\\SRO.TXT")},
        {"delete", DeleteFile("C:\\SRO.TXT")},
    };
    for (const Refusal& r : refusals)
        EXPECT_EQ(r.rc, RC_ACCESS_DENIED) << r.what;
    EXPECT_EQ(ReadHostFile(m.HostPath("C:\\SRO.TXT")), "content");
    server.Client("setmode SRO.TXT -r");
    EXPECT_EQ(RenameOver("C:\\NEW.TXT", "C:\\SRO.TXT"), RC_OK);
    EXPECT_EQ(ReadHostFile(m.HostPath("C:\\SRO.TXT")), "content");
}

// A creation time set on either side is the one both sides show, and stays
// when the other side changes the file's attributes.
TEST(SambaShare, OneCreationTimeOnBothSides) {
    if (std::string why = SambaServer::Missing(); !why.empty())
        GTEST_SKIP() << "Samba cannot run here: " << why;
    UtcForTheTest utc;
    MachineFixture m;
    LayOut(&m, {"C:\\SAMBA.TXT", "C:\\NONE.TXT", "C:\\TEXT.TXT", "C:\\REC.TXT", "C:\\DIR"});
    SambaServer server(m.HostPath("C:\\"));
    ASSERT_EQ(server.Problem(), "");
    if (std::string why = server.UnknownRecordLayout(m.HostPath("C:\\")); !why.empty())
        GTEST_SKIP() << why;

    // Samba sets, the layer reads.
    server.Client("utimes SAMBA.TXT 2001:02:03-04:05:06 -1 -1 -1");
    ASSERT_NE(
        AllInfo(server, {"SAMBA.TXT"})["SAMBA.TXT"].created.find(AsSambaShows(2001, 2, 3, 4, 5, 6)),
        std::string::npos);
    FileStatus status{};
    ASSERT_EQ(QueryPathInfo("C:\\SAMBA.TXT", &status), RC_OK);
    EXPECT_EQ(status.creationDate, PackedDate(2001, 2, 3));
    EXPECT_EQ(status.creationTime, PackedTime(4, 5, 6));

    // The layer sets, Samba reads: on a file without a record, one with the
    // layer's text, one with Samba's record, and a folder.
    ASSERT_EQ(SetFileAttributes("C:\\TEXT.TXT", ATTR_HIDDEN), RC_OK);
    server.Client("setmode REC.TXT +s");
    const std::vector<std::string> names = {"NONE.TXT", "TEXT.TXT", "REC.TXT", "DIR"};
    for (const std::string& n : names) {
        FileStatus s{};
        ASSERT_EQ(QueryPathInfo(("C:\\" + n).c_str(), &s), RC_OK) << n;
        s.creationDate = PackedDate(1999, 5, 6);
        s.creationTime = PackedTime(7, 8, 10);
        s.lastWriteDate = s.lastWriteTime = 0;
        s.lastAccessDate = s.lastAccessTime = 0;
        ASSERT_EQ(SetPathInfo(("C:\\" + n).c_str(), s), RC_OK) << n;
    }
    std::map<std::string, Seen> seen = AllInfo(server, names);
    for (const std::string& n : names)
        EXPECT_NE(seen[n].created.find(AsSambaShows(1999, 5, 6, 7, 8, 10)), std::string::npos)
            << n << ": " << seen[n].created;
    EXPECT_EQ(seen["TEXT.TXT"].attributes, uint32_t{ATTR_HIDDEN});
    EXPECT_EQ(seen["REC.TXT"].attributes, uint32_t{ATTR_SYSTEM});

    // Samba changes the attributes: the creation time stays on both sides.
    std::string commands;
    for (const std::string& n : names)
        commands += "setmode " + n + " +a; ";
    server.Client(commands);
    seen = AllInfo(server, names);
    for (const std::string& n : names) {
        EXPECT_NE(seen[n].created.find(AsSambaShows(1999, 5, 6, 7, 8, 10)), std::string::npos)
            << n << ": " << seen[n].created;
        FileStatus s{};
        ASSERT_EQ(QueryPathInfo(("C:\\" + n).c_str(), &s), RC_OK) << n;
        EXPECT_EQ(s.creationDate, PackedDate(1999, 5, 6)) << n;
        EXPECT_EQ(s.creationTime, PackedTime(7, 8, 10)) << n;
        EXPECT_TRUE(s.attributes & ATTR_ARCHIVE) << n;
    }
}

// Names of extended attributes compare whatever their case on both sides,
// and the first spelling stays; so do names of files Samba made.
TEST(SambaShare, NamesMatchWhateverTheirCase) {
    if (std::string why = SambaServer::Missing(); !why.empty())
        GTEST_SKIP() << "Samba cannot run here: " << why;
    MachineFixture m;
    LayOut(&m, {});
    SambaServer server(m.HostPath("C:\\"));
    ASSERT_EQ(server.Problem(), "");
    if (std::string why = server.UnknownRecordLayout(m.HostPath("C:\\")); !why.empty())
        GTEST_SKIP() << why;

    server.Client("setea NOTE.TXT Colour blue; mkdir Mixed.Dir");
    EXPECT_EQ(ReadEa("C:\\NOTE.TXT", "COLOUR"), "blue");
    ASSERT_EQ(WriteExtendedAttribute("C:\\NOTE.TXT", "COLOUR", "red", 3, 0), RC_OK);
    ASSERT_EQ(WriteExtendedAttribute("C:\\NOTE.TXT", "Shade", "pale", 4, 0), RC_OK);
    server.Client("setea NOTE.TXT SHADE dark");
    EXPECT_EQ(ReadEa("C:\\NOTE.TXT", "shade"), "dark");
    std::string eas = server.Client("geteas NOTE.TXT");
    EXPECT_NE(eas.find("Colour"), std::string::npos) << eas;
    EXPECT_EQ(eas.find("COLOUR"), std::string::npos) << eas;
    EXPECT_NE(eas.find("Shade"), std::string::npos) << eas;
    EXPECT_EQ(eas.find("SHADE"), std::string::npos) << eas;
    EXPECT_NE(eas.find("red"), std::string::npos) << eas;
    EXPECT_EQ(HostXattr(m.HostPath("C:\\NOTE.TXT"), "user.Colour"), "red");
    EXPECT_EQ(HostXattr(m.HostPath("C:\\NOTE.TXT"), "user.Shade"), "dark");

    uint16_t got = 0;
    ASSERT_EQ(QueryFileAttributes("C:\\MIXED.DIR", &got), RC_OK);
    EXPECT_TRUE(got & ATTR_DIRECTORY);
    char full[260];
    ASSERT_EQ(QueryFullPath("C:\\MIXED.DIR", full, sizeof full), RC_OK);
    EXPECT_STREQ(full, "C:\\Mixed.Dir");
}
