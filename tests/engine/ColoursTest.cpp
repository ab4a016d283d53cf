/*
 * Checks the rule that a colour scheme entry is updated only if it is the scheme selected in
 * INI.RC. The check looks for a line of exactly three tokens, WX_Colors, Display and the scheme,
 * and the entry's name must begin with that scheme and a full stop. Case does not matter, and a
 * file that is missing or has no such line fails the check.
 */
#include "engine/Colours.h"
#include "tests/engine/ModuleFixtures.h"
#include "tests/support/MachineFixture.h"
#include "tests/support/PoolReleaseAtEnd.h"

#include <gtest/gtest.h>

#include <string>

TEST(ColoursAllowUpdate, TheEntryIsTheSelectedSchemeFollowedByAFullStop) {
    const std::string ocean = "WX_Colors Display OCEAN\r\n";
    // OCEAN with its full stop begins OCEAN.RC but not OCEANIC.RC. In the Ctrl-Z row the escape
    // ends before the W, which is no hex digit. The 5000 spaces add no token, so that line of 5023
    // characters fails by its length alone.
    struct Case {
        const char* what;
        std::string iniRc;
        const char* entryName;
        bool holds;
    } cases[] = {
        {"the scheme and an extension", ocean, "OCEAN.RC", true},
        {"the scheme and a full stop alone", ocean, "OCEAN.", true},
        {"the scheme without case", "wx_colors DISPLAY Ocean\r\n", "ocean.rc", true},
        {"a name that goes on with letters", ocean, "OCEANIC.RC", false},
        {"a name without a full stop", ocean, "OCEAN", false},
        {"a shorter name", ocean, "OCEA.RC", false},
        {"another scheme", "WX_Colors Display FOREST\r\n", "OCEAN.RC", false},
        {"quoted tokens", "\"WX_Colors\" \"Display\" \"OCEAN\"\n", "OCEAN.RC", true},
        {"tabs between the tokens", "WX_Colors\tDisplay\tOCEAN\n", "OCEAN.RC", true},
        {"a fourth token", "WX_Colors Display OCEAN extra\r\n", "OCEAN.RC", false},
        {"two tokens", "WX_Colors OCEAN\r\n", "OCEAN.RC", false},
        {"another key", "WX_Colors Window OCEAN\r\n", "OCEAN.RC", false},
        {"another application", "WX_Fonts Display OCEAN\r\n", "OCEAN.RC", false},
        {"the colour line among others",
         "* colours\r\nWX_Fonts Display SMALL\r\n\r\nWX_Colors Display OCEAN\r\nWX_Last x y z\r\n",
         "OCEAN.RC", true},
        {"the last line without its line end", "WX_Fonts A B\nWX_Colors Display OCEAN", "OCEAN.RC",
         true},
        {"a line behind a Ctrl-Z is not read", "WX_Fonts A B\n\x1AWX_Colors Display OCEAN\n",
         "OCEAN.RC", false},
        {"a line too long for the reader", "WX_Colors Display OCEAN" + std::string(5000, ' '),
         "OCEAN.RC", false},
        {"an empty file", "", "OCEAN.RC", false},
    };
    for (const Case& c : cases) {
        // Each case writes its own INI.RC, so the machine is built anew.
        MachineFixture m;
        m.Drive('C').File("C:\\QRX\\INI.RC", c.iniRc);
        m.Load();
        PackageFile file = EntryNamed(c.entryName);
        EXPECT_EQ(ColoursAllowUpdate(&file, "C:\\QRX\\INI.RC"), c.holds) << c.what;
    }
}

TEST(ColoursAllowUpdate, AMissingFileFailsTheCheck) {
    MachineFixture m;
    m.Drive('C');
    m.Load();
    // This name would match if the file selected OCEAN, so the refusal comes from the missing
    // file.
    PackageFile file = EntryNamed("OCEAN.RC");
    EXPECT_FALSE(ColoursAllowUpdate(&file, "C:\\QRX\\INI.RC"));
}
