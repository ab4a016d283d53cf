/*
 * Checks what updating installed products to their package level writes into their level files. A
 * test builds level files on a simulated machine, reads them into product records, pairs these
 * with package products and attaches the directories of the run. UpdateLevelFiles then works
 * through the list, and the result is compared as raw host bytes or by reading the file again. The
 * cases cover the level fields, the directory list, preserved header bytes and failures in the
 * middle of the work.
 */
#include "engine/LevelUpdate.h"
#include "platform/kernel/FileInfo.h"
#include "products/LevelFile.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/MachineFixture.h"
#include "tools/mkpkg/ByteLayouts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The defaults describe an ordinary product; the refresh cases pass another system id and version.
LevelTableFields Fields(const char* current, const char* previous, uint16_t systemId = 0x2000,
                        uint8_t version = 0x20, uint16_t updateWord = 0) {
    return {.systemId = systemId,
            .version = version,
            .updateWord = updateWord,
            .currentLevel = current,
            .previousLevel = previous,
            .title = "Product"};
}

LevelData Level(const char* current, const char* previous, uint16_t systemId = 0x2000,
                uint8_t version = 0x20, uint16_t updateWord = 0) {
    return MakeLevelData(Fields(current, previous, systemId, version, updateWord));
}

std::vector<uint8_t> HostBytes(const MachineFixture& m, const std::string& path) {
    std::ifstream in(m.HostPath(path), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A text with embedded zeros, as written: without the literal's own zero.
template <size_t N> std::string Bytes(const char (&text)[N]) {
    // N counts the zero the compiler appends, so N - 1 keeps the zeros written in the text and
    // drops only that one.
    return std::string(text, N - 1);
}

// The directory list behind the table of a level file: its raw bytes.
std::string DirectoryBytes(const std::vector<uint8_t>& file,
                           uint32_t tableOffset = LEVEL_FILE_HEADER_SIZE) {
    size_t start = tableOffset + TABLE_SIZE;
    // A file that ends with its table has no list at all, not even an end byte, and gives an empty
    // text.
    if (file.size() <= start)
        return "";
    return std::string(file.begin() + static_cast<long>(start), file.end());
}

class LevelUpdate : public ::testing::Test {
  protected:
    void TearDown() override {
        // The records share this one list, so it is freed once here and not per record.
        FreeDirectoryNodes(&serviceDirectories);
        while (products) {
            // The link is saved first, because the record is gone after its release.
            ProductRecord* next = products->next;
            ReleaseProductRecord(products);
            products = next;
        }
        for (PackageProduct* p : packages)
            ReleasePackageProduct(p);
    }
    // Reads the level file the way inspection does and pairs it.
    ProductRecord* Read(const char* path, PackageProduct* package) {
        // Reading appends to the list and does not return the new record. The old tail is
        // therefore looked up first, and the new record is what follows it, or the head if the
        // list was empty.
        ProductRecord* before = products;
        while (before && before->next)
            before = before->next;
        EXPECT_EQ(ReadLevelFile(path, &products), 0);
        ProductRecord* record = before ? before->next : products;
        EXPECT_NE(record, nullptr) << path;
        if (record) {
            record->packageProduct = package;
            record->selected = 1;
            // Copies the pointer as it is now, so a test has to fill serviceDirectories before it
            // calls Read.
            record->serviceDirectories = serviceDirectories;
        }
        return record;
    }
    PackageProduct* Package(const LevelData& level, std::initializer_list<const char*> specs = {}) {
        packages.push_back(NewPackage(level, specs));
        return packages.back();
    }
    LevelData Reread(const char* path) {
        ProductRecord* list = nullptr;
        EXPECT_EQ(ReadLevelFile(path, &list), 0);
        // Stays zeroed when the file gives no record; otherwise the data is copied out before the
        // record is released.
        LevelData level{};
        if (list) {
            level = list->levelData;
            ReleaseProductRecord(list);
        }
        return level;
    }

    MachineFixture m;
    ProductRecord* products = nullptr;
    std::vector<PackageProduct*> packages;
    DirectoryNode* serviceDirectories = nullptr;
};

} // namespace

TEST_F(LevelUpdate, MovesEachProductToThePackageLevel) {
    // Normally the old current level becomes the previous one: AB04000_ moves there when AB05000_
    // arrives. At an equal level the previous one stays, since copying would lose AB03000_. In the
    // refresh cases the previous level becomes XRC5015_ and the refresh mark is 1, whatever the
    // file held before and even if the level does not change.
    struct Case {
        const char* what;
        LevelTableFields installed;
        const char* packageLevel;
        const char* current;
        const char* previous;
        uint8_t refresh;
    } cases[] = {
        {"new level", Fields("AB04000_", "AB03000_"), "AB05000_", "AB05000_", "AB04000_", 0},
        {"same level keeps the previous", Fields("AB05000_", "AB03000_"), "AB05000_", "AB05000_",
         "AB03000_", 0},
        {"refresh rule", Fields("XRC4000A", "XRC3000_", 0x1000, 0x13), "XRC6000_", "XRC6000_",
         "XRC5015_", 1},
        {"refresh rule at the same level", Fields("XRC6000_", "XRC3000_", 0x1000, 0x13), "XRC6000_",
         "XRC6000_", "XRC5015_", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MachineFixture machine;
        machine.Drive('C').File("C:\\P\\SYSLEVEL.ABC", BuildLevelFile({.level = c.installed}));
        machine.Load();
        // The package's update word 0x4321 differs from the installed 0, so finding it in the file
        // shows that it was taken from the package, also at an equal level.
        PackageProduct* package = NewPackage(Level(c.packageLevel, "", 0x1000, 0x13, 0x4321));
        ProductRecord* product = nullptr;
        ASSERT_EQ(ReadLevelFile("C:\\P\\SYSLEVEL.ABC", &product), 0);
        product->packageProduct = package;
        product->selected = 1;
        EXPECT_EQ(UpdateLevelFiles(product), 0);

        LevelData written = Reread("C:\\P\\SYSLEVEL.ABC");
        // The level is compared as exactly eight characters and not read up to a terminating zero.
        EXPECT_EQ(std::string(written.currentLevel, 8), c.current);
        EXPECT_EQ(std::string(written.previousLevel, 8), c.previous);
        EXPECT_EQ(written.refresh, c.refresh);
        // The plus turns the field into a plain value, since EXPECT_EQ takes its arguments by
        // reference.
        EXPECT_EQ(+written.updateWord, 0x4321);
        // The record in memory has to end up byte for byte equal to the table in the file.
        EXPECT_EQ(std::memcmp(&written, &product->levelData, sizeof written), 0);
        uint16_t attributes = 0;
        ASSERT_EQ(qrx::QueryFileAttributes("C:\\P\\SYSLEVEL.ABC", &attributes), 0);
        // The file was created without asking for read-only; the update sets it.
        EXPECT_TRUE(attributes & qrx::ATTR_READONLY);
        ReleaseProductRecord(product);
        ReleasePackageProduct(package);
    }
}

TEST_F(LevelUpdate, WritesTheRunsDirectoriesThatAreNotAnotherProductsOnly) {
    m.Drive('C').Drive('D');
    m.Folder("C:\\APPS\\SUB").Folder("C:\\TOOLS").Folder("C:\\FREE").Folder("D:\\DATA");
    m.File("C:\\PROD\\SYSLEVEL.ONE", BuildLevelFile({.level = Fields("AB04000_", ""),
                                                     .directories = {"\\OLD\\LONGER\\LIST"}}));
    m.File("D:\\OTHER\\SYSLEVEL.TWO", BuildLevelFile({.level = Fields("CD04000_", "")}));
    m.Load();
    // Each file gets the directories that its own product claims or that no product claims.
    // C:\APPS and its SUB go to the first file only and C:\TOOLS to the second only, while C:\FREE
    // and D:\DATA go to both.
    serviceDirectories =
        DirectoryList({"C:\\APPS", "C:\\APPS\\SUB", "C:\\TOOLS", "C:\\FREE", "D:\\DATA"});
    // Both products are read before the update, because each file's list depends on what the other
    // product claims.
    Read("C:\\PROD\\SYSLEVEL.ONE", Package(Level("AB05000_", ""), {"C:\\APPS\\*"}));
    Read("D:\\OTHER\\SYSLEVEL.TWO", Package(Level("CD05000_", ""), {"C:\\TOOLS"}));

    ASSERT_EQ(UpdateLevelFiles(products), 0);
    // A directory on the level file's own drive is written without its drive, so D:\DATA keeps the
    // letter here and loses it in the file on D. A zero ends each entry and one more ends the
    // list.
    EXPECT_EQ(DirectoryBytes(HostBytes(m, "C:\\PROD\\SYSLEVEL.ONE")),
              Bytes("\\APPS\0\\APPS\\SUB\0\\FREE\0D:\\DATA\0\0"));
    EXPECT_EQ(DirectoryBytes(HostBytes(m, "D:\\OTHER\\SYSLEVEL.TWO")),
              Bytes("C:\\TOOLS\0C:\\FREE\0\\DATA\0\0"));
}

TEST_F(LevelUpdate, KeepsTheHeaderAndATableAtAnotherOffset) {
    std::vector<uint8_t> bytes = BuildLevelFile(
        {.tableOffset = 64, .level = Fields("AB04000_", ""), .directories = {"\\X"}});
    // Recognisable bytes go into the header and the gap before the table. Bytes 33 to 36 are
    // spared, so the offset that leads to the table stays valid.
    for (size_t i = 11; i < 33; ++i)
        bytes[i] = static_cast<uint8_t>(0xA0 + i);
    for (size_t i = 37; i < 64; ++i)
        bytes[i] = 0x5A;
    m.Drive('C').Folder("C:\\APPS").File("C:\\P\\SYSLEVEL.ABC", bytes);
    m.Load();
    serviceDirectories = DirectoryList({"C:\\APPS"});
    Read("C:\\P\\SYSLEVEL.ABC", Package(Level("AB05000_", ""), {"C:\\APPS"}));
    ASSERT_EQ(UpdateLevelFiles(products), 0);

    std::vector<uint8_t> after = HostBytes(m, "C:\\P\\SYSLEVEL.ABC");
    // The 7 bytes are the five characters of \APPS, their zero and the zero that ends the list.
    ASSERT_EQ(after.size(), 64 + TABLE_SIZE + 7u);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 64, after.begin()));
    EXPECT_EQ(DirectoryBytes(after, 64), Bytes("\\APPS\0\0"));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&after[64 + TABLE_CURRENT_LEVEL_AT]), 8),
              "AB05000_");
}

