// The level file is rewritten into a new file beside it that takes its
// place in one step: a rewrite killed at any instant leaves the old file
// or the new one whole, and the new one keeps what the old one had.
#include "engine/LevelUpdate.h"
#include "platform/kernel/ExtendedAttributes.h"
#include "platform/kernel/FileInfo.h"
#include "products/LevelFile.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/KilledChild.h"
#include "tests/support/MachineFixture.h"
#include "tools/mkpkg/ByteLayouts.h"
#include "tools/mkpkg/LevelFileWriter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr char kPath[] = "C:\\P\\SYSLEVEL.ABC";
constexpr char kTemp[] = "C:\\P\\KVT$_LVL";
constexpr uint16_t kAttributes = qrx::ATTR_READONLY | qrx::ATTR_HIDDEN;

uint16_t PackedDate(int year, int month, int day) {
    return static_cast<uint16_t>((year - 1980) << 9 | month << 5 | day);
}

// A level file with its table behind a gap of filler bytes, and a
// directory list longer than the one the rewrite writes.
std::vector<uint8_t> OldFile() {
    std::vector<uint8_t> bytes = BuildLevelFile(
        {.tableOffset = 64,
         .level = {.currentLevel = "AB04000_", .previousLevel = "AB03000_", .title = "Product"},
         .directories = {"\\OLD\\LONGER\\LIST", "\\OF\\DIRECTORIES"},
         .fill = 0x5A});
    for (size_t i = 11; i < 33; ++i)
        bytes[i] = static_cast<uint8_t>(0xA0 + i);
    return bytes;
}

class LevelUpdateCrash : public ::testing::Test {
  protected:
    void SetUp() override {
        m.Drive('C').Folder("C:\\APPS").Folder("C:\\TOOLS").File(kPath, old);
        m.Attributes(kPath, kAttributes);
        // One attribute beyond the first guess of a value's size.
        m.ExtendedAttribute(kPath, "KVT.FILENAME", "ABC", qrx::EA_NEEDED);
        m.ExtendedAttribute(kPath, "LONG.NOTE", std::string(3000, 'n'));
        m.Load();
        qrx::FileStatus created{};
        created.creationDate = PackedDate(1995, 6, 7);
        created.creationTime = 0x1234;
        created.attributes = kAttributes;
        ASSERT_EQ(qrx::SetPathInfo(kPath, created), 0);

        package = NewPackage(MakeLevelData({.currentLevel = "AB05000_", .title = "Product"}));
        ASSERT_EQ(ReadLevelFile(kPath, &product), 0);
        ASSERT_NE(product, nullptr);
        product->packageProduct = package;
        product->serviceDirectories = DirectoryList({"C:\\APPS", "C:\\TOOLS"});
    }
    void TearDown() override {
        if (product) {
            FreeDirectoryNodes(&product->serviceDirectories);
            ReleaseProductRecord(product);
        }
        ReleasePackageProduct(package);
    }

