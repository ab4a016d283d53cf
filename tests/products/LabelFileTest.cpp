/*
 * Checks how ReadDiskLabel fills a DiskLabel from the KVT$DISK file in the directory named by
 * serviceState.sourcePath. Each test loads a machine, resets the service state, sets the source
 * path where the default does not serve, and then reads. The label belongs to the caller and may
 * hold earlier values, which matter when the file is short or absent.
 */
#include "products/LabelFile.h"
#include "base/ServiceState.h"
#include "tests/support/MachineFixture.h"
#include "tests/support/RecordsFromFields.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(ReadDiskLabel, FillsAnEmptyNameFromTheLevel) {
    // An empty name is filled by the first two letters of the level. XR, in either case, gives the
    // long text ending in the level as it was spelt; AB and even the reversed RX give the short
    // one. A name that is present wins over both.
    struct Case {
        const char* level;
        const char* name;
        const char* expected;
    } cases[] = {
        {"XR01234_", "", "Quarix Restavo Service Level XR01234_"},
        {"wr05000_", "", "Quarix Restavo Service Level wr05000_"},
        {"AB01234_", "", "Restavo Service"},
        {"RX01234_", "", "Restavo Service"},
        {"XR01234_", "Own Package Name", "Own Package Name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        MachineFixture m;
        m.Drive('C').File("C:\\PKG\\KVT$DISK", BuildLabelFile({2, 5, 1, c.level, c.name}));
        m.Load();
        ResetServiceState();
        std::strcpy(serviceState.sourcePath, "C:\\PKG");
        DiskLabel label{};
        EXPECT_EQ(ReadDiskLabel(&label), 0);
        // The unary plus turns the field into an int, so a failure prints it as a number.
        EXPECT_EQ(+label.firstDiskette, 2);
        EXPECT_EQ(+label.lastDiskette, 5);
        EXPECT_EQ(+label.disketteNumber, 1);
        // The level is compared by its 8 characters, without relying on an ending zero.
        EXPECT_EQ(std::string(label.level, 8), c.level);
        EXPECT_STREQ(label.name, c.expected);
    }
}

TEST(ReadDiskLabel, ReadsFromTheRootOfADisketteSource) {
    MachineFixture m;
    m.Diskette('A', {"DISK 0"}, 1).Drive('C');
    m.MediumFile('A', 1, "KVT$DISK", BuildLabelFile({1, 3, 1, "XR05000_", "Pkg"}));
    m.Load();
    ResetServiceState(); // sourcePath "A:\"
    DiskLabel label{};
    EXPECT_EQ(ReadDiskLabel(&label), 0);
    EXPECT_STREQ(label.name, "Pkg");
    EXPECT_EQ(+label.lastDiskette, 3);
}

TEST(ReadDiskLabel, ANameFillingItsFieldIsCutToSeventyNineCharacters) {
    MachineFixture m;
    // The name fills all 80 characters of its field, which leaves no zero in the file. The label
    // keeps 79 and ends them with a zero.
    std::string longName(80, 'N');
    m.Drive('C').File("C:\\KVT$DISK", BuildLabelFile({1, 1, 1, "AB01234_", longName}));
    m.Load();
    ResetServiceState();
    std::strcpy(serviceState.sourcePath, "C:\\");
    DiskLabel label{};
    EXPECT_EQ(ReadDiskLabel(&label), 0);
    EXPECT_EQ(std::string(label.name), std::string(79, 'N'));
}

TEST(ReadDiskLabel, AShortFileFillsOnlyTheBytesPresent) {
    MachineFixture m;
    std::vector<uint8_t> bytes = BuildLabelFile({7, 8, 9, "XR01234_", ""});
    // Four bytes reach through the first two numbers, 7 and 8, but not to the 9. The third number
    // therefore stays at the 0 set below, and the name stays "Earlier".
    bytes.resize(4);
    m.Drive('C').File("C:\\KVT$DISK", bytes);
    m.Load();
    ResetServiceState();
    std::strcpy(serviceState.sourcePath, "C:\\");
    DiskLabel label = MakeDiskLabel({0, 0, 0, "ZZ99999_", "Earlier"});
    EXPECT_EQ(ReadDiskLabel(&label), 0);
    EXPECT_EQ(+label.firstDiskette, 7);
    EXPECT_EQ(+label.lastDiskette, 8);
    EXPECT_EQ(+label.disketteNumber, 0);
    EXPECT_STREQ(label.name, "Earlier");
}

TEST(ReadDiskLabel, AMissingLabelFileLeavesTheLabelUnchanged) {
    MachineFixture m;
    m.Drive('C');
    m.Load();
    ResetServiceState();
    std::strcpy(serviceState.sourcePath, "C:\\NOWHERE\\");
    // The label starts with values of its own, so that any write by the failing call would show.
    DiskLabel label = MakeDiskLabel({1, 2, 3, "AB01234_", "Kept"});
    EXPECT_NE(ReadDiskLabel(&label), 0);
    EXPECT_STREQ(label.name, "Kept");
    EXPECT_EQ(+label.disketteNumber, 3);
}
