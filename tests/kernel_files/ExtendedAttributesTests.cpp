/*
 * Writes, reads, lists and removes extended attributes by path and by open handle, and compares
 * the outcome with the attributes the host really stores. A value lies in the host attribute
 * user.NAME and its flag in a second one, user.QRX.FLAG.NAME, so many checks are about keeping the
 * two together and the second out of sight. Names match without regard to case, although the host
 * tells cases apart. Two helpers turn the buffers of the calls into strings for comparison.
 */
#include "platform/kernel/ExtendedAttributes.h"
#include "platform/kernel/FileInfo.h"
#include "platform/kernel/Files.h"
#include "tests/kernel_files/HostFiles.h"
#include "tests/support/MachineFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace qrx;

namespace {

// Builds the string from pointer and length, so zero bytes inside a value survive. An attribute
// that does not exist gives "" with RC_OK, and a value over 64 bytes gives "" with an error in rc,
// so callers look at rc as well.
std::string ReadEa(const char* path, const char* name, uint8_t* flags, Result* rc) {
    char value[64];
    uint16_t length = 0;
    *rc = ReadExtendedAttribute(path, name, value, sizeof value, &length, flags);
    return *rc == RC_OK ? std::string(value, length) : "";
}

// The names lie one after another, each closed by a zero byte, and used counts those bytes too.
// For "alpha" and "ZETA" used is 11 and the loop stops at offsets 0, 6 and 11. The number of names
// found must agree with the count the call reports.
std::vector<std::string> ListEas(const char* path) {
    char names[512];
    uint16_t count = 0, used = 0;
    EXPECT_EQ(ListExtendedAttributes(path, names, sizeof names, &count, &used), RC_OK);
    std::vector<std::string> list;
    for (uint16_t at = 0; at < used; at += static_cast<uint16_t>(list.back().size() + 1))
        list.push_back(names + at);
    EXPECT_EQ(list.size(), count);
    return list;
}

} // namespace

TEST(ExtendedAttributes, ValuesAndFlagsRoundTrip) {
    MachineFixture m;
    m.Drive('C').File("C:\\MOD.DLL", "m").Folder("C:\\DIR");
    m.ExtendedAttribute("C:\\MOD.DLL", ".VERSION", std::string("1.2\0", 4), EA_NEEDED);
    m.Load();
    struct Case {
        const char* path;
        const char* name;
        // A string with an explicit length, because some values hold zero bytes and a plain
        // literal would be cut at the first one.
        std::string value;
        uint8_t flags;
    } cases[] = {
        {"C:\\MOD.DLL", "KVT.FILENAME", std::string("MOD.DLL\0", 8), EA_NEEDED},
        {"C:\\MOD.DLL", "PLAIN", "no flag", 0},
        {"C:\\MOD.DLL", "BINARY", std::string("\x00\xff\x01", 3), 0x40},
        {"C:\\DIR", "FOLDER", "on a folder", EA_NEEDED},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(WriteExtendedAttribute(c.path, c.name, c.value.data(),
                                         static_cast<uint16_t>(c.value.size()), c.flags),
                  RC_OK)
            << c.name;
        // Starts at a value no row expects, so a read that leaves the flags untouched is noticed.
        uint8_t flags = 0xFF;
        Result rc;
        EXPECT_EQ(ReadEa(c.path, c.name, &flags, &rc), c.value) << c.name;
        EXPECT_EQ(rc, RC_OK);
        EXPECT_EQ(flags, c.flags) << c.name;
    }
    uint8_t flags = 0;
    Result rc;
    // This attribute was put there by the fixture and not by the call under test, and is asked for
    // in lower case.
    EXPECT_EQ(ReadEa("C:\\MOD.DLL", ".version", &flags, &rc), std::string("1.2\0", 4));
    EXPECT_EQ(flags, EA_NEEDED);
    // The value is the host attribute user.NAME, verbatim.
    EXPECT_EQ(HostXattr(m.HostPath("C:\\MOD.DLL"), "user.KVT.FILENAME"),
              std::string("MOD.DLL\0", 8));
}

