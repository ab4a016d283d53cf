/*
 * Checks name matching, searches, tree walks and the folder listings the layer keeps between
 * searches. Search and Walked run a listing to its end and return the names in the order answered,
 * so one comparison covers order, spelling and omissions. Files are changed both through the layer
 * and straight on the host, since a kept listing must not hide either kind of change. Some tests
 * set a folder's modification time back afterwards, which takes away the plainest sign that its
 * contents changed.
 */
#include "platform/kernel/FileInfo.h"
#include "platform/kernel/Find.h"
#include "platform/kernel/Paths.h"
#include "platform/kernel/TreeWalk.h"
#include "tests/kernel_files/HostFiles.h"
#include "tests/support/MachineFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace qrx;

namespace {

// Every answer of one search: names, or "<206>" should one answer 206; the
// final code is in `last`.
std::vector<std::string> Search(const char* pattern, uint16_t mask, Result* last = nullptr) {
    std::vector<std::string> names;
    // FIND_NEW asks FindFirst for a new search; the handle it stores here is the one FindNext and
    // FindClose need.
    FindHandle h = FIND_NEW;
    FindEntry e;
    Result rc = FindFirst(pattern, &h, mask, &e);
    // RC_FILENAME_TOO_LONG concerns a single entry and does not end the search, so the loop goes
    // on and records a marker in place of the name. Another code ends it and is handed to the
    // caller.
    while (rc == RC_OK || rc == RC_FILENAME_TOO_LONG) {
        names.push_back(rc == RC_OK ? e.name : "<206>");
        rc = FindNext(h, &e);
    }
    if (last)
        *last = rc;
    (void)FindClose(h);
    return names;
}

using Names = std::vector<std::string>;

} // namespace

// A star takes any run of characters, dots included: in "*.TXT" against "A.B.TXT" it takes "A.B".
// A question mark takes one character, or none at the end of the name or before a dot, so "A?.TXT"
// matches "A.TXT". A final ".*" or "." also accepts a name without an extension. Case is ignored.
TEST(MatchesWildcard, FollowsTheDosRules) {
    // The long names are for the patterns with many stars. Without a B at the end the match must
    // fail, and a matcher that tried each split of 200 letters among the stars again and again
    // would take far too long to find that out.
    const std::string longName(200, 'A');
    const std::string longNameB = longName + "B";
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    } cases[] = {
        {"SYSLEVEL.*", "SYSLEVEL.QRX", true},
        {"SYSLEVEL.*", "syslevel.qrx", true},
        {"SYSLEVEL.*", "SYSLEVEL", true}, // no extension
        {"SYSLEVEL.*", "SYSLEVELX.QRX", false},
        {"SYSLEVEL.*", "SYSLEVE.QRX", false},
        {"*", "ANYTHING.AT.ALL", true},
        {"*", "NOEXT", true},
        {"*.*", "NOEXT", true},
        {"*.*", "A.B", true},
        {"KVT$PROD.*", "KVT$PROD.001", true},
        {"KVT$PROD.*", "kvt$prod.A12", true},
        {"KVT$PROD.*", "KVT$PRODX.001", false},
        {"?", "A", true},
        {"?", "", true},
        {"?", "AB", false},
        {"A?", "A", true}, // none at the end of the name
        {"A?.TXT", "A.TXT", true},
        {"A?.TXT", "AB.TXT", true},
        {"A?.TXT", "ABC.TXT", false},
        {"README", "readme", true},
        {"README", "README.TXT", false},
        {"*.", "NOEXT", true},
        {"*.", "HAS.EXT", false},
        {"*.TXT", "A.B.TXT", true},
        {"\x82T\x82", "\x90t\x90", true}, // code page 850 accented letters
        // Many stars against a long name: every place is tried, and each once.
        {"*A*A*A*A*A*A*A*A*B", longName.c_str(), false},
        {"*A*A*A*A*A*A*A*A*B", longNameB.c_str(), true},
        {"*.*.*.*.*.*.*.X", "A.A.A.A.A.A.A.A.A.A.A.A.A.A.A.A.A.A.A.A.A.A.A.A.Y", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchesWildcard(c.pattern, c.name), c.matches) << c.pattern << " ~ " << c.name;
}

