/*
 * Checks the engine's reading and writing of extended attributes and the two decisions built on
 * them: whether a file's name attribute matches a package entry, and whether its version attribute
 * permits an update. The cases put attributes on files of a simulated machine, load it and call
 * the engine function. Values that the engine returns come from the pool, so the tests free them
 * with PoolFree after comparing.
 */
#include "engine/FileAttributes.h"
#include "base/MemoryPool.h"
#include "engine/FileAttributeChecks.h"
#include "platform/kernel/ExtendedAttributes.h"
#include "tests/engine/ModuleFixtures.h"
#include "tests/support/MachineFixture.h"
#include "tests/support/PoolReleaseAtEnd.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

// A text value as the engine writes it: with its terminating zero.
std::string Text(std::string_view text) {
    // The added zero counts in the stored length: Text("QDSPLY") is 7 bytes, the length the read
    // is expected to answer.
    return std::string(text) + '\0';
}

} // namespace

TEST(ReadExtendedAttribute, AnswersTheValueAndItsLengthOrNothing) {
    MachineFixture m;
    m.Drive('C')
        .File("C:\\F.DLL", "x")
        .ExtendedAttribute("C:\\F.DLL", "KVT.FILENAME", Text("QDSPLY"), qrx::EA_NEEDED)
        .ExtendedAttribute("C:\\F.DLL", "RAW", "no zero")
        .ExtendedAttribute("C:\\F.DLL", "HUGE", std::string(2000, 'H'));
    m.Load();
    // A length of 0 goes with a null value. "no zero" is stored as 7 bytes without a terminator,
    // and still has to come back as a proper C string of the same length.
    struct Case {
        const char* what;
        const char* path;
        const char* name;
        uint16_t length;
        const char* value;
    } cases[] = {
        {"a text value", "C:\\F.DLL", "KVT.FILENAME", 7, "QDSPLY"},
        {"the name without case", "C:\\F.DLL", "kvt.filename", 7, "QDSPLY"},
        {"a value without its zero reads as a text", "C:\\F.DLL", "RAW", 7, "no zero"},
        {"an absent attribute", "C:\\F.DLL", ".VERSION", 0, nullptr},
        {"a value beyond the request area", "C:\\F.DLL", "HUGE", 0, nullptr},
        {"a missing file", "C:\\MISSING.DLL", "KVT.FILENAME", 0, nullptr},
    };
    for (const Case& c : cases) {
        // Starts as a non-null dummy, so a null afterwards proves that the function stored it. The
        // dummy is never dereferenced.
        char* value = reinterpret_cast<char*>(1);
        EXPECT_EQ(ReadExtendedAttribute(&value, c.path, c.name), c.length) << c.what;
        if (!c.value) {
            EXPECT_EQ(value, nullptr) << c.what;
            continue;
        }
        ASSERT_NE(value, nullptr) << c.what;
        EXPECT_STREQ(value, c.value) << c.what;
        PoolFree(value);
    }
}

TEST(WriteExtendedAttribute, WritesTheValueMarkedAsNeeded) {
    MachineFixture m;
    m.Drive('C').File("C:\\F.DLL", "x");
    m.Load();
    // The length 5 covers the four letters and the zero written out in the literal.
    ASSERT_EQ(WriteExtendedAttribute("C:\\F.DLL", "KVT.FILENAME", "DISP\0", 5), 0);
    char bytes[16];
    uint16_t length = 0;
    uint8_t flags = 0;
    // Reads back through the platform call instead of the engine's function of the same name,
    // because only the platform call shows the raw bytes and the flags.
    ASSERT_EQ(qrx::ReadExtendedAttribute("C:\\F.DLL", "KVT.FILENAME", bytes, sizeof bytes, &length,
                                         &flags),
              0);
    EXPECT_EQ(std::string(bytes, length), Text("DISP"));
    EXPECT_EQ(flags, qrx::EA_NEEDED);
    char* value = nullptr;
    EXPECT_EQ(ReadExtendedAttribute(&value, "C:\\F.DLL", "KVT.FILENAME"), 5);
    EXPECT_STREQ(value, "DISP");
    PoolFree(value);
    // The last argument is the length of "D" with its zero; the expected 2 is the error code for
    // the missing file.
    EXPECT_EQ(WriteExtendedAttribute("C:\\MISSING.DLL", "KVT.FILENAME", "D", 2), 2);
}

