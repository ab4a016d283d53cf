/*
 * These tests feed built level files to ReadLevelFile and look at the product record that it
 * appends to the list. A file that is not a level file is no error: the call answers 0 and the
 * list stays as it was, so callers must look at the list and not only at the result. The directory
 * list behind the table is read into a chain of nodes that ReleaseProducts frees with the record.
 * The helpers for directory texts, version texts and fixed-width fields are tested directly as
 * well.
 */
#include "products/LevelFile.h"
#include "base/ServiceState.h"
#include "products/FieldText.h"
#include "products/VersionText.h"
#include "tests/products/ProductTestSupport.h"
#include "tests/support/MachineFixture.h"
#include "tools/mkpkg/ByteLayouts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every field differs from its neighbours, so that a field read from
// another offset shows.
LevelTableFields SampleLevel() {
    return {.systemId = 0x2000,
            .edition = 1,
            .version = 0x21,
            .revision = 3,
            .updateWord = 0x1234,
            .currentLevel = "AB01234_",
            .previousLevel = "AB01000_",
            .title = "Sample Product",
            .componentId = "562274401",
            .refresh = 4,
            .unreadFill = 0x5C};
}

} // namespace

TEST(ReadLevelFile, ReadsTheTableAndTheDirectoryListOfEachLayout) {
    struct Case {
        const char* what;
        LevelFileLayout layout;
        // Every case returns 0, so this tells whether a record was added. The signature, the
        // upper-case tag and the zero after the tag must all be right.
        bool added;
        // The directories follow the table wherever it lies, be it at 37, 41 or 300. A file that
        // ends with the table and one with a single zero byte behind it both give an empty list.
        std::vector<std::string> directories;
    } cases[] = {
        {"table at 37 with directories",
         {.level = SampleLevel(), .directories = {"\\APPS", "C:\\TOOLS\\*"}},
         true,
         {"\\APPS", "C:\\TOOLS\\*"}},
        {"table at another offset",
         {.tableOffset = 300, .level = SampleLevel(), .directories = {"\\FAR"}},
         true,
         {"\\FAR"}},
        {"table behind a filled gap",
         {.tableOffset = 41, .level = SampleLevel(), .directories = {"\\FAR"}, .fill = 0xEE},
         true,
         {"\\FAR"}},
        {"ends right after the table",
         {.level = SampleLevel(), .hasDirectoryList = false},
         true,
         {}},
        {"list of a single zero byte", {.level = SampleLevel()}, true, {}},
        {"tag in lower case", {.tag = "syslevel", .level = SampleLevel()}, false, {}},
        {"wrong signature", {.signature = 0xFFFE, .level = SampleLevel()}, false, {}},
        {"tag without its zero", {.tag = "SYSLEVELX", .level = SampleLevel()}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MachineFixture m;
        m.Drive('C').File("C:\\P\\SYSLEVEL.ABC", BuildLevelFile(c.layout));
        m.Load();
        ProductRecord* list = nullptr;
        EXPECT_EQ(ReadLevelFile("C:\\P\\SYSLEVEL.ABC", &list), 0);
        ASSERT_EQ(list != nullptr, c.added);
        if (!list)
            continue;
        EXPECT_EQ(list->next, nullptr);
        EXPECT_STREQ(list->path, "C:\\P\\SYSLEVEL.ABC");
        LevelData expected = MakeLevelData(c.layout.level);
        // The whole structure is compared at once, so a field read from a wrong offset fails even
        // if it has no check of its own.
        EXPECT_EQ(std::memcmp(&list->levelData, &expected, sizeof(LevelData)), 0);
        EXPECT_EQ(list->listIndex, -1);
        EXPECT_EQ(list->packageProduct, nullptr);
        EXPECT_EQ(list->serviceDirectories, nullptr);
        EXPECT_EQ(list->selected, 0);
        EXPECT_EQ(list->flags, 0);
        EXPECT_EQ(NodePaths(list->defaultDirectories), c.directories);
        ReleaseProducts(&list);
    }
}

TEST(ReadLevelFile, KeepsThePathAsPassedAndAppendsAtTheEnd) {
    MachineFixture m;
    m.Drive('C')
        .File("C:\\A\\SYSLEVEL.ONE", BuildLevelFile({.level = SampleLevel()}))
        .File("C:\\A\\SYSLEVEL.TWO", BuildLevelFile({.level = SampleLevel()}));
    m.Load();
    ProductRecord* list = nullptr;
    ASSERT_EQ(ReadLevelFile("C:\\A\\SYSLEVEL.ONE", &list), 0);
    // The file is found although its case differs, and the record keeps the spelling that was
    // passed. The second call must append behind the first record, not replace it.
    ASSERT_EQ(ReadLevelFile("c:\\a\\syslevel.two", &list), 0);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->next, nullptr);
    EXPECT_STREQ(list->path, "C:\\A\\SYSLEVEL.ONE");
    EXPECT_STREQ(list->next->path, "c:\\a\\syslevel.two");
    ReleaseProducts(&list);
}

