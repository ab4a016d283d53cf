/*
 * These tests read the label file KVT$DISK from the directory in serviceState.sourcePath into a
 * DiskLabel. Each one sets up the machine, calls ResetServiceState, and only then sets the source
 * path, because the reset puts back the default. They check the name made up for an empty field,
 * the handling of short or absent files, and the refusal of diskette counts that are out of order.
 * For the refusal a fake person port records what would have been shown.
 */
#include "products/LabelFile.h"
#include "base/PersonPort.h"
#include "base/ServiceState.h"
#include "tests/support/FakePerson.h"
#include "tests/support/MachineFixture.h"
#include "tests/support/RecordsFromFields.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// An empty name is built from the level only when the level begins with XR in either case, and the
// level is repeated as it is spelt. AB and the swapped RX get the plain text, and a name in the
// file wins over both.
TEST(ReadDiskLabel, FillsAnEmptyNameFromTheLevel) {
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
        // The fields are given in the order first diskette, last diskette, this diskette, level
        // and name.
        m.Drive('C').File("C:\\PKG\\KVT$DISK", BuildLabelFile({2, 5, 3, c.level, c.name}));
        m.Load();
        ResetServiceState();
        // This path has no closing backslash, while other tests here pass one. Both must lead to
        // the same label file.
        std::strcpy(serviceState.sourcePath, "C:\\PKG");
        DiskLabel label{};
        EXPECT_EQ(ReadDiskLabel(&label), 0);
        // The unary plus hands gtest a promoted copy. Its macros take arguments by reference, and
        // a reference cannot bind to a packed field.
        EXPECT_EQ(+label.firstDiskette, 2);
        EXPECT_EQ(+label.lastDiskette, 5);
        EXPECT_EQ(+label.disketteNumber, 3);
        // The level is compared by its 8 characters, without relying on a closing zero.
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
    // Eighty characters fill the field and leave no room for a zero, so the last one gives way to
    // it.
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
    // Four bytes hold just the first two 16-bit counts, 7 and 8. The 9 behind them is cut away.
    bytes.resize(4);
    m.Drive('C').File("C:\\KVT$DISK", bytes);
    m.Load();
    ResetServiceState();
    std::strcpy(serviceState.sourcePath, "C:\\");
    // What the file does not reach keeps these values. The 8 is chosen so that the mixed counts 7,
    // 8, 8 are still in order and the label is accepted.
    DiskLabel label = MakeDiskLabel({0, 0, 8, "ZZ99999_", "Earlier"});
    EXPECT_EQ(ReadDiskLabel(&label), 0);
    EXPECT_EQ(+label.firstDiskette, 7);
    EXPECT_EQ(+label.lastDiskette, 8);
    EXPECT_EQ(+label.disketteNumber, 8);
    EXPECT_STREQ(label.name, "Earlier");
}

TEST(ReadDiskLabel, AMissingLabelFileLeavesTheLabelUnchanged) {
    MachineFixture m;
    m.Drive('C');
    m.Load();
    ResetServiceState();
    std::strcpy(serviceState.sourcePath, "C:\\NOWHERE\\");
    DiskLabel label = MakeDiskLabel({1, 2, 3, "AB01234_", "Kept"});
    EXPECT_NE(ReadDiskLabel(&label), 0);
    EXPECT_STREQ(label.name, "Kept");
    EXPECT_EQ(+label.disketteNumber, 3);
}

namespace {

struct LabelReport {
    uint16_t code;
    uint16_t textId;
    uint16_t flags;
    std::string text;
};

// The port's callback is a plain function with no context of its own, so it leaves its reports
// here. The test clears the list before each case.
std::vector<LabelReport> labelReports;

uint16_t CaptureLabelReport(uint16_t code, uint16_t textId, uint16_t,
                            const MessageArgument* arguments, uint16_t argumentCount,
                            uint16_t flags, uint32_t) {
    char text[260];
    // The arguments are filled in during the call, so the finished text can be compared later as a
    // string of its own.
    LoadMessage(textId, sizeof text, text, arguments, argumentCount);
    labelReports.push_back({code, textId, flags, text});
    return 0;
}

} // namespace

// Counts that would have the run ask for a diskette no package has (the
// prompt for "Diskette -1", "3" or "0" that never goes away) refuse the
// medium with a fatal report naming the label file, and leave the
// package's label as it was. Valid counts at the edges are read.
TEST(ReadDiskLabel, CountsOutOfOrderRefuseTheMedium) {
    struct Case {
        const char* what;
        // Valid counts keep 1 <= first <= number <= last and are compared as unsigned values: 1,
        // 65535, 65535 passes, while 2, 3, 1 fails because the number lies below the first.
        uint16_t first, last, number;
        bool valid;
    } cases[] = {
        {"one diskette", 1, 1, 1, true},
        {"this is the last", 1, 0xFFFF, 0xFFFF, true},
        {"this is the first", 3, 5, 3, true},
        {"first 65535", 0xFFFF, 2, 1, false},
        {"first 0", 0, 2, 1, false},
        {"first above the last", 3, 2, 2, false},
        {"last 0", 1, 0, 1, false},
        {"this 0", 1, 2, 0, false},
        {"this above the last", 1, 2, 3, false},
        {"this below the first", 2, 3, 1, false},
    };
    // The port must be connected before the first bad label is read, and it is disconnected at the
    // end so that later tests do not report into this list.
    ConnectFakePerson(CaptureLabelReport);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        labelReports.clear();
        MachineFixture m;
        m.Drive('C').File("C:\\PKG\\KVT$DISK",
                          BuildLabelFile({c.first, c.last, c.number, "XR01234_", "Pkg"}));
        m.Load();
        ResetServiceState();
        std::strcpy(serviceState.sourcePath, "C:\\PKG\\");
        // The earlier label is valid and differs from every refused case, so a partly copied label
        // would show.
        DiskLabel label = MakeDiskLabel({1, 1, 1, "AB00000_", "Before"});
        uint16_t rc = ReadDiskLabel(&label);
        if (c.valid) {
            EXPECT_EQ(rc, 0);
            EXPECT_TRUE(labelReports.empty());
            EXPECT_EQ(+label.firstDiskette, c.first);
            EXPECT_EQ(+label.lastDiskette, c.last);
            EXPECT_EQ(+label.disketteNumber, c.number);
            EXPECT_STREQ(label.name, "Pkg");
            continue;
        }
        EXPECT_EQ(rc, LABEL_INVALID);
        // The count is asserted because the next lines index the first report.
        ASSERT_EQ(labelReports.size(), 1u);
        EXPECT_EQ(labelReports[0].code, LABEL_INVALID);
        EXPECT_EQ(labelReports[0].flags, ERR_FATAL | ERR_ALLOW_EXIT);
        EXPECT_EQ(labelReports[0].text,
                  "The label file C:\\PKG\\KVT$DISK of the service package is invalid.");
        EXPECT_EQ(+label.firstDiskette, 1);
        EXPECT_EQ(+label.lastDiskette, 1);
        EXPECT_EQ(+label.disketteNumber, 1);
        EXPECT_STREQ(label.name, "Before");
    }
    ConnectPersonPort(nullptr);
}