TEST(NameAttributeMatches, ComparesTheNameButItsLastCharacterAndReturnsTheValue) {
    // The comparison covers one character less than the alternate name has. DSPK compares only
    // DSP, so DSPX matches and DXPK does not; DISPLAY compares DISPLA, which DISPLAYS.DLL begins
    // with. An empty name leaves nothing to compare and counts as no match.
    struct Case {
        const char* what;
        const char* alternateName;
        const char* stored; // null: no attribute
        bool matches;
    } cases[] = {
        {"four characters compare three", "DSPK", "DSPX", true},
        {"without case", "DSPK", "dspk", true},
        {"a difference inside the compared part", "DSPK", "DXPK", false},
        {"a value shorter than the compared part", "DSPK", "DS", false},
        {"a longer value", "DISPLAY", "DISPLAYS.DLL", true},
        {"an empty name never matches", "", "DSPK", false},
        {"a full field compares twelve", "ABCDEFGHIJKLM", "abcdefghijklX", true},
        {"no attribute", "DSPK", nullptr, false},
    };
    for (const Case& c : cases) {
        MachineFixture m;
        m.Drive('C').File("C:\\F.DLL", "x");
        if (c.stored)
            m.ExtendedAttribute("C:\\F.DLL", NAME_ATTRIBUTE, Text(c.stored), qrx::EA_NEEDED);
        m.Load();
        PackageFile file = EntryNamed("F.DLL", c.alternateName);
        char* value = reinterpret_cast<char*>(1);
        EXPECT_EQ(NameAttributeMatches(file.entry.alternateName, "C:\\F.DLL", &value), c.matches)
            << c.what;
        if (!c.stored) {
            EXPECT_EQ(value, nullptr) << c.what;
            continue;
        }
        // The value is handed back even when the names differ, as with DXPK, so the caller has to
        // free it whatever the answer was.
        ASSERT_NE(value, nullptr) << c.what;
        EXPECT_STREQ(value, c.stored) << c.what;
        PoolFree(value);
    }
}

TEST(VersionAttributeAllowsUpdate, SameComponentAndAnOrderNotBelowTheInstalledOne) {
    // The text before the first colon is the component and has to be equal; the rest is the order
    // and must not be lower than the installed one. Both are compared without case and without
    // surrounding blanks. Orders are texts, not numbers: "9" passes against "10" because '9' sorts
    // after '1', and "1:2" passes against "1:10" for the same reason at the third character.
    struct Case {
        const char* what;
        const char* media; // null: no attribute
        const char* installed;
        bool allowed;
    } cases[] = {
        {"a later order", "Display:0042", "Display:0041", true},
        {"the same order", "Display:0042", "Display:0042", true},
        {"an earlier order", "Display:0041", "Display:0042", false},
        {"the orders without case", "Display:b", "Display:A", true},
        {"an earlier order without case", "Display:a", "Display:B", false},
        {"orders compare as texts", "Display:9", "Display:10", true},
        {"components without case", "DISPLAY:2", "display:1", true},
        {"another component", "Printer:9", "Display:1", false},
        {"blanks around the parts", "  Display \t:  7 \r\n", "Display:7", true},
        {"blanks inside a part count", "Dis play:7", "Display:7", false},
        {"split at the first colon", "Display:1:2", "Display:1:10", true},
        {"no colon on the media file", "Display 7", "Display:7", false},
        {"no colon installed", "Display:7", "Display 7", false},
        {"no attribute on the media file", nullptr, "Display:7", false},
        {"no attribute installed", "Display:7", nullptr, false},
    };
    for (const Case& c : cases) {
        MachineFixture m;
        m.Drive('C').Drive('D').File("D:\\FIX\\P\\F.DL_", "m").File("C:\\F.DLL", "i");
        if (c.media)
            m.ExtendedAttribute("D:\\FIX\\P\\F.DL_", VERSION_ATTRIBUTE, Text(c.media));
        if (c.installed)
            m.ExtendedAttribute("C:\\F.DLL", VERSION_ATTRIBUTE, Text(c.installed));
        m.Load();
        // The media file comes first and the installed file second; swapping them would turn the
        // test for a later order around.
        EXPECT_EQ(VersionAttributeAllowsUpdate("D:\\FIX\\P\\F.DL_", "C:\\F.DLL"), c.allowed)
            << c.what;
    }
}
