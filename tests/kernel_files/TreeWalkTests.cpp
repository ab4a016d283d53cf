#include "platform/kernel/FileInfo.h"
#include "platform/kernel/Find.h"
#include "platform/kernel/TreeWalk.h"
#include "platform/kernel/TreeWalkSeam.h"
#include "tests/support/MachineFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <strings.h>
#include <unistd.h>
#include <vector>

using namespace qrx;

namespace {

// ATTR_DIRECTORY is left out, so the file pass asks for files of every listed kind while the
// folder pass asks for folders with a mask of its own.
constexpr uint16_t LEVEL_MASK = ATTR_READONLY | ATTR_HIDDEN | ATTR_SYSTEM | ATTR_ARCHIVE;

// One answer of a pass or a search: the name ("<206>" should one answer 206,
// which neither does) with the attributes; files also with size and write
// time.
std::string Describe(Result rc, const FindEntry& e, bool withStatus) {
    // Any result but RC_OK turns into the marker, and e.name is not read then. The attributes are
    // still appended, so search and walk must agree on them even for a name that could not be
    // given.
    std::string text = rc == RC_OK ? e.name : "<206>";
    text += " a=" + std::to_string(e.attributes);
    if (withStatus)
        text += " s=" + std::to_string(e.size) + " w=" + std::to_string(e.lastWriteDate) + "/" +
                std::to_string(e.lastWriteTime);
    return text;
}

// The root already ends in a backslash, so "C:\" and "beta" give "C:\beta", while "C:\beta" and
// "X" give "C:\beta\X". The folder must not be empty, because back() needs a last character.
std::string Join(const std::string& folder, const std::string& name) {
    return folder + (folder.back() == '\\' ? "" : "\\") + name;
}

// What two searches of `folder` answer: its subfolders with mask 0x10, and
// the level files with their mask.
void Searched(const std::string& folder, std::vector<std::string>* folders,
              std::vector<std::string>* files) {
    FindHandle h = FIND_NEW;
    FindEntry e;
    std::string all = Join(folder, "*");
    Result rc = FindFirst(all.c_str(), &h, ATTR_DIRECTORY, &e);
    for (; rc == RC_OK; rc = FindNext(h, &e)) {
        bool dot = !std::strcmp(e.name, ".") || !std::strcmp(e.name, "..");
        if (!dot && (e.attributes & ATTR_DIRECTORY))
            folders->push_back(Describe(rc, e, false));
    }
    EXPECT_EQ(rc, RC_NO_MORE_FILES) << folder;
    (void)FindClose(h);
    h = FIND_NEW;
    std::string levels = Join(folder, "SYSLEVEL.*");
    for (rc = FindFirst(levels.c_str(), &h, LEVEL_MASK, &e); rc == RC_OK; rc = FindNext(h, &e))
        files->push_back(Describe(rc, e, true));
    EXPECT_EQ(rc, RC_NO_MORE_FILES) << folder;
    (void)FindClose(h);
}

struct Visit {
    std::string folder;
    std::vector<std::string> folders;
    std::vector<std::string> files;
    // The vectors compare element by element, so the same names in another order make two visits
    // unequal.
    bool operator==(const Visit& o) const {
        return folder == o.folder && folders == o.folders && files == o.files;
    }
};

std::ostream& operator<<(std::ostream& out, const Visit& v) {
    out << v.folder << " [";
    for (const std::string& f : v.folders)
        out << f << "; ";
    out << "] [";
    for (const std::string& f : v.files)
        out << f << "; ";
    return out << "]";
}

// The whole tree depth first, each folder with two searches.
void SearchTree(const std::string& folder, std::vector<Visit>* visits) {
    Visit v{folder, {}, {}};
    Searched(folder, &v.folders, &v.files);
    visits->push_back(v);
    for (const std::string& f : v.folders)
        SearchTree(Join(folder, f.substr(0, f.find(" a="))), visits);
}

// The whole tree depth first through one tree walk.
std::vector<Visit> WalkTree(const char* root, unsigned readers) {
    std::vector<Visit> visits;
    TreeWalk* walk = nullptr;
    TreeWalkPasses passes{ATTR_DIRECTORY, "SYSLEVEL.*", LEVEL_MASK, readers};
    // ASSERT macros need a function returning void, so a failed start is only recorded here and
    // the null test below leaves with an empty list.
    EXPECT_EQ(StartTreeWalk(root, passes, &walk), RC_OK);
    if (!walk)
        return visits;
    std::vector<std::string> stack{root};
    while (!stack.empty()) {
        Visit v{stack.back(), {}, {}};
        stack.pop_back();
        EXPECT_EQ(ReadTreeFolder(walk, v.folder.c_str()), RC_OK) << v.folder;
        FindEntry e;
        std::vector<std::string> children;
        for (Result rc = NextTreeFolder(walk, &e); rc != RC_NO_MORE_FILES;
             rc = NextTreeFolder(walk, &e)) {
            v.folders.push_back(Describe(rc, e, false));
            // Holds only while every earlier answer gave a child. With answers A, <206>, Z: A
            // passes as 0 + 1 == 1, the marker makes folders 2 long, and Z fails as 1 + 1 != 3.
            // This is the same cut SearchTree makes with its break.
            if (rc == RC_OK && children.size() + 1 == v.folders.size())
                children.push_back(Join(v.folder, e.name));
        }
        for (Result rc = NextTreeFile(walk, &e); rc != RC_NO_MORE_FILES;
             rc = NextTreeFile(walk, &e))
            v.files.push_back(Describe(rc, e, true));
        // Pushed in reverse so that the first child is on top of the stack and is visited next,
        // with its whole subtree before its siblings, as in the recursion of SearchTree.
        stack.insert(stack.end(), children.rbegin(), children.rend());
        visits.push_back(v);
    }
    EndTreeWalk(walk);
    return visits;
}

// A drive with what a walk must tell apart: names in mixed case, level files
// spelt in lower case and a folder named like one, hidden and system folders
// and files, names no target name can hold, a path past 260 bytes, links to
// a folder and to a file, and a link that leads nowhere.
void RichDrive(MachineFixture& m) {
    // This folder's path is 208 characters long. The 60-letter file in it comes to 269 and passes
    // the limit, while SHORT comes to 214 and stays within it.
    std::string deep = "C:\\DEEP\\" + std::string(200, 'F');
    m.Drive('C')
        .File("C:\\SYSLEVEL.TOP", "top")
        .File("C:\\beta\\syslevel.low", "lower case")
        .File("C:\\beta\\SysLevel.Mix", "mixed")
        .File("C:\\beta\\NOTLEVEL.TXT", "")
        .Folder("C:\\beta\\SYSLEVEL.DIR\\INSIDE")
        .File("C:\\Alpha\\a1\\SYSLEVEL.A1", "a1")
        .Folder("C:\\Alpha\\A2")
        .File("C:\\Alpha\\HIDDEN.DIR\\SYSLEVEL.HID", "not walked")
        .File("C:\\Alpha\\SYSTEM.DIR\\SYSLEVEL.SYS", "not walked")
        .File("C:\\Alpha\\SYSLEVEL.HF", "hidden file")
        .File("C:\\ODD\\A", "")
        .Folder("C:\\ODD\\Z")
        .File(deep + "\\" + std::string(60, 'N'), "")
        .Folder(deep + "\\SHORT");
    m.Attributes("C:\\Alpha\\HIDDEN.DIR", ATTR_HIDDEN)
        .Attributes("C:\\Alpha\\SYSTEM.DIR", ATTR_SYSTEM)
        .Attributes("C:\\Alpha\\SYSLEVEL.HF", ATTR_HIDDEN | ATTR_READONLY)
        .Attributes("C:\\Alpha\\A2", ATTR_READONLY);
    m.Load();
    std::string c = m.HostPath("C:\\");
    // These names hold ? or :, so they are made directly on the host instead of through the
    // fixture's target paths.
    std::filesystem::create_directories(c + "/ODD/M?FOLDER");
    std::ofstream(c + "/ODD/B:FILE") << "";
    std::ofstream(c + "/ODD/SYSLEVEL.B?D") << "";
    // The link targets start at the drive's own root, so "/Alpha" has to lead to C:\Alpha and not
    // to a folder at the root of the host.
    symlink("/Alpha", (c + "/LINKDIR").c_str());
    symlink("/beta/syslevel.low", (c + "/beta/SYSLEVEL.LNK").c_str());
    symlink("/nowhere", (c + "/DANGLING").c_str());
}

} // namespace

