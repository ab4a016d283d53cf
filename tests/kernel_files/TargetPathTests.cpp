#include "platform/kernel/DurableWrites.h"
#include "platform/kernel/ExtendedAttributes.h"
#include "platform/kernel/FileInfo.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Paths.h"
#include "tests/kernel_files/HostFiles.h"
#include "tests/kernel_files/HostLimits.h"
#include "tests/support/MachineFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace qrx;

namespace {

std::string ReadTarget(const char* path, Result* rc) {
    FileHandle h = NO_HANDLE;
    uint16_t action = 0;
    *rc = OpenFile(path, &h, &action, 0, 0, OPEN_IF_EXISTS, ACCESS_READ | SHARE_DENY_NONE);
    if (*rc != RC_OK)
        return "";
    char buffer[256];
    uint32_t done = 0;
    *rc = ReadFile(h, buffer, sizeof buffer, &done);
    (void)CloseFile(h);
    return std::string(buffer, done);
}

// Failure gives "", so a comparison with an expected path also fails in the tests that do not look
// at the code.
std::string FullPath(const char* path, Result* rc) {
    char full[MAX_PATH_LENGTH];
    *rc = QueryFullPath(path, full, sizeof full);
    return *rc == RC_OK ? full : "";
}

} // namespace

TEST(TargetPath, EveryComponentIsFoundWithoutCase) {
    MachineFixture m;
    // Two folders that differ only in case, "Qrx" and "qrx", so the lookup has to choose; the
    // host's file system must tell them apart.
    m.Drive('C').File("C:\\Qrx\\Install\\SysLevel.qrx", "level").File("C:\\qrx\\other", "x");
    // The fixture takes host names in UTF-8 while target paths use code page 850. The small letter
    // is C3 A9 on the host and 82 in a target path, the capital one is 90. Asking with 90 must
    // therefore find the folder and answer 82, the stored spelling.
    m.Toml("[country]\ncode-page = 850");
    m.File("C:\\\xc3\xa9t\xc3\xa9\\notes.txt", "accented"); // "été" on the host
    m.Load();
    // `full` carries the stored spelling whatever the request looked like:
    // "c:/QRX/install/syslevel.QRX" comes back with a capital drive letter, backslashes and the
    // host's upper and lower case.
    struct Case {
        const char* path;
        const char* content;
        const char* full;
    } cases[] = {
        {"C:\\QRX\\INSTALL\\SYSLEVEL.QRX", "level", "C:\\Qrx\\Install\\SysLevel.qrx"},
        {"c:/QRX/install/syslevel.QRX", "level", "C:\\Qrx\\Install\\SysLevel.qrx"},
        {"C:\\qrx\\OTHER", "x", "C:\\qrx\\other"}, // the exact name wins over "Qrx"
        {"C:\\\x90T\x90\\NOTES.TXT", "accented", "C:\\\x82t\x82\\notes.txt"}, // code page 850 "ÉTÉ"
    };
    for (const Case& c : cases) {
        Result rc;
        EXPECT_EQ(ReadTarget(c.path, &rc), c.content) << c.path;
        EXPECT_EQ(rc, RC_OK) << c.path;
        EXPECT_EQ(FullPath(c.path, &rc), c.full) << c.path;
    }
}

