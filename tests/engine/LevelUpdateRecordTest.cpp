// The level file's rewrite makes a new file that takes the old one's place:
// the attribute record a file server keeps on the old file (its creation
// time, the bits only it knows) moves to the new one, and a file server's
// clients see the same file afterwards.
#include "engine/LevelUpdate.h"
#include "platform/kernel/FileInfo.h"
#include "products/LevelFile.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/MachineFixture.h"
#include "tests/support/SambaRecords.h"
#include "tests/support/SambaServer.h"
#include "tools/mkpkg/ByteLayouts.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace {

constexpr char kPath[] = "C:\\P\\SYSLEVEL.ABC";

std::string Record(const MachineFixture& m) {
    char value[256];
    ssize_t got = getxattr(m.HostPath(kPath).c_str(), "user.DOSATTRIB", value, sizeof value);
    return got < 0 ? "<none>" : std::string(value, static_cast<size_t>(got));
}

ino_t Inode(const MachineFixture& m) {
    struct stat st {};
    stat(m.HostPath(kPath).c_str(), &st);
    return st.st_ino;
}

// Reads the level file as inspection does, pairs it with a package at the
// next level and rewrites it.
uint16_t Rewrite() {
    ProductRecord* product = nullptr;
    if (ReadLevelFile(kPath, &product) != 0 || !product)
        return 0xFFFF;
    PackageProduct* package = NewPackage(
        MakeLevelData({.currentLevel = "AB05000_", .previousLevel = "", .title = "Product"}));
    product->packageProduct = package;
    product->selected = 1;
    uint16_t rc = UpdateLevelFiles(product);
    ReleaseProductRecord(product);
    ReleasePackageProduct(package);
    return rc;
}

std::string LevelFile() {
    std::vector<uint8_t> bytes = BuildLevelFile(
        {.level = {.currentLevel = "AB04000_", .previousLevel = "", .title = "Product"}});
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

// A version 5 record with bits the target does not know (0x2000) and a
// creation time finer than the target's two seconds: the new file has it
// byte for byte, read-only added.
TEST(LevelUpdateRecord, TheFileServersRecordMovesToTheNewFile) {
    struct Case {
        const char* what;
        uint32_t before;
        uint32_t after;
    } cases[] = {
        {"read-only already", 0x2021, 0x2021},
        {"writable: the rewrite makes it read-only", 0x2022, 0x2023},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MachineFixture m;
        m.Drive('C').File(kPath, LevelFile());
        m.Load();
        samba::Fields f;
        f.attributes = c.before;
        f.created = 0x01BE1F7B7A2B3C4Dull; // 1999, with a fraction of a second
        std::string before = samba::Record("", 5, 2, 8, f);
        ASSERT_EQ(
            setxattr(m.HostPath(kPath).c_str(), "user.DOSATTRIB", before.data(), before.size(), 0),
            0);
        qrx::FileStatus old{};
        ASSERT_EQ(qrx::QueryPathInfo(kPath, &old), 0);
        ino_t oldInode = Inode(m);

        ASSERT_EQ(Rewrite(), 0);
        EXPECT_NE(Inode(m), oldInode); // a new file took its place
        f.attributes = c.after;
        EXPECT_EQ(Record(m), samba::Record("", 5, 2, 8, f));
        qrx::FileStatus now{};
        ASSERT_EQ(qrx::QueryPathInfo(kPath, &now), 0);
        EXPECT_EQ(now.creationDate, old.creationDate);
        EXPECT_EQ(now.creationTime, old.creationTime);
        EXPECT_EQ(now.attributes, static_cast<uint16_t>(c.after & 0x27));
    }
}

// Against a real Samba: a level file that a client made read-only and
// hidden and gave a creation time shows the same to the client after the
// rewrite.
TEST(LevelUpdateRecord, ASambaClientSeesTheSameFileAfterTheRewrite) {
    if (std::string why = SambaServer::Missing(); !why.empty())
        GTEST_SKIP() << "Samba cannot run here: " << why;
    MachineFixture m;
    m.Drive('C').File(kPath, LevelFile());
    m.Load();
    SambaServer server(m.HostPath("C:\\"));
    ASSERT_EQ(server.Problem(), "");
    if (std::string why = server.UnknownRecordLayout(m.HostPath("C:\\")); !why.empty())
        GTEST_SKIP() << why;
    auto allinfo = [&] {
        std::string out = server.Client("cd P; allinfo SYSLEVEL.ABC");
        // The lines that describe the file, not the times that move.
        std::string kept;
        for (const char* key : {"create_time:", "attributes:"}) {
            size_t at = out.find(key);
            kept += at == std::string::npos ? std::string("<no ") + key + ">"
                                            : out.substr(at, out.find('\n', at) - at);
            kept += "\n";
        }
        return kept;
    };
    server.Client("cd P; utimes SYSLEVEL.ABC 2001:02:03-04:05:06 -1 -1 -1; "
                  "setmode SYSLEVEL.ABC +rh");
    std::string before = allinfo();
    ASSERT_NE(before.find("RH"), std::string::npos) << before;
    std::string record = Record(m);

    ASSERT_EQ(Rewrite(), 0);
    EXPECT_EQ(allinfo(), before);
    EXPECT_EQ(Record(m), record);
    LevelData level{};
    ProductRecord* product = nullptr;
    ASSERT_EQ(ReadLevelFile(kPath, &product), 0);
    level = product->levelData;
    ReleaseProductRecord(product);
    EXPECT_EQ(std::string(level.currentLevel, 8), "AB05000_");
}