TEST(ExtendedAttributes, NamesCompareWithoutCaseAndKeepTheirSpelling) {
    MachineFixture m;
    m.Drive('C').File("C:\\F", "f").ExtendedAttribute("C:\\F", "Kvt.FileName", "old");
    m.Load();
    // Writing under another spelling must find the existing attribute. The host would accept
    // KVT.FILENAME beside Kvt.FileName, and the target would then have two attributes of one name.
    ASSERT_EQ(WriteExtendedAttribute("C:\\F", "KVT.FILENAME", "new", 3, EA_NEEDED), RC_OK);
    std::string host = m.HostPath("C:\\F");
    EXPECT_EQ(HostXattr(host, "user.Kvt.FileName"), "new");
    EXPECT_EQ(HostXattr(host, "user.KVT.FILENAME"), "<none>");
    EXPECT_EQ(ListEas("C:\\F"), std::vector<std::string>{"Kvt.FileName"});
}

TEST(ExtendedAttributes, ListingsHideThePrivateAttributes) {
    MachineFixture m;
    m.Drive('C').File("C:\\F", "f").Attributes("C:\\F", 0x22);
    m.ExtendedAttribute("C:\\F", "ZETA", "z", EA_NEEDED).ExtendedAttribute("C:\\F", "alpha", "a");
    m.Load();
    // Neither the record of the 0x22 attributes nor the flag of ZETA shows up. The order ignores
    // case: by byte value, "ZETA" would come before "alpha".
    EXPECT_EQ(ListEas("C:\\F"), (std::vector<std::string>{"alpha", "ZETA"}));
    // Writing under the private prefix is refused, reading finds nothing there.
    EXPECT_EQ(WriteExtendedAttribute("C:\\F", "QRX.FLAG.ZETA", "x", 1, 0), RC_INVALID_NAME);
    // The reserved name is recognised in lower case too. Had the write gone through, the 0x22
    // checked below would have been lost.
    EXPECT_EQ(WriteExtendedAttribute("C:\\F", "dosattrib", "0x0", 3, 0), RC_INVALID_NAME);
    uint16_t attributes = 0;
    EXPECT_EQ(QueryFileAttributes("C:\\F", &attributes), RC_OK);
    EXPECT_EQ(attributes, 0x22);
    uint8_t flags;
    Result rc;
    EXPECT_EQ(ReadEa("C:\\F", "QRX.FLAG.ZETA", &flags, &rc), "");
    EXPECT_EQ(rc, RC_OK);
}

TEST(ExtendedAttributes, MissingRemovedAndOversizedValues) {
    MachineFixture m;
    m.Drive('C').File("C:\\F", "f").ExtendedAttribute("C:\\F", "LONG", std::string(100, 'L'), 0x80);
    m.Load();
    char small[10];
    uint16_t length = 0;
    uint8_t flags = 0;
    // When the buffer is too small the call still reports the full length, 100 against a buffer of
    // 10, so a caller knows how much room to provide.
    EXPECT_EQ(ReadExtendedAttribute("C:\\F", "LONG", small, sizeof small, &length, &flags),
              RC_BUFFER_OVERFLOW);
    EXPECT_EQ(length, 100u);
    // An absent attribute is not an error. The length has to go back to 0 here, as it still holds
    // 100 from the call before.
    EXPECT_EQ(ReadExtendedAttribute("C:\\F", "NONE", small, sizeof small, &length, &flags), RC_OK);
    EXPECT_EQ(length, 0u);
    ASSERT_EQ(WriteExtendedAttribute("C:\\F", "long", nullptr, 0, 0), RC_OK); // zero length removes
    EXPECT_EQ(ListEas("C:\\F"), std::vector<std::string>{});
    // Removing the value takes its flag along; a flag left behind would attach itself to a later
    // attribute of that name.
    EXPECT_EQ(HostXattr(m.HostPath("C:\\F"), "user.QRX.FLAG.LONG"), "<none>");
    EXPECT_EQ(ReadExtendedAttribute("C:\\MISSING", "X", small, sizeof small, &length, &flags),
              RC_FILE_NOT_FOUND);
    char tiny[4];
    uint16_t count = 0, used = 0;
    m.ExtendedAttribute("C:\\F", "LONGER.NAME", "v");
    // LONGER.NAME needs 11 bytes and a terminator, 12 in all, and the buffer has 4.
    EXPECT_EQ(ListExtendedAttributes("C:\\F", tiny, sizeof tiny, &count, &used),
              RC_BUFFER_OVERFLOW);
}

