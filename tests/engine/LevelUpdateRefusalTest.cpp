// A level file whose header no longer checks when it is to be rewritten is
// refused: not written, and its attributes left as they were.
#include "engine/LevelUpdate.h"
#include "platform/kernel/FileInfo.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/MachineFixture.h"
#include "tools/mkpkg/LevelFileWriter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

namespace {

// A level file whose header checks, its table at `offset`.
std::vector<uint8_t> TableAt(uint32_t offset) {
    // Only the offset and the current level are given, so the refusal cases differ from a usable
    // file in where the table lies.
    return BuildLevelFile({.tableOffset = offset, .level = {.currentLevel = "AB04000_"}});
}

} // namespace

TEST(LevelUpdateRefusal, ARefusedFileIsLeftAsItWas) {
    // These 200 equal bytes carry no level file header at all, the second ground for refusal.
    std::vector<uint8_t> notALevelFile(200, 'Q');
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        uint16_t attributes;
    } cases[] = {
        {"table inside the header", TableAt(20), qrx::ATTR_NORMAL},
        {"table inside the header, hidden system", TableAt(20),
         qrx::ATTR_HIDDEN | qrx::ATTR_SYSTEM},
        {"table over the offset field", TableAt(30), qrx::ATTR_READONLY},
        {"no level file any more", notALevelFile, qrx::ATTR_HIDDEN},
        {"no level file any more, normal", notALevelFile, qrx::ATTR_NORMAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MachineFixture m;
        m.Drive('C').Folder("C:\\APPS").File("C:\\P\\SYSLEVEL.ABC", c.bytes);
        m.Attributes("C:\\P\\SYSLEVEL.ABC", c.attributes);
        m.Load();
        // The package is at a newer level than the record, so a rewrite that went ahead would
        // change the bytes.
        PackageProduct* package = NewPackage(MakeLevelData({.currentLevel = "AB05000_"}));
        ProductRecord* product = NewInstalled("C:\\P\\SYSLEVEL.ABC", package, {},
                                              MakeLevelData({.currentLevel = "AB04000_"}));
        product->serviceDirectories = DirectoryList({"C:\\APPS"});

        // The record serves both as the product to rewrite and as the head of the product list.
        // The answer 1 means refused.
        EXPECT_EQ(RewriteLevelFile(product, product), 1);
        std::ifstream in(m.HostPath("C:\\P\\SYSLEVEL.ABC"), std::ios::binary);
        EXPECT_EQ(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}), c.bytes);
        // A start value that matches no case, so the comparison depends on the query.
        uint16_t attributes = 0xFFFF;
        ASSERT_EQ(qrx::QueryFileAttributes("C:\\P\\SYSLEVEL.ABC", &attributes), 0);
        // The archive bit is left out of the comparison; the other attributes have to be the ones
        // set before the call.
        EXPECT_EQ(attributes & ~qrx::ATTR_ARCHIVE, c.attributes);
        // Releasing the record is not relied on to free this list, so it is freed first while the
        // pointer can still be reached.
        FreeDirectoryNodes(&product->serviceDirectories);
        ReleaseProductRecord(product);
        ReleasePackageProduct(package);
    }
}