// Names come back in the host's spelling but sorted without regard to case: syslevel.b stands
// before SYSLEVEL.DIR, where a plain byte order would put the lower-case name last. Masks 0x27 and
// 0x37 differ in the directory bit 0x10, which is what brings in SYSLEVEL.DIR.
TEST(FindFirst, ListsMatchesInCaseInsensitiveOrderAndEndsWith18) {
    MachineFixture m;
    m.Drive('C').File("C:\\P\\syslevel.b", "b").File("C:\\P\\SYSLEVEL.A", "a");
    m.File("C:\\P\\SysLevel", "").File("C:\\P\\Other.txt", "o").Folder("C:\\P\\SYSLEVEL.DIR");
    m.File("C:\\P\\KVT$PROD.002", "").File("C:\\P\\kvt$prod.001", "");
    m.Load();
    struct Case {
        const char* pattern;
        uint16_t mask;
        Names names;
    } cases[] = {
        {"C:\\P\\SYSLEVEL.*", 0x27, {"SysLevel", "SYSLEVEL.A", "syslevel.b"}},
        {"C:\\P\\SYSLEVEL.*", 0x37, {"SysLevel", "SYSLEVEL.A", "syslevel.b", "SYSLEVEL.DIR"}},
        {"C:\\P\\KVT$PROD.*", 0x27, {"kvt$prod.001", "KVT$PROD.002"}},
        {"C:\\p\\*",
         0x10,
         {".", "..", "kvt$prod.001", "KVT$PROD.002", "Other.txt", "SysLevel", "SYSLEVEL.A",
          "syslevel.b", "SYSLEVEL.DIR"}},
        {"C:\\P\\OTHER.TXT", 0, {"Other.txt"}},
        {"C:\\*", 0x10, {"P"}}, // the root has no "." and ".."
    };
    for (const Case& c : cases) {
        Result last = 0;
        EXPECT_EQ(Search(c.pattern, c.mask, &last), c.names) << c.pattern;
        EXPECT_EQ(last, RC_NO_MORE_FILES) << c.pattern;
    }
    // Both searches below return no names, so the final code alone tells an existing folder
    // without a match from a folder that is not there.
    Result last = 0;
    EXPECT_EQ(Search("C:\\P\\NOTHING.*", 0x37, &last), Names{});
    EXPECT_EQ(last, RC_NO_MORE_FILES);
    EXPECT_EQ(Search("C:\\NOPE\\*", 0x37, &last), Names{});
    EXPECT_EQ(last, RC_PATH_NOT_FOUND);
}