// The two SECRET.TXT files differ only in content, so "inside" shows that a path stopped at the
// drive root, where "outside" would show that it had left the drive.
TEST(TargetPath, DotsAndLinksStayInsideTheDriveRoot) {
    MachineFixture m;
    m.Drive('C').File("C:\\SECRET.TXT", "inside").File("C:\\A\\B\\F.TXT", "deep");
    m.File("C:\\A\\NOTE.TXT", "note");
    m.Load();
    // A secret outside the drive, and links that try to reach it.
    std::string outside = m.Root() + "/SECRET.TXT";
    { std::ofstream(outside) << "outside"; }
    // Seen from A, the first ".." is the drive root and the second has to stay there; the host
    // itself would go one folder above the drive.
    ASSERT_EQ(symlink("../..", m.HostPath("C:\\A\\UP").c_str()), 0);
    ASSERT_EQ(symlink(m.Root().c_str(), m.HostPath("C:\\A\\ABS").c_str()), 0);
    ASSERT_EQ(symlink("../NOTE.TXT", m.HostPath("C:\\A\\B\\NOTELINK").c_str()), 0);
    // In "C:\A\B\..\..\..\SECRET.TXT" the first two ".." lead from B to the root and the third
    // changes nothing, so the file in the root is read.
    struct Case {
        const char* path;
        Result rc;
        const char* content;
    } cases[] = {
        {"C:\\..\\..\\SECRET.TXT", RC_OK, "inside"},
        {"C:\\A\\B\\..\\..\\..\\SECRET.TXT", RC_OK, "inside"},
        {"C:\\A\\.\\B\\F.TXT", RC_OK, "deep"},
        {"C:\\A\\UP\\SECRET.TXT", RC_OK, "inside"},           // "../.." ends at the drive root
        {"C:\\A\\UP\\UP\\SECRET.TXT", RC_PATH_NOT_FOUND, ""}, // no UP in the root
        {"C:\\A\\ABS\\SECRET.TXT", RC_PATH_NOT_FOUND, ""},    // absolute: taken inside the root
        {"C:\\A\\B\\NOTELINK", RC_OK, "note"},                // a link within the drive works
    };
    for (const Case& c : cases) {
        Result rc;
        std::string content = ReadTarget(c.path, &rc);
        EXPECT_EQ(rc, c.rc) << c.path;
        EXPECT_EQ(content, c.content) << c.path;
    }
    EXPECT_EQ(ReadHostFile(outside), "outside");
}

TEST(TargetPath, ChangesThroughLinksStayInsideTheDriveRoot) {
    MachineFixture m;
    m.Drive('C').File("C:\\SRC.TXT", "source").Folder("C:\\A");
    m.Load();
    // A folder and a file beside the drive, and links in the drive that name them.
    std::string outside = m.Root() + "/outside";
    std::filesystem::create_directories(outside);
    std::string victim = outside + "/VICTIM.TXT";
    { std::ofstream(victim) << "outside"; }
    const mode_t victimMode = HostMode(victim);
    ASSERT_EQ(symlink(outside.c_str(), m.HostPath("C:\\A\\ABS").c_str()), 0);
    ASSERT_EQ(symlink(victim.c_str(), m.HostPath("C:\\A\\FILE").c_str()), 0);
    ASSERT_EQ(symlink("../../../outside", m.HostPath("C:\\A\\UP").c_str()), 0);
    FileStatus stamps{};
    stamps.lastWriteDate = (20 << 9) | (1 << 5) | 1;
    auto open = [](const char* path, uint16_t openAction) {
        FileHandle h = NO_HANDLE;
        uint16_t action = 0;
        Result rc =
            OpenFile(path, &h, &action, 0, 0, openAction, ACCESS_READWRITE | SHARE_DENY_NONE);
        if (rc == RC_OK) {
            uint32_t done = 0;
            EXPECT_EQ(WriteFile(h, "inside", 6, &done), RC_OK);
            (void)CloseFile(h);
        }
        return rc;
    };
    struct Case {
        const char* what;
        std::function<Result()> change;
        Result rc;
    } cases[] = {
        {"create in ABS", [&] { return open("C:\\A\\ABS\\NEW.TXT", OPEN_CREATE_IF_NEW); },
         RC_PATH_NOT_FOUND},
        {"create in UP", [&] { return open("C:\\A\\UP\\NEW.TXT", OPEN_CREATE_IF_NEW); },
         RC_PATH_NOT_FOUND},
        {"write FILE", [&] { return open("C:\\A\\FILE", OPEN_IF_EXISTS); }, RC_FILE_NOT_FOUND},
        {"replace FILE", [&] { return open("C:\\A\\FILE", OPEN_REPLACE_IF_EXISTS); },
         RC_FILE_NOT_FOUND},
        {"write ABS\\VICTIM", [&] { return open("C:\\A\\ABS\\VICTIM.TXT", OPEN_IF_EXISTS); },
         RC_PATH_NOT_FOUND},
        {"copy onto FILE", [&] { return CopyFile("C:\\SRC.TXT", "C:\\A\\FILE", COPY_REPLACE); },
         RC_FILE_NOT_FOUND},
        {"copy into ABS", [&] { return CopyFile("C:\\SRC.TXT", "C:\\A\\ABS\\COPY.TXT", 0); },
         RC_PATH_NOT_FOUND},
        {"attributes of FILE", [&] { return SetFileAttributes("C:\\A\\FILE", ATTR_READONLY); },
         RC_FILE_NOT_FOUND},
        {"stamps of FILE", [&] { return SetPathInfo("C:\\A\\FILE", stamps); }, RC_FILE_NOT_FOUND},
        {"attribute of FILE",
         [&] { return WriteExtendedAttribute("C:\\A\\FILE", "NOTE", "x", 1, 0); },
         RC_FILE_NOT_FOUND},
        {"folder in ABS", [&] { return CreateDirectory("C:\\A\\ABS\\SUB"); }, RC_PATH_NOT_FOUND},
        {"delete through ABS", [&] { return DeleteFile("C:\\A\\ABS\\VICTIM.TXT"); },
         RC_PATH_NOT_FOUND},
        {"rename FILE", [&] { return RenameFile("C:\\A\\FILE", "C:\\A\\MOVED"); }, RC_OK},
        {"delete the link", [&] { return DeleteFile("C:\\A\\MOVED"); }, RC_OK},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.change(), c.rc) << c.what;
    // Only the links themselves moved; nothing outside the root changed.
    EXPECT_EQ(ReadHostFile(victim), "outside");
    EXPECT_EQ(HostMode(victim), victimMode);
    EXPECT_EQ(HostXattr(victim, "user.NOTE"), "<none>");
    std::vector<std::string> beside;
    for (const auto& entry : std::filesystem::directory_iterator(outside))
        beside.push_back(entry.path().filename().string());
    EXPECT_EQ(beside, std::vector<std::string>{"VICTIM.TXT"});
}

