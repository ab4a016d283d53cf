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
#include "tests/kernel_files/SambaRecords.h"
#include "tests/support/MachineFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/xattr.h>
#include <vector>

using namespace qrx;
using samba::Bytes;
using samba::Fields;
using samba::Record;

namespace {

// Store writes this attribute and HostXattr reads it back directly on the host, so the bytes are
// checked without help from the layer's own reader.
constexpr const char* NAME = "user.DOSATTRIB";

// Fields not named here keep their defaults. Two records built with different attributes thus
// share their times and sizes, and comparing them shows a change to any other field.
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
// The attribute field is the four bytes from offset 12, lowest first: 27 00 00 00 above, all zero
// here. The versions at 2 and 4, the valid flags at 8 and the creation time at 16 are the same in
// both.
const char* const SAMBA_NONE =
    "00 00 05 00 05 00 00 00 11 00 00 00 00 00 00 00 fb 5a 64 2f 8b 93 dd 01";

// Creates the attribute or replaces it. The length is passed along, so zeros inside the value
// survive. A failed ASSERT leaves only this function, and the calling test goes on.
void Store(const std::string& host, const std::string& value) {
    ASSERT_EQ(setxattr(host.c_str(), NAME, value.data(), value.size(), 0), 0) << host;
}

} // namespace

// Each row stores a record behind the layer's back, reads it through two queries, sets new
// attributes and compares the stored bytes with `after`. The form found is the form kept: a binary
// record keeps its version, a text stays a text.
TEST(SambaRecords, AreReadAndChangedInTheirOwnForm) {
    constexpr uint32_t V3_VALID = 0x3F; // attributes, EA size, sizes, creation, change
    constexpr uint32_t V4_VALID =
        samba::VALID_ATTRIBUTES | samba::VALID_CREATION | samba::VALID_ITIME;
    // Only the bits the target knows are exchanged. Setting system on 0x2022 gives 0x2004: the
    // foreign 0x2000 stays, while hidden and archive go. A folder keeps its 0x10, so 0x16 set to
    // read-only becomes 0x11. Where the valid flags lack the attribute bit, the stored 0x02 reads
    // as normal, and the first change adds that flag.
    struct Case {
        const char* what;
        bool folder;
        // The offsets follow the length of the text. "0x20" and its zero take 5 bytes, so the
        // version goes to the next even offset, 6, its two copies end at 10, and the fields start
        // at the next multiple of 4, which is 12. "0x2" takes 4 bytes, giving 4 and 8. Changing
        // the text length therefore moves all the fields, as the v3 and v1 rows show.
        std::string before;
        uint16_t reads; // without the folder bit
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
        // A fresh machine for each row, so no record or mode bit carries over.
        MachineFixture m;
        m.Drive('C');
        if (c.folder)
            m.Folder("C:\\ITEM");
        else
            m.File("C:\\ITEM", "x");
        m.Load();
        std::string host = m.HostPath("C:\\ITEM");
        Store(host, c.before);
        // The table leaves the folder bit out of `reads` and `set`; queries of a folder must
        // report it all the same, even after a change that did not name it.
        uint16_t folderBit = c.folder ? ATTR_DIRECTORY : 0;
        // No row expects this value, so a query that answered RC_OK without filling it in would
        // show.
        uint16_t got = 0xFFFF;
        ASSERT_EQ(QueryFileAttributes("C:\\ITEM", &got), RC_OK) << c.what;
        EXPECT_EQ(got, c.reads | folderBit) << c.what;
        FileStatus status{};
        ASSERT_EQ(QueryPathInfo("C:\\ITEM", &status), RC_OK) << c.what;
        EXPECT_EQ(status.attributes, c.reads | folderBit) << c.what;

        ASSERT_EQ(SetFileAttributes("C:\\ITEM", c.set), RC_OK) << c.what;
        // An exact comparison: sizes, times, name and valid flags must come through along with the
        // attributes.
        EXPECT_EQ(HostXattr(host, NAME), c.after) << c.what;
        ASSERT_EQ(QueryFileAttributes("C:\\ITEM", &got), RC_OK) << c.what;
        EXPECT_EQ(got, c.set | folderBit) << c.what;
        // For files, read-only must also reach the host: no write bit is left exactly when it is
        // set. The row that starts read-only in the record alone must end with write bits on.
        if (!c.folder) {
            EXPECT_EQ((HostMode(host) & 0222) == 0, (c.set & ATTR_READONLY) != 0) << c.what;
        }
    }
}