TEST_F(LevelUpdate, WithoutServiceDirectoriesTheFileEndsAfterTheTable) {
    m.Drive('C').File("C:\\P\\SYSLEVEL.ABC",
                      BuildLevelFile({.level = Fields("AB04000_", ""), .directories = {"\\A"}}));
    m.Load();
    Read("C:\\P\\SYSLEVEL.ABC", Package(Level("AB05000_", "")));
    ASSERT_EQ(UpdateLevelFiles(products), 0);
    // The old entry \A is gone and no end byte is written in its place.
    EXPECT_EQ(HostBytes(m, "C:\\P\\SYSLEVEL.ABC").size(), LEVEL_FILE_HEADER_SIZE + TABLE_SIZE);
}

TEST_F(LevelUpdate, ADirectoryThatNoLongerExistsIsLeftOutAndTheRestWritten) {
    m.Drive('C').Folder("C:\\A").Folder("C:\\C");
    m.File("C:\\P\\SYSLEVEL.ABC", BuildLevelFile({.level = Fields("AB04000_", "")}));
    m.Load();
    // C:\GONE was never created. It is skipped without an error, and the entry behind it still
    // gets written.
    serviceDirectories = DirectoryList({"C:\\A", "C:\\GONE", "C:\\C"});
    Read("C:\\P\\SYSLEVEL.ABC", Package(Level("AB05000_", "")));
    EXPECT_EQ(UpdateLevelFiles(products), 0);
    EXPECT_EQ(DirectoryBytes(HostBytes(m, "C:\\P\\SYSLEVEL.ABC")), Bytes("\\A\0\\C\0\0"));
}