// A create that fails after making its file removes that file from the
// folder the confined lookup found, never by a path the host would follow
// through the link out of the drive.
TEST(TargetPath, AFailedCreateBehindALinkRemovesOnlyWhatItMade) {
    MachineFixture m;
    m.Drive('C').Folder("C:\\outside"); // where the link leads when taken inside the root
    m.Load();
    std::string outside = m.Root() + "/outside";
    std::filesystem::create_directories(outside);
    std::string precious = outside + "/precious.txt";
    { std::ofstream(precious) << "precious"; }
    // Taken inside the root the link leads to C:\outside; followed by the host it leads to the
    // folder with the precious file. The create uses that same file name, so a clean-up by host
    // path would hit the wrong file.
    ASSERT_EQ(symlink("../../outside", m.HostPath("C:\\esc").c_str()), 0);
    Result rc;
    {
        // The open asks for 1 << 20, or 1048576 bytes, 256 times the limit. The inner block ends
        // the limit's lifetime before the checks run.
        FileSizeLimit limit(4096); // the size asked for does not fit: the create fails
        FileHandle h = NO_HANDLE;
        uint16_t action = 0;
        rc = OpenFile("C:\\esc\\precious.txt", &h, &action, 1 << 20, 0, OPEN_CREATE_IF_NEW,
                      ACCESS_READWRITE | SHARE_DENY_NONE);
    }
    EXPECT_EQ(rc, RC_DISK_FULL);
    EXPECT_EQ(ReadHostFile(precious), "precious");
    EXPECT_FALSE(HostExists(m.HostPath("C:\\outside\\precious.txt")));
}

// Every drive keeps a directory of its own, and a path without a drive letter starts from the
// current drive's.
TEST(TargetPath, RelativePathsFollowTheCurrentDriveAndDirectory) {
    MachineFixture m;
    m.Drive('C').Drive('D').Boot('C');
    m.File("C:\\ROOT.TXT", "c-root").File("C:\\WORK\\SUB\\F.TXT", "c-sub");
    m.File("D:\\DATA\\G.TXT", "d-data");
    m.Load();
    char current[MAX_PATH_LENGTH];
    // Drive 0 stands for the current drive. Otherwise A counts as 1, so the 3 below is C and the 4
    // further down is D.
    ASSERT_EQ(QueryCurrentDirectory(0, current, sizeof current), RC_OK);
    EXPECT_STREQ(current, ""); // the boot drive's root at start
    ASSERT_EQ(SetCurrentDirectory("c:\\work"), RC_OK);
    ASSERT_EQ(SetCurrentDirectory("D:\\data"), RC_OK); // D's own, not the current drive
    ASSERT_EQ(QueryCurrentDirectory(3, current, sizeof current), RC_OK);
    // The directory comes back without drive or leading backslash, and in its stored spelling
    // although "c:\work" was given.
    EXPECT_STREQ(current, "WORK");
    // C is current with WORK as its directory, so "..\ROOT.TXT" climbs to C:\ROOT.TXT and
    // "\ROOT.TXT" starts at the root. "D:G.TXT" goes through D's own directory, DATA. Too many
    // ".." end at "D:\", which keeps its backslash.
    struct Case {
        const char* path;
        const char* full;
    } cases[] = {
        {"SUB\\F.TXT", "C:\\WORK\\SUB\\F.TXT"}, {"..\\ROOT.TXT", "C:\\ROOT.TXT"},
        {"\\ROOT.TXT", "C:\\ROOT.TXT"},         {"D:G.TXT", "D:\\DATA\\G.TXT"},
        {"D:\\DATA\\..\\..", "D:\\"},
    };
    for (const Case& c : cases) {
        Result rc;
        EXPECT_EQ(FullPath(c.path, &rc), c.full) << c.path;
    }
    // D still has the directory set while C was current, so a bare G.TXT is now found in D:\DATA.
    ASSERT_EQ(SetCurrentDrive(4), RC_OK);
    Result rc;
    EXPECT_EQ(ReadTarget("G.TXT", &rc), "d-data");
    EXPECT_EQ(SetCurrentDirectory("C:\\NOWHERE"), RC_PATH_NOT_FOUND);
    // 26 would be drive Z, which this machine does not have.
    EXPECT_EQ(SetCurrentDrive(26), RC_INVALID_DRIVE);
}