// Whatever changes a file's attributes or stamps, a binary record stays,
// with only its attribute field changed.
TEST(SambaRecords, NoChangeLosesTheRecord) {
    MachineFixture m;
    m.Drive('C');
    // One file for each way of changing it: two plain attribute calls, a status set by path, an
    // open that replaces the contents, and a write of another extended attribute.
    for (const char* name : {"A", "B", "C", "D", "E"})
        m.File(std::string("C:\\") + name, "old content");
    m.Load();
    const std::string before = Record("", 5, 2, 8, With(0x22));
    for (const char* name : {"A", "B", "C", "D", "E"})
        Store(m.HostPath(std::string("C:\\") + name), before);

    EXPECT_EQ(SetFileAttributes("C:\\A", ATTR_NORMAL), RC_OK); // the text form would go
    EXPECT_EQ(SetFileAttributes("C:\\B", ATTR_READONLY), RC_OK);
    FileStatus s{};
    // A new creation date is set too, yet the record expected for C still has the creation time of
    // `before`: only its attribute field may differ.
    s.creationDate = (9 << 9) | (4 << 5) | 5;
    s.lastWriteDate = (41 << 9) | (3 << 5) | 28;
    s.attributes = ATTR_SYSTEM;
    EXPECT_EQ(SetPathInfo("C:\\C", s), RC_OK);
    FileHandle h = NO_HANDLE;
    uint16_t action = 0;
    // Replacing the contents also replaces the attributes with those passed here, so D goes from
    // 0x22 to 0x20 inside the same record.
    ASSERT_EQ(OpenFile("C:\\D", &h, &action, 0, ATTR_ARCHIVE, OPEN_REPLACE_IF_EXISTS,
                       ACCESS_WRITE | SHARE_DENY_NONE),
              RC_OK);
    CloseFile(h);
    EXPECT_EQ(WriteExtendedAttribute("C:\\E", "NOTE", "n", 1, 0), RC_OK);

    // A ends with 0x00 but still has its full record; a text value would have been removed. E
    // keeps 0x22, because writing another extended attribute does not touch this one.
    struct Expect {
        const char* name;
        uint32_t attributes;
    } expects[] = {{"A", 0x00}, {"B", 0x01}, {"C", 0x04}, {"D", 0x20}, {"E", 0x22}};
    for (const Expect& e : expects)
        EXPECT_EQ(HostXattr(m.HostPath(std::string("C:\\") + e.name), NAME),
                  Record("", 5, 2, 8, With(e.attributes)))
            << e.name;
}