    std::vector<uint8_t> Host(const char* path) const {
        std::ifstream in(m.HostPath(path), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    // Puts the old content back in whichever file holds the name now.
    void PutOld() {
        ASSERT_EQ(qrx::SetFileAttributes(kPath, qrx::ATTR_NORMAL), 0);
        std::ofstream(m.HostPath(kPath), std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(old.data()), static_cast<long>(old.size()));
        ASSERT_EQ(qrx::SetFileAttributes(kPath, kAttributes), 0);
    }
    int Rewrite() const { return RewriteLevelFile(product, product); }
    // The bytes an undisturbed update leaves, with the old file put back;
    // the product's table stays at the new level for the rewrites after.
    std::vector<uint8_t> NewBytes() {
        EXPECT_EQ(UpdateLevelFiles(product), 0);
        std::vector<uint8_t> bytes = Host(kPath);
        EXPECT_NE(bytes, old);
        PutOld();
        return bytes;
    }
    std::string Attribute(const char* name, uint8_t* flags = nullptr) const {
        char value[4096];
        uint16_t length = 0;
        uint8_t f = 0;
        EXPECT_EQ(qrx::ReadExtendedAttribute(kPath, name, value, sizeof value, &length, &f), 0);
        if (flags)
            *flags = f;
        return std::string(value, length);
    }

    const std::vector<uint8_t> old = OldFile();
    MachineFixture m;
    PackageProduct* package = nullptr;
    ProductRecord* product = nullptr;
};

} // namespace

// The new file has the old one's bytes before the table, its attributes
// (read-only kept), extended attributes and creation stamp; no temporary
// file is left, not even one a killed run had left read-only.
TEST_F(LevelUpdateCrash, TheNewFileKeepsWhatTheOldOneHad) {
    m.File(kTemp, "left by a killed run");
    ASSERT_EQ(qrx::SetFileAttributes(kTemp, qrx::ATTR_READONLY), 0);
    ASSERT_EQ(UpdateLevelFiles(product), 0);

    std::vector<uint8_t> after = Host(kPath);
    ASSERT_EQ(after.size(), 64 + TABLE_SIZE + std::string("\\APPS\0\\TOOLS\0\0", 14).size());
    EXPECT_TRUE(std::equal(old.begin(), old.begin() + 64, after.begin()));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&after[64 + TABLE_CURRENT_LEVEL_AT]), 8),
              "AB05000_");
    qrx::FileStatus status{};
    ASSERT_EQ(qrx::QueryPathInfo(kPath, &status), 0);
    EXPECT_EQ(status.attributes & ~qrx::ATTR_ARCHIVE, kAttributes);
    EXPECT_EQ(status.creationDate, PackedDate(1995, 6, 7));
    EXPECT_EQ(status.creationTime, 0x1234);
    uint8_t flags = 0;
    EXPECT_EQ(Attribute("KVT.FILENAME", &flags), "ABC");
    EXPECT_EQ(flags, qrx::EA_NEEDED);
    EXPECT_EQ(Attribute("LONG.NOTE"), std::string(3000, 'n'));
    EXPECT_FALSE(qrx::PathExists(kTemp));
}

// Cut off after every possible number of stored bytes, the rewrite leaves
// the old file as it was; only one that stored everything leaves the new.
TEST_F(LevelUpdateCrash, ARewriteCutOffAtAnyByteLeavesTheOldFileWhole) {
    const std::vector<uint8_t> fresh = NewBytes();
    for (size_t stored = 0; stored < fresh.size(); ++stored) {
        int status = RunCutAfter(stored, [this] { return Rewrite(); });
        ASSERT_TRUE(CutOff(status)) << stored << " bytes, status " << status;
        ASSERT_EQ(Host(kPath), old) << "cut off after " << stored << " bytes";
    }
    int status = RunCutAfter(fresh.size(), [this] { return Rewrite(); });
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(Host(kPath), fresh);
    EXPECT_FALSE(qrx::PathExists(kTemp));
}

// Killed at random instants of the whole rewrite (the attribute copies,
// the flushes and the move included), it leaves one of the two whole, and
// the new one always with the old one's extended attributes and
// attributes.
TEST_F(LevelUpdateCrash, ARewriteKilledAtAnyInstantLeavesTheOldOrTheNewFile) {
    const std::vector<uint8_t> fresh = NewBytes();
    auto start = std::chrono::steady_clock::now();
    killed_child::Wait(killed_child::Start([] {}, [this] { return Rewrite(); }));
    auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);
    std::mt19937 random(4321);
    std::uniform_int_distribution<int64_t> instant(0, whole.count());
    int olds = 0, news = 0;
    for (int attempt = 0; attempt < 40; ++attempt) {
        PutOld();
        std::chrono::microseconds delay(instant(random));
        RunKilledAfter(delay, [this] { return Rewrite(); });
        std::vector<uint8_t> left = Host(kPath);
        ASSERT_TRUE(left == old || left == fresh)
            << "killed after " << delay.count() << " us of " << whole.count();
        EXPECT_EQ(Attribute("KVT.FILENAME"), "ABC");
        EXPECT_EQ(Attribute("LONG.NOTE").size(), 3000u);
        if (left == fresh) {
            uint16_t attributes = 0;
            ASSERT_EQ(qrx::QueryFileAttributes(kPath, &attributes), 0);
            EXPECT_EQ(attributes & ~qrx::ATTR_ARCHIVE, kAttributes);
        }
        (left == old ? olds : news) += 1;
    }
    RecordProperty("old", olds);
    RecordProperty("new", news);
}