// A current directory left over from the first machine would turn F.TXT into C:\DEEP\F.TXT, and
// the second machine has no such folder.
TEST(TargetPath, AFreshMachineStartsAtTheBootRootAgain) {
    {
        MachineFixture m;
        m.Drive('C').Folder("C:\\DEEP");
        m.Load();
        ASSERT_EQ(SetCurrentDirectory("C:\\DEEP"), RC_OK);
    }
    MachineFixture m;
    m.Drive('C').File("C:\\F.TXT", "fresh");
    m.Load();
    Result rc;
    EXPECT_EQ(FullPath("F.TXT", &rc), "C:\\F.TXT");
    EXPECT_EQ(ReadTarget("F.TXT", &rc), "fresh");
}

TEST(TargetPath, SharesAndBadPathsAnswerTheirCodes) {
    MachineFixture m;
    m.Drive('C').Diskette('A', {"DISK 0"}, 0).File("C:\\PLAIN.TXT", "p");
    std::string shared = m.Root() + "/shared";
    // Single quotes make literal strings in TOML, so backslashes need no escape there; the
    // doubling is for C++ alone, and four in the source are the two that open a share name.
    m.Toml("[shares]\n'\\\\SERVER\\FIXES' = '" + shared + "'");
    m.Load();
    std::filesystem::create_directories(shared);
    { std::ofstream(shared + "/Fix.txt") << "fix"; }
    Result rc;
    EXPECT_EQ(ReadTarget("\\\\server\\fixes\\FIX.TXT", &rc), "fix");
    // Server and share answer in the spelling of the configuration, the file in that of the host.
    EXPECT_EQ(FullPath("\\\\server\\fixes\\fix.txt", &rc), "\\\\SERVER\\FIXES\\Fix.txt");

    // 3 + 250 + 1 + 10 is 264 bytes. Both names are short enough by themselves, so it is the whole
    // path that is refused.
    std::string tooLong = "C:\\" + std::string(250, 'A') + "\\" + std::string(10, 'B');
    std::string longest = "C:\\" + std::string(256, 'A'); // 259 bytes and the zero
    // The path with "A\..\" is 8 + 252 = 260 bytes and a closing zero as given, but only 255 bytes
    // once the dots are resolved. Its row shows that the length is judged before resolving.
    struct Case {
        std::string path;
        Result rc;
    } cases[] = {
        {"Q:\\FILE", RC_INVALID_DRIVE},
        {"A:\\FILE", RC_NOT_READY}, // empty diskette drive
        {"\\\\OTHER\\SHARE\\F", RC_PATH_NOT_FOUND},
        {tooLong, RC_FILENAME_TOO_LONG},
        {"C:\\A\\..\\" + std::string(252, 'B'), RC_FILENAME_TOO_LONG}, // as given, over 260
        {longest, RC_FILENAME_TOO_LONG},                               // a name over 255
        {"C:\\BAD|NAME", RC_INVALID_NAME},
        {"C:\\WILD*", RC_INVALID_NAME},
        {"C:\\NO\\SUCH\\FILE", RC_PATH_NOT_FOUND},
        {"C:\\NOFILE", RC_FILE_NOT_FOUND},
        {"C:\\PLAIN.TXT\\X", RC_PATH_NOT_FOUND}, // a file where a folder should be
    };
    for (const Case& c : cases) {
        ReadTarget(c.path.c_str(), &rc);
        EXPECT_EQ(rc, c.rc) << c.path;
    }
}