// The mask adds kinds of entries; it does not narrow the answer to them. Read-only and archived
// files are listed even with mask 0, hidden ones need 0x02, system ones 0x04 and directories 0x10.
// Mask 0x07 therefore brings in HIDDEN and SYSTEM, and the further 0x20 in 0x27 changes nothing
// here.
TEST(FindFirst, AttributeMasksSelectHiddenSystemAndDirectories) {
    MachineFixture m;
    m.Drive('C').File("C:\\D\\NORMAL", "").File("C:\\D\\RDONLY", "").File("C:\\D\\ARCH", "");
    m.File("C:\\D\\HIDDEN", "").File("C:\\D\\SYSTEM", "").Folder("C:\\D\\SUB");
    m.Attributes("C:\\D\\RDONLY", ATTR_READONLY).Attributes("C:\\D\\ARCH", ATTR_ARCHIVE);
    m.Attributes("C:\\D\\HIDDEN", ATTR_HIDDEN).Attributes("C:\\D\\SYSTEM", ATTR_SYSTEM);
    m.Load();
    struct Case {
        uint16_t mask;
        Names names;
    } cases[] = {
        {0x00, {"ARCH", "NORMAL", "RDONLY"}},
        {0x02, {"ARCH", "HIDDEN", "NORMAL", "RDONLY"}},
        {0x07, {"ARCH", "HIDDEN", "NORMAL", "RDONLY", "SYSTEM"}},
        {0x27, {"ARCH", "HIDDEN", "NORMAL", "RDONLY", "SYSTEM"}},
        {0x10, {".", "..", "ARCH", "NORMAL", "RDONLY", "SUB"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Search("C:\\D\\*", c.mask), c.names) << c.mask;

    FindHandle h = FIND_NEW;
    FindEntry e;
    ASSERT_EQ(FindFirst("C:\\D\\RDONLY", &h, 0, &e), RC_OK);
    EXPECT_EQ(e.attributes, ATTR_READONLY);
    // The length counts the six letters of RDONLY without a terminating zero.
    EXPECT_EQ(e.nameLength, 6);
    EXPECT_EQ(FindClose(h), RC_OK);
    EXPECT_EQ(FindClose(h), RC_INVALID_HANDLE);
}

namespace {

// The subfolders and the files of `folder` as one tree walk answers them,
// and the files of its subfolder ZDIR; "<rc>" for an answer other than 0.
void Walked(const std::string& folder, unsigned readers, Names* folders, Names* files) {
    TreeWalk* walk = nullptr;
    // GoogleTest's ASSERT macros can be used only in functions that return void, which is why the
    // results go out through pointers. A failed ASSERT leaves this helper but not the calling
    // test.
    ASSERT_EQ(StartTreeWalk(folder.c_str(), {ATTR_DIRECTORY, "*", 0, readers}, &walk), RC_OK);
    FindEntry e;
    // One walk object reads both folders in turn. ReadTreeFolder chooses the folder, and its
    // subfolders and files are then drained by separate calls, each until RC_NO_MORE_FILES. The
    // results of both folders are appended to the same two lists.
    for (std::string read : {folder, folder + "\\ZDIR"}) {
        ASSERT_EQ(ReadTreeFolder(walk, read.c_str()), RC_OK) << read;
        Result rc;
        // An unexpected code is recorded and the loop goes on, so an entry that should have been
        // left out silently appears in the comparison as "<rc>".
        while ((rc = NextTreeFolder(walk, &e)) != RC_NO_MORE_FILES)
            folders->push_back(rc == RC_OK ? e.name : "<" + std::to_string(rc) + ">");
        while ((rc = NextTreeFile(walk, &e)) != RC_NO_MORE_FILES)
            files->push_back(rc == RC_OK ? e.name : "<" + std::to_string(rc) + ">");
    }
    EndTreeWalk(walk);
}

} // namespace

// A host name the target cannot spell, or too long for a path where it is,
// is left out of searches and walks, and hides none of the names after it:
// alone it used to end the listing at its place.
TEST(FindFirst, HostNamesTheSystemCannotSpellAreLeftOutAndHideNoOther) {
    // The drive prefix and 200 letters make 203 bytes, and the next backslash makes 204. A name of
    // 55 bytes then gives a path of 259, which still fits, while a name of 60 bytes gives 264 and
    // is left out.
    const std::string deep = "C:\\" + std::string(200, 'F');
    // The control character row joins two literals because the C of "CTRL" directly after \x01
    // would be read as one more hex digit.
    struct Case {
        const char* label;
        std::string folder;
        std::string hostName; // UTF-8, as a host tool would write it
        const char* shownAs;  // the target name it is listed by; null when left out
    } cases[] = {
        {"CJK", "C:\\D", "B\xe6\x97\xa5\xe6\x9c\xac.TXT", nullptr},
        {"euro sign", "C:\\D", "B\xe2\x82\xac.TXT", nullptr},
        {"emoji", "C:\\D", "B\xf0\x9f\x98\x80.TXT", nullptr},
        {"decomposed accent", "C:\\D", "BE\xcc\x81.TXT", nullptr},
        {"colon", "C:\\D", "B:COLON.TXT", nullptr},
        {"question mark", "C:\\D", "B?Q.TXT", nullptr},
        {"control character", "C:\\D",
         "B\x01"
         "CTRL.TXT",
         nullptr},
        {"path of 264 bytes", deep, "B" + std::string(59, 'N'), nullptr},
        // Beside them, names the target can hold are listed.
        {"precomposed accent", "C:\\D", "B\xc3\x89.TXT", "B\x90.TXT"},
        {"path of 259 bytes, the longest", deep, "B" + std::string(54, 'N'), nullptr},
    };
    // The last row is listed under its own host name, whose characters can be pointed to only once
    // the array exists. The index must follow if rows are added or moved.
    cases[9].shownAs = cases[9].hostName.c_str();
    for (bool asFolder : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.label) + (asFolder ? ", a folder" : ", a file"));
            MachineFixture m;
            // A new machine for each row and kind keeps one odd name from affecting the next case.
            m.Drive('C')
                .File(c.folder + "\\A.TXT", "")
                .File(c.folder + "\\Z.TXT", "z")
                .File(c.folder + "\\ZDIR\\SYSLEVEL.QRX", "");
            m.Load();
            // The odd name is created by host calls, next to entries that sort before and after
            // it, so a listing that stopped at its place would lose Z.TXT and ZDIR.
            std::string host = m.HostPath(c.folder) + "/" + c.hostName;
            if (asFolder)
                ASSERT_TRUE(std::filesystem::create_directory(host));
            else
                ASSERT_TRUE(std::ofstream(host).good());

            Names listed{".", "..", "A.TXT", "Z.TXT", "ZDIR"};
            Names folders{"ZDIR"}, files{"A.TXT", "Z.TXT", "SYSLEVEL.QRX"};
            if (c.shownAs) {
                // The odd names begin with B and so belong between A.TXT and Z.TXT. In the full
                // listing that is index 3, after ".", ".." and "A.TXT"; among the walked files it
                // is index 1, and among the folders it comes before ZDIR.
                listed.insert(listed.begin() + 3, c.shownAs);
                if (asFolder)
                    folders.insert(folders.begin(), c.shownAs);
                else
                    files.insert(files.begin() + 1, c.shownAs);
            }
            Result last = RC_OK;
            EXPECT_EQ(Search((c.folder + "\\*").c_str(), ATTR_DIRECTORY, &last), listed);
            EXPECT_EQ(last, RC_NO_MORE_FILES);
            // The pattern selects the odd name alone. When it is left out, the search must end
            // normally with no names rather than with an error.
            EXPECT_EQ(Search((c.folder + "\\B*").c_str(), ATTR_DIRECTORY, &last),
                      c.shownAs ? Names{c.shownAs} : Names{});
            EXPECT_EQ(last, RC_NO_MORE_FILES);
            // The walk must give the same names in the same order with no readers and with the
            // number TreeWalkReaders returns.
            for (unsigned readers : {0u, TreeWalkReaders()}) {
                Names walkedFolders, walkedFiles;
                Walked(c.folder, readers, &walkedFolders, &walkedFiles);
                EXPECT_EQ(walkedFolders, folders) << readers << " readers";
                EXPECT_EQ(walkedFiles, files) << readers << " readers";
            }
            // Lookups of the names beside it find them.
            FileStatus status;
            ASSERT_EQ(QueryPathInfo((c.folder + "\\z.txt").c_str(), &status), RC_OK);
            // Z.TXT holds the single letter "z", so a size of 1 shows that the lookup in lower
            // case reached that file.
            EXPECT_EQ(status.size, 1u);
            EXPECT_TRUE(PathExists((c.folder + "\\ZDIR\\SYSLEVEL.QRX").c_str()));
        }
    }
}