TEST(ReadLevelFile, FailuresAddNothing) {
    MachineFixture m;
    std::vector<uint8_t> shortTable = BuildLevelFile({.level = SampleLevel()});
    // The header is whole, but only 60 bytes of the 128-byte table remain.
    shortTable.resize(LEVEL_FILE_HEADER_SIZE + 60);
    std::vector<uint8_t> shortHeader = BuildLevelFile({.level = SampleLevel()});
    shortHeader.resize(20);
    m.Drive('C').File("C:\\SHORT.TBL", shortTable).File("C:\\SHORT.HDR", shortHeader);
    m.Load();
    struct Case {
        const char* path;
        // Only a file that cannot be opened gives an error. One that is cut short opens well and
        // simply does not count as a level file.
        uint16_t result;
    } cases[] = {
        {"C:\\MISSING.LVL", 2},
        {"C:\\SHORT.TBL", 0}, // a table cut short: not a level file
        {"C:\\SHORT.HDR", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ProductRecord* list = nullptr;
        EXPECT_EQ(ReadLevelFile(c.path, &list), c.result);
        EXPECT_EQ(list, nullptr);
    }
}

TEST(ReadLevelFile, ExpandsBootDriveReferencesAndStopsAtAnUnendedText) {
    MachineFixture m;
    // The layout leaves out its own list so that the bytes added below start right behind the
    // table.
    LevelFileLayout layout{.level = SampleLevel(), .hasDirectoryList = false};
    std::vector<uint8_t> bytes = BuildLevelFile(layout);
    const char list[] = "%BOOTDRIVE%:\\QRX\0\\APPS\0UNENDED";
    // The array size includes the zero that the compiler adds to the literal, and subtracting one
    // leaves UNENDED without an end. That text is dropped, while the two before it are kept.
    bytes.insert(bytes.end(), list, list + sizeof list - 1); // no zero after UNENDED
    m.Boot('D').Drive('C').Drive('D').File("C:\\SYSLEVEL.QRX", bytes);
    m.Load();
    ResetServiceState();
    std::strcpy(serviceState.bootDrive, "D:");

    ProductRecord* products = nullptr;
    ASSERT_EQ(ReadLevelFile("C:\\SYSLEVEL.QRX", &products), 0);
    ASSERT_NE(products, nullptr);
    EXPECT_EQ(NodePaths(products->defaultDirectories),
              (std::vector<std::string>{"D:\\QRX", "\\APPS"}));
    ReleaseProducts(&products);
}

// Every row after the first changes exactly one condition, so each condition is shown to be needed
// by itself. The country character is the third of the level: C in XRC4000_, 0 in XR04000_.
TEST(ReadLevelFile, SetsTheRefreshRuleBitOnlyForTheSystemAtOneThirtyUnrefreshed) {
    struct Case {
        const char* what;
        uint16_t systemId;
        uint8_t edition, version, revision, refresh;
        const char* level;
        bool bit;
    } cases[] = {
        {"all conditions hold", 0x1000, 0, 0x13, 0, 0, "XRC4000_", true},
        {"country character 0", 0x1000, 0, 0x13, 0, 0, "XR04000_", false},
        {"another product", 0x2000, 0, 0x13, 0, 0, "XRC4000_", false},
        {"other edition", 0x1000, 1, 0x13, 0, 0, "XRC4000_", false},
        {"other version", 0x1000, 0, 0x20, 0, 0, "XRC4000_", false},
        {"other revision", 0x1000, 0, 0x13, 1, 0, "XRC4000_", false},
        {"already refreshed", 0x1000, 0, 0x13, 0, 1, "XRC4000_", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MachineFixture m;
        LevelTableFields level{.systemId = c.systemId,
                               .edition = c.edition,
                               .version = c.version,
                               .revision = c.revision,
                               .currentLevel = c.level,
                               .title = "Quarix",
                               .refresh = c.refresh};
        m.Drive('C').File("C:\\QRX\\INSTALL\\SYSLEVEL.QRX", BuildLevelFile({.level = level}));
        m.Load();
        ProductRecord* list = nullptr;
        ASSERT_EQ(ReadLevelFile("C:\\QRX\\INSTALL\\SYSLEVEL.QRX", &list), 0);
        ASSERT_NE(list, nullptr);
        // The bit is masked out, so other flags would not disturb the comparison.
        EXPECT_EQ((list->flags & PRODUCT_REFRESH_RULE) != 0, c.bit);
        ReleaseProducts(&list);
    }
}

TEST(ReadDirectoryStrings, AShortReadEmptiesTheListAndAnswersOne) {
    MachineFixture m;
    // The length is given because the text contains zeros: 3 bytes for each of the two texts and
    // one zero that ends the list make 7.
    m.Drive('C').File("C:\\LIST.BIN", std::string("\\A\0\\B\0\0", 7));
    m.Load();
    qrx::FileHandle file = qrx::NO_HANDLE;
    uint16_t action = 0;
    ASSERT_EQ(qrx::OpenFile("C:\\LIST.BIN", &file, &action, 0, 0, qrx::OPEN_IF_EXISTS,
                            qrx::ACCESS_READ | qrx::SHARE_DENY_NONE),
              0);
    DirectoryNode* list = nullptr;
    EXPECT_EQ(ReadDirectoryStrings(file, 7, 0, &list), 0);
    EXPECT_EQ(NodePaths(list), (std::vector<std::string>{"\\A", "\\B"}));
    // The file has 7 bytes and 50 are asked for. The nodes of the call before must not survive as
    // a seemingly good answer, so the head becomes null and nothing is left to free here.
    EXPECT_EQ(ReadDirectoryStrings(file, 50, 0, &list), 1);
    EXPECT_EQ(list, nullptr);
    (void)qrx::CloseFile(file);
}

TEST(FormatVersionText, WritesMajorMinorRevisionAndRefresh) {
    // The version byte holds the major number in its upper four bits and the tens of the minor
    // number in its lower four, and the revision gives the last digit. So 0x45 with revision 9 and
    // refresh 7 is "4.59.7". A refresh of 0 is left out.
    struct Case {
        uint8_t version, revision, refresh;
        const char* text;
    } cases[] = {
        {0x13, 0, 0, "1.30"}, {0x13, 0, 1, "1.30.1"}, {0x20, 1, 0, "2.01"}, {0x45, 9, 7, "4.59.7"}};
    for (const Case& c : cases) {
        LevelData level{};
        level.version = c.version;
        level.revision = c.revision;
        level.refresh = c.refresh;
        char text[VERSION_TEXT_SIZE];
        FormatVersionText(&level, text);
        EXPECT_STREQ(text, c.text);
    }
}

TEST(FieldText, AFieldWithoutItsZeroEndsAtTheFieldsEnd) {
    char title[TITLE_WIDTH];
    // All 80 bytes are used, so a function that looked for a zero would run past the field.
    std::memset(title, 'T', sizeof title);
    EXPECT_EQ(FieldLength(title, sizeof title), 80u);
    char copy[200];
    EXPECT_EQ(CopyFieldText(copy, sizeof copy, title, sizeof title), 80u);
    EXPECT_EQ(std::string(copy), std::string(80, 'T'));
    char small[10];
    // The result is the number of characters copied, without the zero: 9 in a buffer of 10.
    EXPECT_EQ(CopyFieldText(small, sizeof small, title, sizeof title), 9u);
    EXPECT_STREQ(small, "TTTTTTTTT");
    char name[13];
    // The 13 characters fill the array exactly. The longer text below must not match merely
    // because its first 13 characters do.
    std::memcpy(name, "ABCDEFGH.IJKL", 13);
    EXPECT_TRUE(FieldEqualsNoCase(name, sizeof name, "abcdefgh.ijkl"));
    EXPECT_FALSE(FieldEqualsNoCase(name, sizeof name, "ABCDEFGH.IJKLM"));
}

TEST(ReadLevelFile, EveryTruncationIsNoLevelFileOrKeepsTheCompleteTexts) {
    LevelFileLayout layout{.level = SampleLevel(), .directories = {"\\ONE", "\\TWO"}};
    std::vector<uint8_t> full = BuildLevelFile(layout);
    MachineFixture m;
    m.Drive('C');
    // The upper bound is included so that the uncut file is tested too. The length serves as the
    // extension and links each file to its expected result.
    for (size_t length = 0; length <= full.size(); ++length) {
        std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<long>(length));
        m.File("C:\\CUT\\SYSLEVEL." + std::to_string(length), cut);
    }
    m.Load();
    // The table ends at 37 + 128 = 165 bytes. Any shorter file, even an empty one, must add no
    // record and still return 0.
    const size_t tableEnd = LEVEL_FILE_HEADER_SIZE + TABLE_SIZE;
    for (size_t length = 0; length <= full.size(); ++length) {
        SCOPED_TRACE(length);
        std::string path = "C:\\CUT\\SYSLEVEL." + std::to_string(length);
        ProductRecord* list = nullptr;
        EXPECT_EQ(ReadLevelFile(path.c_str(), &list), 0);
        if (length < tableEnd) {
            EXPECT_EQ(list, nullptr);
            continue;
        }
        ASSERT_NE(list, nullptr);
        std::vector<std::string> expected;
        // A text counts only with its closing zero, which makes "\ONE" 5 bytes: at length 169 it
        // is still dropped, at 170 it appears, and "\TWO" follows at 175.
        if (length >= tableEnd + 5)
            expected.push_back("\\ONE");
        if (length >= tableEnd + 10)
            expected.push_back("\\TWO");
        EXPECT_EQ(NodePaths(list->defaultDirectories), expected);
        ReleaseProducts(&list);
    }
}