TEST_F(LevelUpdate, TheFirstFailingProductsErrorIsReportedAndTheOthersStillRewritten) {
    m.Drive('C');
    m.File("C:\\ONE\\SYSLEVEL.ABC", BuildLevelFile({.level = Fields("AB04000_", "")}));
    m.File("C:\\TWO\\SYSLEVEL.ABC", BuildLevelFile({.level = Fields("AB04000_", "")}));
    m.File("C:\\THREE\\SYSLEVEL.ABC", BuildLevelFile({.level = Fields("AB04000_", "")}));
    m.Load();
    // One package serves three records, but it is in the packages vector once and so is released
    // once.
    PackageProduct* package = Package(Level("AB05000_", ""));
    Read("C:\\ONE\\SYSLEVEL.ABC", package);
    Read("C:\\TWO\\SYSLEVEL.ABC", package);
    Read("C:\\THREE\\SYSLEVEL.ABC", package);
    // Removed only after reading, so that the record exists and the failure comes from the
    // rewrite.
    std::filesystem::remove(m.HostPath("C:\\ONE\\SYSLEVEL.ABC"));
    // The third is no level file any more: it is not written over.
    std::vector<uint8_t> replaced(200, 'Q');
    std::ofstream(m.HostPath("C:\\THREE\\SYSLEVEL.ABC"), std::ios::binary)
        .write(reinterpret_cast<const char*>(replaced.data()), 200);

    // The first product fails with 2 and the third with 1. The answer is 2, so a later failure
    // does not replace the first one, and the second product is rewritten between them.
    EXPECT_EQ(UpdateLevelFiles(products), 2);
    EXPECT_EQ(std::string(Reread("C:\\TWO\\SYSLEVEL.ABC").currentLevel, 8), "AB05000_");
    EXPECT_EQ(HostBytes(m, "C:\\THREE\\SYSLEVEL.ABC"), replaced);
    // Calls the rewrite for the third record directly, to see its own result, which the update's
    // answer hides.
    EXPECT_EQ(RewriteLevelFile(products->next->next, products), 1);
}