TEST(TreeWalk, AnswersWhatTwoSearchesOfEachFolderAnswer) {
    MachineFixture m;
    RichDrive(m);
    std::vector<Visit> expected;
    SearchTree("C:\\", &expected);
    ASSERT_GT(expected.size(), 10u);
    // The folders after a name the target cannot hold, or one too long for
    // a path there, are found.
    std::vector<std::string> visited;
    for (const Visit& v : expected)
        visited.push_back(v.folder);
    for (const std::string& folder :
         {std::string("C:\\ODD\\Z"), "C:\\DEEP\\" + std::string(200, 'F') + "\\SHORT"})
        EXPECT_NE(std::find(visited.begin(), visited.end(), folder), visited.end()) << folder;

    struct Case {
        unsigned readers;
        bool typesUnknown;
    } cases[] = {{0, false}, {TreeWalkReaders(), false}, {0, true}, {TreeWalkReaders(), true}};
    for (const Case& c : cases) {
        SetTreeWalkTypesUnknown(c.typesUnknown);
        EXPECT_EQ(WalkTree("C:\\", c.readers), expected)
            << "readers " << c.readers << ", types unknown " << c.typesUnknown;
        SetTreeWalkTypesUnknown(false);
    }
}

TEST(TreeWalk, ALinkToAFolderIsWalkedAsTheFolderItLeadsToInsideTheRoot) {
    MachineFixture m;
    m.Drive('C').File("C:\\REAL\\SUB\\SYSLEVEL.IN", "x").File("C:\\REAL\\SUB\\OTHER", "");
    m.Load();
    // Absolute inside the drive: "/REAL" is the drive's own folder.
    symlink("/REAL", (m.HostPath("C:\\") + "/LINK").c_str());

    TreeWalk* walk = nullptr;
    ASSERT_EQ(StartTreeWalk("C:\\", {ATTR_DIRECTORY, "SYSLEVEL.*", LEVEL_MASK, 0}, &walk), RC_OK);
    ASSERT_EQ(ReadTreeFolder(walk, "C:\\"), RC_OK);
    FindEntry e;
    ASSERT_EQ(NextTreeFolder(walk, &e), RC_OK);
    EXPECT_STREQ(e.name, "LINK");
    EXPECT_EQ(e.attributes, ATTR_DIRECTORY);
    // REAL has not been fetched from the root yet. Reading another folder replaces what is
    // pending, so the next answer is SUB.
    ASSERT_EQ(ReadTreeFolder(walk, "C:\\LINK"), RC_OK);
    ASSERT_EQ(NextTreeFolder(walk, &e), RC_OK);
    EXPECT_STREQ(e.name, "SUB");
    ASSERT_EQ(ReadTreeFolder(walk, "C:\\LINK\\SUB"), RC_OK);
    EXPECT_EQ(NextTreeFolder(walk, &e), RC_NO_MORE_FILES);
    ASSERT_EQ(NextTreeFile(walk, &e), RC_OK);
    EXPECT_STREQ(e.name, "SYSLEVEL.IN");
    EXPECT_EQ(e.size, 1u);
    EXPECT_EQ(NextTreeFile(walk, &e), RC_NO_MORE_FILES);
    EndTreeWalk(walk);
}

