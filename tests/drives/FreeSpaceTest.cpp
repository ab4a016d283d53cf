/*
 * Checks the free space query and the search for the first drive that cannot hold what is needed
 * on it. The search takes an array of signed byte counts, one for each letter from A, and compares
 * them with what QueryFreeSpace answers. A failed query counts as no free space, so a need on a
 * missing drive is reported as a shortage.
 */
#include "drives/FreeSpace.h"
#include "tests/support/MachineFixture.h"
#include "tests/support/PoolReleaseAtEnd.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(QueryFreeSpace, AnswersZeroWhenTheQueryFails) {
    MachineFixture m;
    m.Drive('C', "fixed", "free = \"1M\"").Diskette('A', {"DISK 0"}, 0);
    m.Load();
    EXPECT_GT(QueryFreeSpace('C'), 0u);
    // Only an upper bound is tested, as the answer may lie below the configured figure.
    EXPECT_LE(QueryFreeSpace('C'), 1024u * 1024u);
    EXPECT_EQ(QueryFreeSpace('c'), QueryFreeSpace('C'));
    EXPECT_EQ(QueryFreeSpace('A'), 0u); // empty diskette drive
    EXPECT_EQ(QueryFreeSpace('Q'), 0u); // no drive
}

TEST(FindDriveShortOfSpace, NeedEqualToFreeIsNotShortOneByteMoreIs) {
    MachineFixture m;
    m.Drive('C', "fixed", "free = \"2M\"")
        .Drive('D', "fixed", "free = \"1M\"")
        .Drive('E', "fixed", "free = \"1M\"");
    m.Load();
    // Free space is unsigned and needs are signed; figures of 2M and less fit both. Using the
    // measured value puts the cases exactly on the limit.
    const int32_t freeC = static_cast<int32_t>(QueryFreeSpace('C'));
    const int32_t freeD = static_cast<int32_t>(QueryFreeSpace('D'));
    const int32_t freeE = static_cast<int32_t>(QueryFreeSpace('E'));
    // With nothing free on D, the exact need in the first row would be 0 and would be ignored
    // instead of compared.
    ASSERT_GT(freeD, 0);

    // When no drive is short, the letter ends one past Z. In the third row C, D and E are all
    // short and C is named, being first.
    struct Case {
        const char* what;
        int32_t c, d, e;
        bool enough;
        char letter;
    } cases[] = {
        {"exactly the free space", freeC, freeD, freeE, true, 'Z' + 1},
        {"one byte more on D", freeC, freeD + 1, 0, false, 'D'},
        {"first short drive wins", freeC + 1, freeD + 1, freeE + 1, false, 'C'},
        {"negative and zero needs are ignored", -5, 0, freeE + 1, false, 'E'},
        {"nothing needed", 0, 0, 0, true, 'Z' + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the needs of all other drives. The index is the distance from A, so C is element
        // 2.
        DriveSpaceNeed need = {};
        need['C' - 'A'] = c.c;
        need['D' - 'A'] = c.d;
        need['E' - 'A'] = c.e;
        char letter = 0;
        int32_t needed = -1;
        uint32_t available = 0;
        EXPECT_EQ(FindDriveShortOfSpace(need, &letter, &needed, &available), c.enough);
        EXPECT_EQ(letter, c.letter);
        // The two amounts are compared only for a shortage, where they must belong to the drive
        // that was named.
        if (!c.enough) {
            EXPECT_EQ(needed, need[c.letter - 'A']);
            EXPECT_EQ(available, QueryFreeSpace(c.letter));
        }
    }
}

TEST(FindDriveShortOfSpace, NeverLooksAtDrivesAAndB) {
    MachineFixture m;
    m.Diskette('A', {"DISK 0"}, 1).Drive('C');
    m.Load();
    DriveSpaceNeed need = {};
    // The largest signed need, far beyond a diskette, so looking at A or B at all would show up as
    // a shortage.
    need[0] = 0x7FFFFFFF;
    need[1] = 0x7FFFFFFF;
    char letter = 0;
    int32_t needed = 0;
    uint32_t available = 0;
    EXPECT_TRUE(FindDriveShortOfSpace(need, &letter, &needed, &available));
}

TEST(FindDriveShortOfSpace, ADriveWithoutFreeSpaceFiguresHasNone) {
    MachineFixture m;
    m.Drive('C');
    m.Load();
    DriveSpaceNeed need = {};
    need['Q' - 'A'] = 1; // no such drive: free space 0
    char letter = 0;
    int32_t needed = 0;
    // Starts at a value other than 0, so that the 0 expected below must have been written by the
    // call.
    uint32_t available = 7;
    EXPECT_FALSE(FindDriveShortOfSpace(need, &letter, &needed, &available));
    EXPECT_EQ(letter, 'Q');
    EXPECT_EQ(available, 0u);
}