// A write cut short by a full disk: the rewrite answers 112. A file whose
// table was written is cut behind what was written, so no byte of the old
// list shows through; one whose table was not is left at its length.
TEST_F(LevelUpdate, AShortWriteAnswersDiskFullAndCutsBehindWhatWasWritten) {
    // The limits count from here. The new list takes 6 + 7 + 1 = 14 bytes: two entries with their
    // zeros, then the end byte. A limit of tableEnd + 9 leaves \APPS, its zero and the three
    // characters \TO. The last case stops two bytes before the current level inside the table, so
    // the old level and the whole old list have to remain.
    const size_t tableEnd = LEVEL_FILE_HEADER_SIZE + TABLE_SIZE;
    const std::string newList = Bytes("\\APPS\0\\TOOLS\0\0");
    const std::string oldList = Bytes("\\OLD\\LONGER\\LIST\0\\OF\\DIRECTORIES\0\0");
    struct Case {
        const char* what;
        size_t limit;
        uint16_t result;
        size_t size;             // of the file afterwards
        const char* current;     // its level, read back
        std::string directories; // its directory list bytes
    } cases[] = {
        {"room for all", tableEnd + 100, 0, tableEnd + newList.size(), "AB05000_", newList},
        {"no room for the end byte", tableEnd + newList.size() - 1, 112,
         tableEnd + newList.size() - 1, "AB05000_", newList.substr(0, newList.size() - 1)},
        {"a directory cut short", tableEnd + 9, 112, tableEnd + 9, "AB05000_",
         newList.substr(0, 9)},
        {"no room after the table", tableEnd, 112, tableEnd, "AB05000_", ""},
        {"the table cut short", LEVEL_FILE_HEADER_SIZE + TABLE_CURRENT_LEVEL_AT - 2, 112,
         tableEnd + oldList.size(), "AB04000_", oldList},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MachineFixture machine;
        machine.Drive('C').Folder("C:\\APPS").Folder("C:\\TOOLS");
        machine.File("C:\\P\\SYSLEVEL.ABC",
                     BuildLevelFile({.level = Fields("AB04000_", ""),
                                     .directories = {"\\OLD\\LONGER\\LIST", "\\OF\\DIRECTORIES"}}));
        machine.Load();
        PackageProduct* package = NewPackage(Level("AB05000_", ""));
        ProductRecord* product = nullptr;
        ASSERT_EQ(ReadLevelFile("C:\\P\\SYSLEVEL.ABC", &product), 0);
        product->packageProduct = package;
        product->selected = 1;
        // Attached without an own directory list or a competing product, so both directories are
        // due to be written.
        product->serviceDirectories = DirectoryList({"C:\\APPS", "C:\\TOOLS"});
        uint16_t rc = 0;
        {
            // The limit is confined to this block, so it is lifted before the next case builds its
            // files.
            FileSizeLimit limit(c.limit);
            rc = UpdateLevelFiles(product);
        }
        EXPECT_EQ(rc, c.result);
        std::vector<uint8_t> after = HostBytes(machine, "C:\\P\\SYSLEVEL.ABC");
        EXPECT_EQ(after.size(), c.size);
        // Stops the test before the level is read from a file too short to hold it.
        ASSERT_GE(after.size(), tableEnd);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(
                                  &after[LEVEL_FILE_HEADER_SIZE + TABLE_CURRENT_LEVEL_AT]),
                              8),
                  c.current);
        EXPECT_EQ(DirectoryBytes(after), c.directories);
        uint16_t attributes = 0;
        ASSERT_EQ(qrx::QueryFileAttributes("C:\\P\\SYSLEVEL.ABC", &attributes), 0);
        // Read-only has to be set after a failed write as well as after a complete one.
        EXPECT_TRUE(attributes & qrx::ATTR_READONLY);
        FreeDirectoryNodes(&product->serviceDirectories);
        ReleaseProductRecord(product);
        ReleasePackageProduct(package);
    }
}