TEST(TreeWalk, AFolderRemovedAfterItsParentWasReadAnswers3AndTheWalkGoesOn) {
    MachineFixture m;
    m.Drive('C').File("C:\\A\\SYSLEVEL.A", "a").File("C:\\B\\SYSLEVEL.B", "b");
    m.Load();
    TreeWalk* walk = nullptr;
    ASSERT_EQ(StartTreeWalk("C:\\", {ATTR_DIRECTORY, "SYSLEVEL.*", LEVEL_MASK, 0}, &walk), RC_OK);
    ASSERT_EQ(ReadTreeFolder(walk, "C:\\"), RC_OK);
    // The root was read while A still existed, so the walk meets the removal only when it is told
    // to read A.
    std::filesystem::remove_all(m.HostPath("C:\\A"));

    FindEntry e;
    EXPECT_EQ(ReadTreeFolder(walk, "C:\\A"), RC_PATH_NOT_FOUND);
    // After a failed read both passes are empty; nothing is left over from the root's answers.
    EXPECT_EQ(NextTreeFolder(walk, &e), RC_NO_MORE_FILES);
    EXPECT_EQ(NextTreeFile(walk, &e), RC_NO_MORE_FILES);
    ASSERT_EQ(ReadTreeFolder(walk, "C:\\B"), RC_OK);
    ASSERT_EQ(NextTreeFile(walk, &e), RC_OK);
    EXPECT_STREQ(e.name, "SYSLEVEL.B");
    EndTreeWalk(walk);
}