// The part that exists answers in the host's spelling. The rest is added as the caller wrote it,
// with host slashes, and the call still succeeds although not even the folder NEW is there.
TEST(TargetPath, HostPathOfNamesTheHostSide) {
    MachineFixture m;
    m.Drive('C').File("C:\\Dir\\File.txt", "x");
    m.Load();
    std::string host;
    ASSERT_EQ(HostPathOf("C:\\DIR\\FILE.TXT", &host), RC_OK);
    EXPECT_EQ(host, m.HostPath("C:\\Dir\\File.txt"));
    ASSERT_EQ(HostPathOf("C:\\DIR\\NEW\\NAME", &host), RC_OK);
    EXPECT_EQ(host, m.HostPath("C:\\Dir") + "/NEW/NAME");
}

// The name is E8 A1 A8 in UTF-8 on the host and 95 5C in code page 932. Splitting the path at
// every 5C would look for ".TXT" in a folder named 95, so the split has to step over double-byte
// characters. The lower-case request checks that folding leaves the second byte alone too.
TEST(TargetPath, DoubleByteNamesMaySecondAByteLikeABackslash) {
    MachineFixture m;
    m.Drive('C').Toml("[country]\ncode-page = 932");
    m.File("C:\\D\\\xe8\xa1\xa8.TXT", "table"); // its second byte in code page 932 is 0x5C
    m.Load();
    Result rc;
    EXPECT_EQ(ReadTarget("C:\\D\\\x95\\.TXT", &rc), "table");
    EXPECT_EQ(rc, RC_OK);
    EXPECT_EQ(FullPath("c:\\d\\\x95\\.txt", &rc), "C:\\D\\\x95\\.TXT");
}

// Once a folder's listing is kept, lookups in it still take the exact name
// first and otherwise the first folded match in listing order, and a change
// by another program (a new modification time) is seen.
TEST(TargetPath, KeptListingsAnswerAsTheHostWould) {
    MachineFixture m;
    m.Drive('C').File("C:\\D\\Qrx", "Qrx").File("C:\\D\\qrx", "qrx");
    // Odd numbers end in ".dll" and even ones in ".DLL", and each file holds its own number:
    // f7.DLL must find F7.dll with "7" in it, and F200.DLL matches exactly.
    for (int i = 0; i < 300; ++i) // enough names that a lookup cannot just try each
        m.File("C:\\D\\F" + std::to_string(i) + (i % 2 ? ".dll" : ".DLL"), std::to_string(i));
    // Three names that are equal without case. Capitals come first in byte order, so MIXED.dll
    // leads, and a request for MIXED.DLL, which matches none exactly, is expected to get it.
    m.File("C:\\D\\Mixed.Dll", "a").File("C:\\D\\mixed.dll", "b").File("C:\\D\\MIXED.dll", "c");
    m.Load();
    std::string folder = m.HostPath("C:\\D");
    // Sets the folder's access and modification time to a whole second. The host moves the change
    // time to the present whenever this is done.
    auto age = [&](time_t when) {
        struct timespec at[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, folder.c_str(), at, 0), 0);
    };
    struct Case {
        const char* path;
        const char* full;
        const char* content;
    };
    // Asks for the path and the content of each row, so a right name that leads to the wrong file
    // is noticed too; `when` tells the passes apart in a failure message.
    auto check = [](const char* when, const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            Result rc;
            EXPECT_EQ(FullPath(c.path, &rc), c.full) << when << " " << c.path;
            EXPECT_EQ(ReadTarget(c.path, &rc), c.content) << when << " " << c.path;
        }
    };
    const std::vector<Case> before = {
        {"C:\\D\\QRX", "C:\\D\\Qrx", "Qrx"}, // "Qrx" comes before "qrx"
        {"C:\\D\\qrx", "C:\\D\\qrx", "qrx"}, // the exact name wins
        {"C:\\D\\qRX", "C:\\D\\Qrx", "Qrx"},
        {"C:\\D\\MIXED.DLL", "C:\\D\\MIXED.dll", "c"},
        {"C:\\D\\mixed.dll", "C:\\D\\mixed.dll", "b"},
        {"C:\\D\\f7.DLL", "C:\\D\\F7.dll", "7"},
        {"C:\\D\\F200.DLL", "C:\\D\\F200.DLL", "200"},
        {"C:\\D\\f299.dLL", "C:\\D\\F299.dll", "299"},
        {"C:\\d\\F300.DLL", "C:\\D\\F300.DLL", ""}, // not there: the caller's spelling
    };
    // Making the files left the folder's modification time at the present. A fixed old value makes
    // the later step to 2001 a certain change, 31622400 seconds or 366 days on.
    age(946684800); // 2000-01-01
    // The change time that setting the time moved must settle too before
    // the listing is kept.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    // The same table runs twice: answers from a listing that is already kept must equal those of
    // the first pass.
    check("listed", before);
    check("kept", before);

    // In byte order QRX comes before Qrx, so it takes over the requests that match no name
    // exactly, while Qrx is still found under its own spelling. A stale listing would go on
    // answering Qrx for both.
    m.File("C:\\D\\QRX", "QRX"); // another program adds an exact twin
    age(978307200);              // 2001-01-01: a new modification time
    check("changed", {
                         {"C:\\D\\QRX", "C:\\D\\QRX", "QRX"},
                         {"C:\\D\\qRx", "C:\\D\\QRX", "QRX"}, // now first in listing order
                         {"C:\\D\\Qrx", "C:\\D\\Qrx", "Qrx"},
                     });
}