TEST(FindFirst, EntriesCarrySizeAndDates) {
    MachineFixture m;
    m.Drive('C')
        .File("C:\\F.BIN", std::string(10, 'x'))
        .Modified("C:\\F.BIN", 1999, 12, 31, 23, 59, 59);
    m.Load();
    FindHandle h = FIND_NEW;
    FindEntry e;
    ASSERT_EQ(FindFirst("C:\\F.*", &h, 0, &e), RC_OK);
    (void)FindClose(h);
    EXPECT_EQ(e.size, 10u);
    // Space is counted in units of 4096 bytes, so 10 bytes take up one whole unit.
    EXPECT_EQ(e.allocation, 4096u);
    // A date packs the years since 1980 above bit 9, the month above bit 5 and the day below: 19 *
    // 512 + 12 * 32 + 31 = 10143.
    EXPECT_EQ(e.lastWriteDate, (1999 - 1980) << 9 | 12 << 5 | 31);
    // Seconds are kept in steps of two, so 59 is stored as 29 and would read back as 58.
    EXPECT_EQ(e.lastWriteTime, 23 << 11 | 59 << 5 | 29);
}

TEST(FindFirst, SeesFilesMadeJustNowThroughTheLayerAndOnTheHost) {
    MachineFixture m;
    m.Drive('C').File("C:\\D\\A", "");
    m.Load();
    // Gives the layer a listing it could keep. The file added next has to show up with no pause in
    // between, when the folder's time may hardly have moved.
    EXPECT_EQ(Search("C:\\D\\*", 0), Names{"A"});
    m.File("C:\\D\\B", ""); // on the host, right after the listing
    EXPECT_EQ(Search("C:\\D\\*", 0), (Names{"A", "B"}));
}