TEST(TreeWalk, FoldersItDidNotAnswerAreFoundFromTheRootOfTheSameDriveOnly) {
    MachineFixture m;
    m.Drive('C').Drive('D').File("C:\\Qrx\\Install\\SYSLEVEL.QRX", "q").Folder("D:\\OTHER");
    m.Load();
    TreeWalk* walk = nullptr;
    ASSERT_EQ(StartTreeWalk("C:\\", {ATTR_DIRECTORY, "SYSLEVEL.*", LEVEL_MASK, 0}, &walk), RC_OK);
    FindEntry e;
    // No parent was read before, and the case differs from "Qrx\Install" on the host, so the walk
    // has to look up each part from the root without regard to case.
    ASSERT_EQ(ReadTreeFolder(walk, "C:\\QRX\\INSTALL"), RC_OK);
    ASSERT_EQ(NextTreeFile(walk, &e), RC_OK);
    EXPECT_STREQ(e.name, "SYSLEVEL.QRX");
    EXPECT_EQ(ReadTreeFolder(walk, "C:\\QRX\\GONE"), RC_PATH_NOT_FOUND);
    EXPECT_EQ(ReadTreeFolder(walk, "D:\\OTHER"), RC_PATH_NOT_FOUND);
    EndTreeWalk(walk);

    EXPECT_EQ(StartTreeWalk("C:\\NOWHERE", {ATTR_DIRECTORY, nullptr, 0, 0}, &walk),
              RC_PATH_NOT_FOUND);
    EXPECT_EQ(
        StartTreeWalk("C:\\QRX\\INSTALL\\SYSLEVEL.QRX", {ATTR_DIRECTORY, nullptr, 0, 0}, &walk),
        RC_PATH_NOT_FOUND);
}

TEST(TreeWalk, NamesItCannotHoldAreLeftOutWhateverTheirHostBytesMatch) {
    MachineFixture m;
    m.Drive('C').File("C:\\D\\AB.X", "");
    m.Load();
    // "\xc3\xa9" is one character in the code page but two host bytes; the
    // colon makes the name one the target cannot hold. Matched by its host
    // bytes, "??.X" or "???.X" would take it: neither the walk nor the
    // search returns it.
    std::ofstream(m.HostPath("C:\\D") + "/\xc3\xa9:.X") << "";
    std::ofstream(m.HostPath("C:\\D") + "/\xc3\xa9:Z.X") << "";
    for (const char* pattern : {"??.X", "???.X", "*.X"}) {
        std::vector<std::string> searched;
        FindHandle h = FIND_NEW;
        FindEntry e;
        std::string full = std::string("C:\\D\\") + pattern;
        for (Result rc = FindFirst(full.c_str(), &h, 0, &e); rc == RC_OK; rc = FindNext(h, &e))
            searched.push_back(Describe(rc, e, true));
        (void)FindClose(h);

        TreeWalk* walk = nullptr;
        ASSERT_EQ(StartTreeWalk("C:\\D", {ATTR_DIRECTORY, pattern, 0, 0}, &walk), RC_OK);
        ASSERT_EQ(ReadTreeFolder(walk, "C:\\D"), RC_OK);
        std::vector<std::string> walked;
        for (Result rc = NextTreeFile(walk, &e); rc != RC_NO_MORE_FILES;
             rc = NextTreeFile(walk, &e))
            walked.push_back(Describe(rc, e, true));
        EndTreeWalk(walk);
        EXPECT_EQ(walked, searched) << pattern;
        ASSERT_EQ(walked.size(), 1u) << pattern;
        EXPECT_EQ(walked[0].substr(0, 5), "AB.X ");
    }
}

TEST(TreeWalk, AFilePatternNoSearchCanHoldIsRefusedAsTheSearchRefusesIt) {
    MachineFixture m;
    m.Drive('C').Folder("C:\\D");
    m.Load();
    // The second pattern is split into two literals because "\x1aA" would otherwise be read as one
    // longer hex escape. The last one has 256 characters, one more than the 255 kept for the host
    // name below.
    struct Case {
        std::string pattern;
        Result expected;
    } cases[] = {
        {"*X\x06?", RC_INVALID_NAME}, // a control character
        {"*.*\x1a"
         "A.X.",
         RC_INVALID_NAME},
        {"A:*", RC_INVALID_NAME},
        {"<*>", RC_INVALID_NAME},
        {std::string(256, 'A'), RC_FILENAME_TOO_LONG},
    };
    for (const Case& c : cases) {
        // A host name the pattern matches by its bytes: the walk refuses the
        // pattern as the search does, rather than answering nothing.
        std::string host = c.pattern.substr(0, 255);
        // Wildcards become plain letters, so "A:*" creates the host file "A:S".
        std::replace(host.begin(), host.end(), '*', 'S');
        std::replace(host.begin(), host.end(), '?', 'Q');
        std::ofstream(m.HostPath("C:\\D") + "/" + host) << "";

        FindHandle h = FIND_NEW;
        FindEntry e;
        EXPECT_EQ(FindFirst(("C:\\D\\" + c.pattern).c_str(), &h, 0, &e), c.expected);
        TreeWalk* walk = nullptr;
        EXPECT_EQ(StartTreeWalk("C:\\D", {ATTR_DIRECTORY, c.pattern.c_str(), 0, 0}, &walk),
                  c.expected)
            << c.pattern;
        EXPECT_EQ(walk, nullptr);
        // The refused start left walk null, so this also ends a walk that never began.
        EndTreeWalk(walk);
    }
}