// The flag of attribute NAME is kept as user.QRX.FLAG.NAME, which the host
// holds only up to 255 bytes: a longer name is refused before anything is
// stored, never kept without its flag.
TEST(ExtendedAttributes, NamesTooLongForTheHostAreRefusedWhole) {
    MachineFixture m;
    m.Drive('C').File("C:\\F", "f");
    m.Load();
    std::string host = m.HostPath("C:\\F");
    struct Case {
        size_t length;
        Result rc;
    } cases[] = {
        {241, RC_OK}, // the longest that fits with its flag
        {242, RC_FILENAME_TOO_LONG},
        {250, RC_FILENAME_TOO_LONG}, // the value alone would still fit
        {256, RC_FILENAME_TOO_LONG},
    };
    for (const Case& c : cases) {
        std::string name(c.length, 'N');
        EXPECT_EQ(WriteExtendedAttribute("C:\\F", name.c_str(), "v", 1, EA_NEEDED), c.rc)
            << c.length;
        uint8_t flags = 0;
        Result rc;
        // Reading a refused name is answered like reading an absent one: RC_OK, an empty value and
        // no flags.
        EXPECT_EQ(ReadEa("C:\\F", name.c_str(), &flags, &rc), c.rc == RC_OK ? "v" : "") << c.length;
        EXPECT_EQ(rc, RC_OK) << c.length;
        EXPECT_EQ(flags, c.rc == RC_OK ? EA_NEEDED : 0) << c.length;
        // The host is asked only about names it could hold: user. and 250 bytes make exactly 255.
        if (c.rc != RC_OK && c.length <= 250) {
            EXPECT_EQ(HostXattr(host, "user." + name), "<none>") << c.length;
        }
        // Removing one that a target name can be but the host cannot hold is no error.
        if (c.length <= 255) {
            EXPECT_EQ(WriteExtendedAttribute("C:\\F", name.c_str(), nullptr, 0, 0), RC_OK)
                << c.length;
        }
    }
    EXPECT_EQ(ListEas("C:\\F"), std::vector<std::string>{});
}

// The host lets only writers change extended attributes; a read-only file of
// an ordinary user must still take them and stay read-only.
TEST(ExtendedAttributes, AReadOnlyFileOfAnOrdinaryUserTakesThem) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to become an ordinary user";
    MachineFixture m;
    m.Drive('C').File("C:\\RO", "r").Attributes("C:\\RO", ATTR_READONLY);
    m.Load();
    constexpr uid_t NOBODY = 65534;
    // The walk does not visit the directory it starts from, so the root is handed over separately
    // below.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m.Root()))
        lchown(entry.path().c_str(), NOBODY, NOBODY);
    chown(m.Root().c_str(), NOBODY, NOBODY);
    // The change of user is made in a child because a process that has given up root this way
    // cannot take it back. The child reports by exit code, 10, 11 or 12 for the step that failed,
    // and leaves through _exit so that it does not run the parent's exit handlers.
    pid_t child = fork();
    if (child == 0) {
        // The group goes first: once the user is no longer root, changing the group would be
        // refused.
        if (setgid(NOBODY) != 0 || setuid(NOBODY) != 0)
            _exit(10);
        prctl(PR_SET_DUMPABLE, 1); // keep /proc/self readable after the change of user
        if (WriteExtendedAttribute("C:\\RO", "NAME", "v", 1, EA_NEEDED) != RC_OK)
            _exit(11);
        if (SetFileAttributes("C:\\RO", ATTR_READONLY | ATTR_HIDDEN) != RC_OK)
            _exit(12);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // The exit code has a meaning only if the child ended by itself and not by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::string host = m.HostPath("C:\\RO");
    EXPECT_EQ(HostXattr(host, "user.NAME"), "v");
    // Read-only is 0x1 and hidden 0x2. The record holds both, and the mode below still has no
    // write bit for anyone.
    EXPECT_EQ(HostXattr(host, "user.DOSATTRIB"), "0x3");
    EXPECT_EQ(HostMode(host) & 0222, 0u);
}