// A record the layer cannot read is kept as it is: it reads as no stored
// attributes (or as the text at its start), and every change of the file's
// attributes answers 276 before anything of the file changes.
TEST(SambaRecords, AnUnreadableRecordIsNeverReplaced) {
    // A whole version 5 record with no text has 24 bytes; this one has 23 and lacks the last byte
    // of its creation time.
    std::string cut = Record("", 5, 2, 8, With(0x22));
    cut.pop_back();
    std::string unnamed = Record("0x2", 2, 4, 8, With(0x2));
    unnamed.pop_back(); // the name without its zero
    struct Case {
        const char* what;
        std::string value;
        // What the text at the start gives by itself: "0x2" before the unfinished name reads as
        // hidden. With an empty or meaningless text it is ATTR_NORMAL, even where the binary part
        // holds 0x22. In the unaligned row the version follows the text directly at offset 5
        // instead of 6, so only the text counts.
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
        // The old date makes any later write visible, since a fresh stamp would differ from it by
        // years.
        m.Drive('C').File("C:\\F", "old content").Modified("C:\\F", 2001, 2, 3);
        m.Load();
        std::string host = m.HostPath("C:\\F");
        Store(host, c.value);
        // Taken after Store and before the layer's first call, so a difference later can come only
        // from the layer.
        struct stat before {};
        stat(host.c_str(), &before);

        uint16_t got = 0xFFFF;
        ASSERT_EQ(QueryFileAttributes("C:\\F", &got), RC_OK) << c.what;
        EXPECT_EQ(got, c.reads) << c.what;
        EXPECT_EQ(SetFileAttributes("C:\\F", ATTR_HIDDEN), RC_EA_FILE_CORRUPT) << c.what;
        // Read-only would also change the host's write bits, so the refusal has to come before the
        // mode is touched; the st_mode check below relies on that.
        EXPECT_EQ(SetFileAttributes("C:\\F", ATTR_READONLY), RC_EA_FILE_CORRUPT) << c.what;
        // Only a date is given, yet the call is refused as well, and the stamp on the host must
        // stay.
        FileStatus s{};
        s.lastWriteDate = (40 << 9) | (5 << 5) | 6;
        EXPECT_EQ(SetPathInfo("C:\\F", s), RC_EA_FILE_CORRUPT) << c.what;
        FileHandle h = NO_HANDLE;
        uint16_t action = 0;
        // This open would empty the file. The record has to be examined first, or the old content
        // would be lost by the time the error is answered.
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
    // The condition the test rests on: the host itself would allow writing, so the refusals below
    // come from the record.
    ASSERT_NE(HostMode(host) & 0222, 0u);
    // Closes whatever it opened, so no handle is left to turn a later row's answer into a sharing
    // violation.
    auto open = [](uint16_t openAction, uint16_t mode) {
        FileHandle h = NO_HANDLE;
        uint16_t action = 0;
        Result rc = OpenFile("C:\\RO", &h, &action, 0, ATTR_NORMAL, openAction, mode);
        if (rc == RC_OK)
            CloseFile(h);
        return rc;
    };
    // The calls run while this array is being filled, and a braced list is evaluated from left to
    // right, so they happen in row order. The loop below only compares results already obtained.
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
    // None of the refused calls may have emptied the file on its way to the error.
    EXPECT_EQ(ReadHostFile(host), "kept");

    // Cleared through the layer, the same file takes every one of them.
    ASSERT_EQ(SetFileAttributes("C:\\RO", ATTR_NORMAL), RC_OK);
    EXPECT_EQ(open(OPEN_IF_EXISTS, ACCESS_WRITE | SHARE_DENY_NONE), RC_OK);
    // Needs C:\NEW, which is still there because the move onto RO was refused.
    EXPECT_EQ(CopyFile("C:\\NEW", "C:\\RO", COPY_REPLACE), RC_OK);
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
        // Folder records carry 0x10 next to the other bits: 0x12 is a hidden folder, 0x14 a system
        // one.
        uint32_t attributes;
    } stored[] = {{"C:\\SHOWN", 0x10}, {"C:\\HIDDEN", 0x12}, {"C:\\SYSTEM", 0x14},
                  {"C:\\A.TXT", 0x20}, {"C:\\H.TXT", 0x22},  {"C:\\R.TXT", 0x01}};
    for (const Stored& s : stored)
        Store(m.HostPath(s.path), Record("", 5, 2, 8, With(s.attributes)));
    // Both settings must return the same entries in the same order.
    for (unsigned readers : {0u, 2u}) {
        TreeWalk* walk = nullptr;
        // Neither hidden nor system is asked for, so entries with those bits are left out.
        // Read-only does not exclude a file: R.TXT is expected below.
        ASSERT_EQ(StartTreeWalk("C:\\", {ATTR_DIRECTORY, "*", ATTR_NORMAL, readers}, &walk), RC_OK);
        // The folder is read once, then the two loops take its subfolders and its files in turn.
        ASSERT_EQ(ReadTreeFolder(walk, "C:\\"), RC_OK);
        std::vector<std::string> folders, files;
        FindEntry e;
        while (NextTreeFolder(walk, &e) == RC_OK)
            folders.push_back(e.name);
        // Filled in step with `files`, so equal positions belong to the same file.
        std::vector<uint16_t> fileAttributes;
        while (NextTreeFile(walk, &e) == RC_OK) {
            files.push_back(e.name);
            fileAttributes.push_back(e.attributes);
        }
        // The names and attributes are already copied into the vectors, so the walk can end before
        // they are compared.
        EndTreeWalk(walk);
        EXPECT_EQ(folders, std::vector<std::string>{"SHOWN"}) << readers;
        EXPECT_EQ(files, (std::vector<std::string>{"A.TXT", "R.TXT"})) << readers;
        EXPECT_EQ(fileAttributes, (std::vector<uint16_t>{ATTR_ARCHIVE, ATTR_READONLY})) << readers;
    }
}