namespace {

// A name test for the walk: holds for the names in its list, any case, and
// records every name it was asked about (from any reader).
struct NameList {
    std::vector<std::string> held;
    std::mutex lock;
    std::vector<std::string> asked;
};

bool ListHolds(const char* name, const void* context) {
    auto* list = static_cast<NameList*>(const_cast<void*>(context));
    std::lock_guard<std::mutex> guard(list->lock);
    list->asked.push_back(name);
    for (const std::string& h : list->held)
        if (strcasecmp(h.c_str(), name) == 0)
            return true;
    return false;
}

} // namespace

TEST(TreeWalk, ANameTestKeepsOnlyTheFilesItHoldsAndNeverSeesNamesItCannotHold) {
    MachineFixture m;
    m.Drive('C')
        .File("C:\\D\\A.DLL", "a")
        .File("C:\\D\\b.dll", "bb")
        .File("C:\\D\\C.TXT", "")
        .File("C:\\D\\HID.DLL", "")
        .Attributes("C:\\D\\HID.DLL", ATTR_HIDDEN)
        .Folder("C:\\D\\SUB.DLL")
        .File("C:\\D\\SUB.DLL\\A.DLL", "");
    m.Load();
    std::ofstream(m.HostPath("C:\\D") + "/B:AD") << "";
    for (unsigned readers : {0u, TreeWalkReaders()}) {
        for (bool unknown : {false, true}) {
            SCOPED_TRACE("readers " + std::to_string(readers) + ", types unknown " +
                         std::to_string(unknown));
            SetTreeWalkTypesUnknown(unknown);
            NameList list{{"a.dll", "B.DLL", "HID.DLL", "SUB.DLL"}, {}, {}};
            TreeWalkPasses passes{ATTR_DIRECTORY, "*", ATTR_READONLY, readers};
            passes.fileNameWanted = ListHolds;
            passes.fileNameContext = &list;
            TreeWalk* walk = nullptr;
            ASSERT_EQ(StartTreeWalk("C:\\D", passes, &walk), RC_OK);
            std::vector<std::string> folders, files;
            std::vector<uint32_t> sizes;
            FindEntry e;
            for (const char* folder : {"C:\\D", "C:\\D\\SUB.DLL"}) {
                ASSERT_EQ(ReadTreeFolder(walk, folder), RC_OK);
                for (Result rc = NextTreeFolder(walk, &e); rc != RC_NO_MORE_FILES;
                     rc = NextTreeFolder(walk, &e))
                    folders.push_back(Describe(rc, e, false));
                for (Result rc = NextTreeFile(walk, &e); rc != RC_NO_MORE_FILES;
                     rc = NextTreeFile(walk, &e)) {
                    files.push_back(Describe(rc, e, false));
                    sizes.push_back(e.size);
                }
            }
            EndTreeWalk(walk);
            SetTreeWalkTypesUnknown(false);
            // The folder pass is the test's no concern; the hidden file is
            // left out by the mask, the name it cannot hold by both passes;
            // files come with their status.
            EXPECT_EQ(folders, (std::vector<std::string>{"SUB.DLL a=16"}));
            EXPECT_EQ(files, (std::vector<std::string>{"A.DLL a=0", "b.dll a=0", "A.DLL a=0"}));
            EXPECT_EQ(sizes, (std::vector<uint32_t>{1, 2, 0}));
            // Asked about every file the pattern matches, hidden or not, and
            // about a folder only when its type must be asked first.
            std::vector<std::string> asked = {"A.DLL", "A.DLL", "C.TXT", "HID.DLL", "b.dll"};
            if (unknown)
                asked = {"A.DLL", "A.DLL", "C.TXT", "HID.DLL", "SUB.DLL", "b.dll"};
            std::sort(list.asked.begin(), list.asked.end());
            EXPECT_EQ(list.asked, asked);
        }
    }
}
