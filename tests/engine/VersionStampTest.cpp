/*
 * Tests how a vendor, level and sublevel are read out of a marked text, and how two such stamps
 * decide whether an installed module may be updated. The parse tests hand ParseStamp a writable
 * copy, because it cuts the text it reads, and free the vendor string it gives back. The update
 * tests put a module on drive C of a test machine, load the machine and then ask StampAllowsUpdate
 * about that path. The last test checks that a stamp field without a terminator is not read past
 * its end.
 */
#include "engine/VersionStamp.h"
#include "base/MemoryPool.h"
#include "tests/engine/ModuleFixtures.h"
#include "tests/support/MachineFixture.h"
#include "tests/support/PoolReleaseAtEnd.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(ParseStamp, ReadsVendorLevelAndSublevel) {
    // Text before the first digit of the level is skipped, so "x9.3" gives 9 and 3. A sublevel
    // counts only when its dot follows the level at once and a digit follows the dot: "7 .5" and
    // "7.a5" both give 7 and 0. Numbers too large for 32 bits stop at 0xFFFFFFFF, and the first of
    // two stamps wins.
    struct Case {
        const char* text;
        const char* vendor;
        uint32_t level;
        uint32_t sublevel;
        const char* textAfter; // the text as the parse leaves it
    } cases[] = {
        {"@#QRX:6.415#@", "QRX", 6, 415, "@#QRX"},
        {"Display driver @#Restavo Inc:  level 12#@ tail", "Restavo Inc", 12, 0,
         "Display driver @#Restavo Inc"},
        {"@#V:x9.3#@", "V", 9, 3, "@#V"},
        {"@#V:7.#@", "V", 7, 0, "@#V"},
        {"@#V:7.a5#@", "V", 7, 0, "@#V"},
        {"@#V:7 .5#@", "V", 7, 0, "@#V"},
        {"@#V:#@", "V", 0, 0, "@#V"},
        {"@#:3.2#@", "", 3, 2, "@#"},
        {"path c:\\x @#ABC:1.2:3#@", "ABC", 1, 2, "path c:\\x @#ABC"},
        {"@#A:1#@ @#B:2#@", "A", 1, 0, "@#A"},
        {"@#V:4294967295.4294967296#@", "V", 0xFFFFFFFF, 0xFFFFFFFF, "@#V"},
        {"@#V:99999999999999999999#@", "V", 0xFFFFFFFF, 0, "@#V"},
    };
    for (const Case& c : cases) {
        // A new row must fit in 64 bytes with its terminator.
        char text[64];
        std::strcpy(text, c.text);
        // Starting at 99 shows that an expected 0 was written by the call.
        uint32_t level = 99;
        uint32_t sublevel = 99;
        char* vendor = nullptr;
        ASSERT_TRUE(ParseStamp(text, &level, &sublevel, &vendor)) << c.text;
        ASSERT_NE(vendor, nullptr) << c.text;
        EXPECT_STREQ(vendor, c.vendor) << c.text;
        EXPECT_EQ(level, c.level) << c.text;
        EXPECT_EQ(sublevel, c.sublevel) << c.text;
        // The text now ends where the colon stood.
        EXPECT_STREQ(text, c.textAfter) << c.text;
        // The vendor string comes from the pool and belongs to the caller.
        PoolFree(vendor);
    }
}

TEST(ParseStamp, FailsWithoutAMarkerOrTheColonAndLeavesNothing) {
    // In "@#@QRX:1" the two markers would have to share one '#', and in "a:1 @#QRX#@" the only
    // colon stands before the marker; neither is accepted.
    for (const char* t : {"QRX:6.415", "@#QRX:6.415", "QRX:6.415#@", "#@QRX:6.415@#",
                          "@#QRX 6.415#@", "@#@QRX:1", "a:1 @#QRX#@", ""}) {
        char text[32];
        std::strcpy(text, t);
        uint32_t level = 99;
        uint32_t sublevel = 99;
        // Any non-null start value will do; it shows that a failed parse sets the pointer to null.
        char* vendor = reinterpret_cast<char*>(text);
        EXPECT_FALSE(ParseStamp(text, &level, &sublevel, &vendor)) << t;
        EXPECT_EQ(level, 0u) << t;
        EXPECT_EQ(sublevel, 0u) << t;
        EXPECT_EQ(vendor, nullptr) << t;
    }
}