// A folder whose listing is kept and which this layer changes itself: each
// create, move and removal is seen by the very next lookup, by its exact
// name and by a folded one, though the folder's times have not settled.
TEST(TargetPath, KeptListingsFollowTheLayersOwnChangesAtOnce) {
    MachineFixture m;
    m.Drive('C');
    for (int i = 0; i < 300; ++i)
        m.File("C:\\D\\F" + std::to_string(i) + (i % 2 ? ".dll" : ".DLL"), std::to_string(i));
    m.Load();
    struct timespec at[2] = {{946684800, 0}, {946684800, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, m.HostPath("C:\\D").c_str(), at, 0), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(150)); // kept from here on
    Result rc;
    ASSERT_EQ(ReadTarget("C:\\D\\NEW.DLL", &rc), "");
    ASSERT_EQ(rc, RC_FILE_NOT_FOUND);

    struct Case {
        const char* change;
        std::function<Result()> make;
        const char* lookup;  // spelt otherwise than on the disk
        const char* full;    // what the lookup finds
        const char* content; // "" with `missing` for a name that is gone
        Result missing;
    };
    auto create = [](const char* path, const char* text) {
        FileHandle h = NO_HANDLE;
        uint16_t action = 0;
        Result rc = OpenFile(path, &h, &action, 0, 0, OPEN_CREATE_IF_NEW | OPEN_FAIL_IF_EXISTS,
                             ACCESS_WRITE | SHARE_DENY_NONE);
        uint32_t done = 0;
        if (rc == RC_OK)
            rc = WriteFile(h, text, static_cast<uint32_t>(std::strlen(text)), &done);
        (void)CloseFile(h);
        return rc;
    };
    const std::vector<Case> cases = {
        {"create", [&] { return create("C:\\D\\NEW.DLL", "new"); }, "c:\\d\\new.dll",
         "C:\\D\\NEW.DLL", "new", RC_OK},
        {"rename away", [] { return RenameFile("C:\\D\\F7.dll", "C:\\D\\G7.DLL"); },
         "C:\\D\\f7.DLL", "C:\\D\\f7.DLL", "", RC_FILE_NOT_FOUND},
        {"rename to", [] { return RC_OK; }, "C:\\D\\g7.dll", "C:\\D\\G7.DLL", "7", RC_OK},
        {"case only", [] { return RenameFile("C:\\D\\F9.dll", "C:\\D\\f9.DLL"); }, "C:\\D\\F9.DLL",
         "C:\\D\\f9.DLL", "9", RC_OK},
        {"delete", [] { return DeleteFile("C:\\D\\F8.DLL"); }, "C:\\D\\f8.dll", "C:\\D\\f8.dll", "",
         RC_FILE_NOT_FOUND},
        {"rename over", [] { return RenameOver("C:\\D\\F11.dll", "C:\\D\\F10.DLL"); },
         "C:\\D\\f10.dll", "C:\\D\\F10.DLL", "11", RC_OK},
        {"moved from", [] { return RC_OK; }, "C:\\D\\f11.DLL", "C:\\D\\f11.DLL", "",
         RC_FILE_NOT_FOUND},
        {"copy", [] { return CopyFile("C:\\D\\F12.DLL", "C:\\D\\Copy.Dll", 0); }, "C:\\D\\COPY.DLL",
         "C:\\D\\Copy.Dll", "12", RC_OK},
        {"folder", [] { return CreateDirectory("C:\\D\\Sub"); }, "C:\\D\\SUB\\X", "C:\\D\\Sub\\X",
         "", RC_FILE_NOT_FOUND},
        {"into folder", [&] { return create("C:\\D\\Sub\\X", "x"); }, "c:\\d\\sub\\x",
         "C:\\D\\Sub\\X", "x", RC_OK},
        {"remove folder",
         [] {
             Result rc = DeleteFile("C:\\D\\Sub\\X");
             return rc == RC_OK ? RemoveDirectory("C:\\D\\Sub") : rc;
         },
         "C:\\D\\SUB\\X", "C:\\D\\SUB\\X", "", RC_PATH_NOT_FOUND},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.make(), RC_OK) << c.change;
        EXPECT_EQ(FullPath(c.lookup, &rc), c.full) << c.change;
        EXPECT_EQ(ReadTarget(c.lookup, &rc), c.content) << c.change;
        EXPECT_EQ(rc, c.missing) << c.change;
    }
}