// A host tool that restores a folder's modification time after adding a
// file (copying with times kept, unpacking) leaves the kept listing looking
// current; the new file must still be found, listed and refuse a twin.
TEST(FindFirst, AFileAddedBehindARestoredFolderTimeIsSeen) {
    MachineFixture m;
    m.Drive('C').File("C:\\D\\A", "");
    m.Load();
    std::string folder = m.HostPath("C:\\D");
    // utimensat takes the access time first and the modification time second; both are set to the
    // same moment.
    struct timespec old[2] = {{946684800, 0}, {946684800, 0}}; // 2000-01-01
    ASSERT_EQ(utimensat(AT_FDCWD, folder.c_str(), old, 0), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(150)); // settled: the listing is kept
    ASSERT_EQ(Search("C:\\D\\*", 0), Names{"A"});
    uint16_t attributes = 0;
    // Asks for the name before it exists, so that a remembered "not found" would also be caught by
    // the query after the file is added.
    ASSERT_EQ(QueryFileAttributes("C:\\D\\NEW", &attributes), RC_FILE_NOT_FOUND);

    m.File("C:\\D\\NEW", "n");
    // The folder's modification time is again exactly what it was when the listing was made. The
    // host's change time for the folder still moves, since utimensat cannot set it.
    ASSERT_EQ(utimensat(AT_FDCWD, folder.c_str(), old, 0), 0);

    EXPECT_EQ(QueryFileAttributes("C:\\D\\new", &attributes), RC_OK);
    EXPECT_EQ(Search("C:\\D\\*", 0), (Names{"A", "NEW"}));
    FileHandle h = NO_HANDLE;
    uint16_t action = 0;
    // The host tells "new" from "NEW", so if the layer missed the existing file this call would
    // create a second one beside it instead of failing.
    EXPECT_EQ(OpenFile("C:\\D\\new", &h, &action, 0, 0, OPEN_FAIL_IF_EXISTS | OPEN_CREATE_IF_NEW,
                       ACCESS_WRITE | SHARE_DENY_NONE),
              RC_OPEN_FAILED);
    if (h != NO_HANDLE)
        (void)CloseFile(h);
    EXPECT_FALSE(HostExists(folder + "/new")); // no twin of another case
}