TEST(StampAllowsUpdate, ComparesVendorsThenLevelsThenSublevels) {
    // With a stamp installed, the vendors must match without regard to case and the installed
    // level and sublevel must not be above the package's. The level decides first: 5.999 may give
    // way to 6.415, but 7.0 may not.
    struct Case {
        const char* what;
        const char* packageStamp;
        std::string installed; // the installed module's description
        bool allowed;
    } cases[] = {
        {"installed sublevel lower", "QRX:6.415", "Driver @#QRX:6.414#@", true},
        {"the same stamp", "QRX:6.415", "Driver @#QRX:6.415#@", true},
        {"installed sublevel higher", "QRX:6.415", "Driver @#QRX:6.416#@", false},
        {"another vendor", "QRX:6.415", "Driver @#QRY:6.414#@", false},
        {"the vendor in other letters", "qrx:6.415", "Driver @#QRX:6.414#@", true},
        {"lower level, higher sublevel", "QRX:6.415", "@#QRX:5.999#@", true},
        {"higher level, lower sublevel", "QRX:6.415", "@#QRX:7.0#@", false},
        {"levels compare as numbers", "QRX:10.0", "@#QRX:9.0#@", true},
        {"a missing sublevel is 0", "QRX:6", "@#QRX:6.0#@", true},
        {"a missing sublevel is below 1", "QRX:6", "@#QRX:6.1#@", false},
        {"levels are unsigned", "Q:3000000000", "@#Q:2000000000#@", true},
        {"no stamp installed", "QRX:6.415", "Driver without a stamp", true},
        {"installed stamp without its colon", "QRX:6.415", "@#QRX 7#@", true},
        {"a package stamp that does not parse, a stamp installed", "QRX6415", "@#QRX:6.0#@", false},
        {"a package stamp that does not parse, none installed", "QRX6415", "Plain", true},
    };
    for (const Case& c : cases) {
        MachineFixture m;
        m.Drive('C').File("C:\\QRX\\DLL\\DRV.DLL", ModuleDescribed(c.installed));
        m.Load();
        PackageFile file = EntryNamed("DRV.DLL", "", c.packageStamp);
        EXPECT_EQ(StampAllowsUpdate(file.entry.stamp, "C:\\QRX\\DLL\\DRV.DLL"), c.allowed)
            << c.what;
    }
}

TEST(StampAllowsUpdate, AllowsFilesThatAreNoLoadModules) {
    // Neither a plain text file nor a missing one can yield an installed stamp, so nothing stands
    // against the update.
    MachineFixture m;
    m.Drive('C').File("C:\\README.TXT", std::string(500, 'R'));
    m.Load();
    EXPECT_TRUE(StampAllowsUpdate("QRX:6.415", "C:\\README.TXT"));
    EXPECT_TRUE(StampAllowsUpdate("QRX:6.415", "C:\\MISSING.DLL"));
}

TEST(StampAllowsUpdate, ReadsTheEntryStampWithinItsField) {
    MachineFixture m;
    m.Drive('C').File("C:\\DRV.DLL", ModuleDescribed("@#QRXVENDOR:6.5#@"));
    m.Load();
    // Thirteen characters fill the field; the digits behind it are not its own.
    char field[FILE_STAMP_WIDTH + 5];
    // The field proper is "QRXVENDOR:6.4", which is below the installed 6.5. Reading on would give
    // 49999 as the sublevel and wrongly allow the update.
    std::memcpy(field, "QRXVENDOR:6.49999", sizeof field);
    EXPECT_FALSE(StampAllowsUpdate(field, "C:\\DRV.DLL"));
    // The 5 in the field's last place must still be read: without it the sublevel would be 0 and
    // the update refused.
    std::memcpy(field, "QRXVENDOR:6.59999", sizeof field);
    EXPECT_TRUE(StampAllowsUpdate(field, "C:\\DRV.DLL"));
}
