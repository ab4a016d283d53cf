/*
 * Checks the table that pairs display adapters with their driver files. A package entry matches an
 * installed module only if the entry's name and the first word of the module's description stand
 * in the same row, without regard to case. The index lookups behind this are tested for each row.
 * The names are taken from the table itself, so most cases hold whatever its rows contain.
 */
#include "engine/Adapters.h"
#include "tests/engine/ModuleFixtures.h"
#include "tests/support/MachineFixture.h"

#include <gtest/gtest.h>

#include <string>

TEST(AdapterMatches, TheDriverNameAndTheDescriptionsFirstWordShareARow) {
    // The two ends and a row in between, so that a search stopping one row early or late is
    // noticed.
    const DisplayAdapter& first = DISPLAY_ADAPTERS[0];
    const DisplayAdapter& fifth = DISPLAY_ADAPTERS[4];
    const DisplayAdapter& last = DISPLAY_ADAPTERS[DISPLAY_ADAPTER_COUNT - 1];
    // Rows 0 and 4 each hold a valid name in the case of different rows, so knowing both names is
    // not enough. Adding X to the adapter's name shows that the whole first word must be equal,
    // not just its beginning.
    struct Case {
        const char* what;
        std::string entryName;
        std::string description;
        bool matches;
    } cases[] = {
        {"the first row", first.driver, std::string(first.adapter) + " display driver", true},
        {"a middle row", fifth.driver, fifth.adapter, true},
        {"the last row", last.driver, std::string(last.adapter) + " @#QRX:6.1#@", true},
        {"without case", "dspgneis.dll", "gneiss driver", true},
        {"adapter and driver of different rows", first.driver, fifth.adapter, false},
        {"a driver name in no row", "DISPLAY.DLL", first.adapter, false},
        {"an adapter in no row", first.driver, "UNKNOWN display driver", false},
        {"the first word only", first.driver, std::string(first.adapter) + "X driver", false},
        {"an empty description", first.driver, "", false},
    };
    for (const Case& c : cases) {
        // The description is part of the module file, so each case needs a new machine.
        MachineFixture m;
        m.Drive('C').File("C:\\QRX\\DLL\\DISPLAY.DLL", ModuleDescribed(c.description));
        m.Load();
        PackageFile file = EntryNamed(c.entryName);
        EXPECT_EQ(AdapterMatches(&file, "C:\\QRX\\DLL\\DISPLAY.DLL"), c.matches) << c.what;
    }
}

TEST(AdapterMatches, AnUnreadableDescriptionNeverMatches) {
    MachineFixture m;
    // Plain text that begins with a valid adapter name but is no module; its content must not be
    // taken for a description.
    m.Drive('C').File("C:\\DISPLAY.DLL", std::string(DISPLAY_ADAPTERS[0].adapter) + " text");
    m.Load();
    PackageFile file = EntryNamed(DISPLAY_ADAPTERS[0].driver);
    EXPECT_FALSE(AdapterMatches(&file, "C:\\DISPLAY.DLL"));
    EXPECT_FALSE(AdapterMatches(&file, "C:\\MISSING.DLL"));
}

TEST(AdapterIndex, EveryRowIsFoundByItsOwnNames) {
    for (int16_t i = 0; i < DISPLAY_ADAPTER_COUNT; ++i) {
        // Getting back i, and not some other index, also shows that no two rows answer to the same
        // name.
        EXPECT_EQ(AdapterIndex(DISPLAY_ADAPTERS[i].adapter), i);
        EXPECT_EQ(DriverIndex(DISPLAY_ADAPTERS[i].driver), i);
    }
    // Drivers and adapters are looked up in separate columns, so a driver's name is unknown among
    // the adapters.
    EXPECT_EQ(AdapterIndex(DISPLAY_ADAPTERS[0].driver), NO_ADAPTER);
    EXPECT_EQ(DriverIndex(""), NO_ADAPTER);
}