// Every change through the layer drops the folder's cached listing, even
// where the host would not show it in the folder's modification time.
TEST(FindFirst, ChangesThroughTheLayerAreSeenAtOnce) {
    struct Case {
        const char* what;
        // The lambdas capture nothing and so convert to plain function pointers. They name fixed
        // paths under C:\D, which lead to the machine loaded for the current row.
        Result (*change)();
        Names after;
    } cases[] = {
        {"create",
         [] {
             FileHandle h;
             uint16_t action;
             Result rc = OpenFile("C:\\D\\NEW", &h, &action, 0, 0, OPEN_CREATE_IF_NEW,
                                  ACCESS_WRITE | SHARE_DENY_NONE);
             (void)CloseFile(h);
             return rc;
         },
         {"A", "B", "NEW"}},
        {"folder", [] { return CreateDirectory("C:\\D\\SUB"); }, {"A", "B", "SUB"}},
        {"rename", [] { return RenameFile("C:\\D\\A", "C:\\D\\C"); }, {"B", "C"}},
        {"delete", [] { return DeleteFile("C:\\D\\A"); }, {"B"}},
        {"copy", [] { return CopyFile("C:\\D\\A", "C:\\D\\A2", 0); }, {"A", "A2", "B"}},
    };
    for (const Case& c : cases) {
        // Each row starts from a new folder holding A and B, because the changes rename, delete or
        // add to them.
        MachineFixture m;
        m.Drive('C').File("C:\\D\\A", "a").File("C:\\D\\B", "b");
        m.Load();
        std::string folder = m.HostPath("C:\\D");
        // Sets the folder to one fixed time in the past. Called before the first search and again
        // after the change, it makes both moments look alike by modification time, so the layer
        // has to drop its listing on its own account.
        auto age = [&] {
            struct timespec old[2] = {{946684800, 0}, {946684800, 0}}; // 2000-01-01
            utimensat(AT_FDCWD, folder.c_str(), old, 0);
        };
        age();
        // This search is what gives the layer a listing to keep; without it the last search would
        // read the folder for the first time and prove nothing.
        ASSERT_EQ(Search("C:\\D\\*", 0x10), (Names{".", "..", "A", "B"})) << c.what;
        ASSERT_EQ(c.change(), RC_OK) << c.what;
        age();
        Names after{".", ".."};
        after.insert(after.end(), c.after.begin(), c.after.end());
        EXPECT_EQ(Search("C:\\D\\*", 0x10), after) << c.what;
    }
}