// Another program's change is seen in a folder this layer keeps changing:
// at once when it moves the folder's times, and in any case once the
// folder has settled (a change in the same tick of the host's clock as one
// of ours leaves the times as we recorded them).
TEST(TargetPath, KeptListingsStillSeeOtherProgramsChanges) {
    MachineFixture m;
    m.Drive('C');
    for (int i = 0; i < 50; ++i)
        m.File("C:\\D\\F" + std::to_string(i) + ".DLL", std::to_string(i));
    m.Load();
    std::string folder = m.HostPath("C:\\D");
    struct timespec at[2] = {{946684800, 0}, {946684800, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, folder.c_str(), at, 0), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    Result rc;
    ASSERT_EQ(FullPath("C:\\D\\outside1.dll", &rc), "C:\\D\\outside1.dll"); // listed and kept

    struct Case {
        const char* change;
        std::function<void()> outside; // runs right after a change of our own
        const char* lookup;
        const char* content;
    };
    const std::vector<Case> cases = {
        {"times moved on",
         [&] {
             { std::ofstream(folder + "/Outside1.dll") << "o1"; }
             struct timespec later[2] = {{978307200, 0}, {978307200, 0}};
             ASSERT_EQ(utimensat(AT_FDCWD, folder.c_str(), later, 0), 0);
         },
         "C:\\D\\OUTSIDE1.DLL", "o1"},
        {"removed, settled",
         [&] {
             ASSERT_EQ(unlink((folder + "/Outside1.dll").c_str()), 0);
             std::this_thread::sleep_for(std::chrono::milliseconds(150));
         },
         "C:\\D\\OUTSIDE1.DLL", ""},
        {"added, settled",
         [&] {
             { std::ofstream(folder + "/oUTSIDE2.dll") << "o2"; }
             std::this_thread::sleep_for(std::chrono::milliseconds(150));
         },
         "C:\\D\\Outside2.DLL", "o2"},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string own = "C:\\D\\OWN" + std::to_string(n++);
        FileHandle h = NO_HANDLE;
        uint16_t action = 0;
        ASSERT_EQ(OpenFile(own.c_str(), &h, &action, 0, 0, OPEN_CREATE_IF_NEW,
                           ACCESS_WRITE | SHARE_DENY_NONE),
                  RC_OK);
        (void)CloseFile(h);
        c.outside();
        EXPECT_EQ(ReadTarget(c.lookup, &rc), c.content) << c.change;
        EXPECT_EQ(ReadTarget(own.c_str(), &rc), "") << c.change;
        EXPECT_EQ(rc, RC_OK) << c.change;
    }
}

// The root of a local drive stays open between lookups; a host folder put
// in its place (the old one moved away, or removed) is the drive from then on.
TEST(TargetPath, ADriveFolderReplacedOnTheHostIsTheDriveAtOnce) {
    MachineFixture m;
    m.Drive('C').File("C:\\OLD.TXT", "old");
    m.Load();
    std::string folder = m.HostPath("C:\\");
    while (!folder.empty() && folder.back() == '/')
        folder.pop_back();
    Result rc;
    ASSERT_EQ(ReadTarget("C:\\OLD.TXT", &rc), "old");
    for (const char* how : {"moved away", "removed"}) {
        if (std::string(how) == "moved away")
            std::filesystem::rename(folder, folder + ".moved");
        else
            std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        { std::ofstream(folder + "/NEW.TXT") << how; }
        EXPECT_EQ(ReadTarget("C:\\NEW.TXT", &rc), how) << how;
        EXPECT_EQ(ReadTarget("C:\\OLD.TXT", &rc), "") << how;
        EXPECT_EQ(rc, RC_FILE_NOT_FOUND) << how;
        std::filesystem::remove(folder + "/NEW.TXT");
    }
    std::filesystem::remove_all(folder + ".moved");
}

// A folder kept open from one lookup to the next stands for its path only
// while the host path still names it: whatever another program put there
// meanwhile is what the next lookup finds, and a link put there is followed
// inside the drive only.
TEST(TargetPath, AFolderReplacedOnTheHostIsThatFolderAtOnce) {
    MachineFixture m;
    m.Drive('C').File("C:\\A\\B\\F.TXT", "first").File("C:\\A\\OTHER\\F.TXT", "other");
    m.Load();
    std::string folder = m.HostPath("C:\\A\\B");
    while (!folder.empty() && folder.back() == '/')
        folder.pop_back();
    std::string outside = m.Root() + "/outside";
    std::filesystem::create_directories(outside);
    { std::ofstream(outside + "/F.TXT") << "outside"; }
    auto write = [](const char* path, const char* text) {
        FileHandle h = NO_HANDLE;
        uint16_t action = 0;
        Result rc = OpenFile(path, &h, &action, 0, 0, OPEN_CREATE_IF_NEW | OPEN_REPLACE_IF_EXISTS,
                             ACCESS_READWRITE | SHARE_DENY_NONE);
        if (rc == RC_OK) {
            uint32_t done = 0;
            EXPECT_EQ(WriteFile(h, text, static_cast<uint32_t>(std::strlen(text)), &done), RC_OK);
            (void)CloseFile(h);
        }
        return rc;
    };
    struct Case {
        const char* how;
        std::function<void()> replace;
        const char* read; // what C:\A\B\F.TXT then holds, "" for nothing
        Result writeRc;   // a new file written to C:\A\B
    } cases[] = {
        {"moved away",
         [&] {
             std::filesystem::rename(folder, folder + ".moved");
             std::filesystem::create_directories(folder);
             std::ofstream(folder + "/F.TXT") << "moved away";
         },
         "moved away", RC_OK},
        {"removed",
         [&] {
             std::filesystem::remove_all(folder);
             std::filesystem::create_directories(folder);
             std::ofstream(folder + "/F.TXT") << "removed";
         },
         "removed", RC_OK},
        {"a link inside the drive",
         [&] {
             std::filesystem::remove_all(folder);
             std::filesystem::create_directory_symlink("OTHER", folder);
         },
         "other", RC_OK},
        {"a link out of the drive",
         [&] {
             std::filesystem::remove(folder);
             std::filesystem::create_directory_symlink(outside, folder);
         },
         "", RC_PATH_NOT_FOUND},
        {"moved back",
         [&] {
             std::filesystem::remove(folder);
             std::filesystem::rename(folder + ".moved", folder);
         },
         "first", RC_OK},
    };
    Result rc;
    ASSERT_EQ(ReadTarget("C:\\A\\B\\F.TXT", &rc), "first");
    for (const Case& c : cases) {
        c.replace();
        EXPECT_EQ(ReadTarget("C:\\A\\B\\F.TXT", &rc), c.read) << c.how;
        EXPECT_EQ(write("C:\\A\\B\\NEW.TXT", c.how), c.writeRc) << c.how;
        EXPECT_EQ(ReadTarget("C:\\A\\B\\F.TXT", &rc), c.read) << c.how << ", read again";
    }
    // Nothing was written outside the drive.
    EXPECT_FALSE(HostExists(outside + "/NEW.TXT"));
    EXPECT_EQ(ReadHostFile(outside + "/F.TXT"), "outside");
    EXPECT_EQ(ReadHostFile(folder + "/NEW.TXT"), "moved back");
}