// Through a handle: the same values and flags as through the path, and a
// handle that only reads may not write them.
TEST(ExtendedAttributes, AHandleReadsListsAndWritesWhatThePathSees) {
    MachineFixture m;
    m.Drive('C').File("C:\\NEW.DLL", "n");
    m.ExtendedAttribute("C:\\NEW.DLL", "OLD", "before", 0);
    m.Load();
    FileHandle writer = NO_HANDLE, reader = NO_HANDLE;
    uint16_t action = 0;
    // Both opens deny nothing to others, otherwise the second could not succeed while the first is
    // held.
    ASSERT_EQ(OpenFile("C:\\NEW.DLL", &writer, &action, 0, ATTR_NORMAL,
                       OPEN_IF_EXISTS | OPEN_FAIL_IF_NEW, ACCESS_READWRITE | SHARE_DENY_NONE),
              RC_OK);
    ASSERT_EQ(OpenFile("C:\\NEW.DLL", &reader, &action, 0, ATTR_NORMAL,
                       OPEN_IF_EXISTS | OPEN_FAIL_IF_NEW, ACCESS_READ | SHARE_DENY_NONE),
              RC_OK);
    const std::string version("COMP:3.0\0", 9);
    EXPECT_EQ(WriteFileExtendedAttribute(writer, ".VERSION", version.data(), 9, EA_NEEDED), RC_OK);
    EXPECT_EQ(WriteFileExtendedAttribute(reader, "DENIED", "x", 1, 0), RC_ACCESS_DENIED);
    // Write access does not open the private names: this handle may write, and the name is still
    // refused.
    EXPECT_EQ(WriteFileExtendedAttribute(writer, "QRX.CREATED", "x", 1, 0), RC_INVALID_NAME);

    char value[64];
    uint16_t length = 0;
    uint8_t flags = 0;
    // Written through one handle and read through the other while both are open, so the value does
    // not wait for a close to become visible.
    ASSERT_EQ(ReadFileExtendedAttribute(reader, ".version", value, sizeof value, &length, &flags),
              RC_OK);
    EXPECT_EQ(std::string(value, length), version);
    EXPECT_EQ(flags, EA_NEEDED);
    char names[128];
    uint16_t count = 0, used = 0;
    ASSERT_EQ(ListFileExtendedAttributes(reader, names, sizeof names, &count, &used), RC_OK);
    // Nine bytes for .VERSION and four for OLD, terminators included, make 13. Neither the refused
    // DENIED nor a private name is among them.
    EXPECT_EQ(std::string(names, used), std::string(".VERSION\0OLD\0", 13));
    (void)CloseFile(reader);
    (void)CloseFile(writer);
    Result rc = RC_OK;
    EXPECT_EQ(ReadEa("C:\\NEW.DLL", ".VERSION", &flags, &rc), version);
    EXPECT_EQ(flags, EA_NEEDED);
    EXPECT_EQ(ListEas("C:\\NEW.DLL"), (std::vector<std::string>{".VERSION", "OLD"}));
}