// A search describes each entry as a query of its path does, whatever the
// entry keeps in its host attributes, and a link as what it leads to.
TEST(FindFirst, EntriesDescribeWhatAPathQueryDescribes) {
    MachineFixture m;
    m.Drive('C').File("C:\\D\\PLAIN", "p").File("C:\\D\\RDONLY", "r").File("C:\\D\\MARKED", "m");
    m.File("C:\\D\\STAMPED", std::string(5000, 's')).File("C:\\D\\MANYEAS", "e");
    m.Folder("C:\\D\\SUB").Folder("C:\\D\\HIDDENSUB");
    m.Attributes("C:\\D\\RDONLY", ATTR_READONLY).Attributes("C:\\D\\HIDDENSUB", ATTR_HIDDEN);
    m.Attributes("C:\\D\\MARKED", ATTR_HIDDEN | ATTR_SYSTEM | ATTR_ARCHIVE);
    m.Attributes("C:\\D\\MANYEAS", ATTR_ARCHIVE);
    // More attribute names than one short host answer holds.
    for (int i = 0; i < 40; ++i)
        m.ExtendedAttribute("C:\\D\\MANYEAS", "A.RATHER.LONG.ATTRIBUTE.NAME." + std::to_string(i),
                            "v");
    m.Load();
    // The fields are packed as on disk: creation is 1989-04-05 at 08:09:10, with the seconds
    // stored as 5 steps of two. Last access is 2020-02-29 and last write 2021-03-28, both at
    // midnight, as their times stay zero.
    FileStatus stamps{};
    stamps.creationDate = (9 << 9) | (4 << 5) | 5;
    stamps.creationTime = (8 << 11) | (9 << 5) | 5;
    stamps.lastAccessDate = (40 << 9) | (2 << 5) | 29;
    stamps.lastWriteDate = (41 << 9) | (3 << 5) | 28;
    stamps.attributes = ATTR_ARCHIVE;
    // Goes through the layer, so the machine must be loaded first. What it stores has to come back
    // from a search as well as from a path query.
    ASSERT_EQ(SetPathInfo("C:\\D\\STAMPED", stamps), RC_OK);
    ASSERT_EQ(symlink("PLAIN", m.HostPath("C:\\D\\TOPLAIN").c_str()), 0);
    ASSERT_EQ(symlink("../D/SUB", m.HostPath("C:\\D\\TOSUB").c_str()), 0);
    // A link that leads nowhere has nothing to describe. NOWHERE is absent from the expected
    // names, and the search must skip it without ending.
    ASSERT_EQ(symlink("MISSING", m.HostPath("C:\\D\\NOWHERE").c_str()), 0);

    // The bits themselves too, so that two wrong answers do not agree unseen.
    const std::map<std::string, uint16_t> attributes = {
        {".", ATTR_DIRECTORY},
        {"..", ATTR_DIRECTORY},
        {"HIDDENSUB", ATTR_DIRECTORY | ATTR_HIDDEN},
        {"MANYEAS", ATTR_ARCHIVE},
        {"MARKED", ATTR_HIDDEN | ATTR_SYSTEM | ATTR_ARCHIVE},
        {"PLAIN", ATTR_NORMAL},
        {"RDONLY", ATTR_READONLY},
        {"STAMPED", ATTR_ARCHIVE},
        {"SUB", ATTR_DIRECTORY},
        {"TOPLAIN", ATTR_NORMAL},
        {"TOSUB", ATTR_DIRECTORY},
    };
    std::vector<std::string> names;
    FindHandle h = FIND_NEW;
    FindEntry e;
    for (Result rc = FindFirst("C:\\D\\*", &h, 0x37, &e); rc == RC_OK; rc = FindNext(h, &e)) {
        names.push_back(e.name);
        auto expected = attributes.find(e.name);
        // Has to stop the test on an unknown name, because the next line reads through the
        // iterator.
        ASSERT_NE(expected, attributes.end()) << e.name;
        EXPECT_EQ(e.attributes, expected->second) << e.name;
        if (names.back() == "." || names.back() == "..")
            continue;
        FileStatus s{};
        std::string path = std::string("C:\\D\\") + e.name;
        // Asks for the same entry by its path. The comparisons below then cover size, allocation,
        // attributes and the three pairs of date and time, for files, folders and links alike.
        ASSERT_EQ(QueryPathInfo(path.c_str(), &s), RC_OK) << path;
        EXPECT_EQ(e.attributes, s.attributes) << path;
        EXPECT_EQ(e.size, s.size) << path;
        EXPECT_EQ(e.allocation, s.allocation) << path;
        EXPECT_EQ(e.creationDate, s.creationDate) << path;
        EXPECT_EQ(e.creationTime, s.creationTime) << path;
        EXPECT_EQ(e.lastAccessDate, s.lastAccessDate) << path;
        EXPECT_EQ(e.lastAccessTime, s.lastAccessTime) << path;
        EXPECT_EQ(e.lastWriteDate, s.lastWriteDate) << path;
        EXPECT_EQ(e.lastWriteTime, s.lastWriteTime) << path;
    }
    (void)FindClose(h);
    EXPECT_EQ(names, (Names{".", "..", "HIDDENSUB", "MANYEAS", "MARKED", "PLAIN", "RDONLY",
                            "STAMPED", "SUB", "TOPLAIN", "TOSUB"}));

    // Searches again by a full name without wildcards, which must carry the stored dates just as
    // the listing did. The values are compared with the stamps themselves, so an error shared by
    // search and query would still show.
    h = FIND_NEW;
    ASSERT_EQ(FindFirst("C:\\D\\STAMPED", &h, 0, &e), RC_OK);
    (void)FindClose(h);
    EXPECT_EQ(e.creationDate, stamps.creationDate);
    EXPECT_EQ(e.creationTime, stamps.creationTime);
    EXPECT_EQ(e.lastAccessDate, stamps.lastAccessDate);
    // 5000 bytes need two units of 4096.
    EXPECT_EQ(e.allocation, 8192u);
}
