/*
 * Checks which directories count as a product's own, judged by the directory specifications of the
 * package product it is paired with. The fixture lays out folders on drives C and D, and its two
 * helpers create package products and product records and note them in vectors. The tests ask
 * about one product or about a linked list of them. TearDown releases what the vectors hold, so a
 * test creates its objects through the helpers and leaves the freeing to the fixture.
 */
#include "engine/DirectoryMembership.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/MachineFixture.h"

#include <gtest/gtest.h>

namespace {

class DirectoryMembership : public ::testing::Test {
  protected:
    void SetUp() override {
        m.Drive('C').Drive('D');
        // C:\APPSX exists to be mistaken for C:\APPS, and D:\ANY has no twin on C. C:\MISSING is
        // left out on purpose, because the last two specification cases expect a folder that does
        // not exist to belong to nobody.
        m.Folder("C:\\APPS\\SUB\\DEEP").Folder("C:\\APPSX").Folder("C:\\TOOLS").Folder("D:\\APPS");
        m.Folder("D:\\ANY").Folder("C:\\OWN").Folder("C:\\LEVEL\\REL");
        m.Load();
    }
    void TearDown() override {
        for (ProductRecord* p : installed) {
            if (p)
                ReleaseProductRecord(p);
        }
        for (PackageProduct* p : packages)
            ReleasePackageProduct(p);
    }
    PackageProduct* Package(std::initializer_list<const char*> specs) {
        packages.push_back(NewPackage(LevelData{}, specs));
        return packages.back();
    }
    // The default path places the level file in C:\LEVEL. That makes \TOOLS resolve to C:\TOOLS
    // and .\REL to C:\LEVEL\REL in the specification cases.
    ProductRecord* Installed(PackageProduct* package, std::initializer_list<const char*> own = {},
                             const char* path = "C:\\LEVEL\\SYSLEVEL.ABC") {
        installed.push_back(NewInstalled(path, package, own));
        return installed.back();
    }

    MachineFixture m;
    std::vector<PackageProduct*> packages;
    std::vector<ProductRecord*> installed;
};

} // namespace

TEST_F(DirectoryMembership, EachKindOfSpecification) {
    struct Case {
        const char* spec;
        const char* directory;
        bool belongs;
    } cases[] = {
        {"C:\\APPS", "C:\\APPS", true},
        {"C:\\APPS", "c:\\apps", true},
        {"C:\\APPS", "C:\\APPS\\SUB", false},
        {"C:\\", "C:\\", true},
        {"C:\\APPS\\*", "C:\\APPS", true},
        {"C:\\APPS\\*", "C:\\APPS\\SUB\\DEEP", true},
        {"C:\\APPS\\*", "C:\\APPSX", false}, // a sibling that merely begins the same
        {"C:\\APPS\\*", "D:\\APPS", false},
        {"C:\\*", "C:\\TOOLS", true},
        {"C:\\*", "c:\\APPS\\SUB", true},
        {"C:\\*", "D:\\APPS", false},
        {"\\TOOLS", "C:\\TOOLS", true}, // on the level file's drive
        {".\\REL", "C:\\LEVEL\\REL", true},
        {"+:\\APPS", "D:\\APPS", true}, // any drive: the directory's own
        {"+:\\APPS", "C:\\APPS", true},
        {"+:\\ANY", "C:\\ANY", false}, // not on the directory's drive
        {"+:\\APPS\\*", "C:\\APPS\\SUB", true},
        {"C:\\MISSING", "C:\\MISSING", false},
        {"C:\\MISSING\\*", "C:\\MISSING\\X", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.spec) + " / " + c.directory);
        ProductRecord* product = Installed(Package({c.spec}));
        // With the flag at 0 and an empty own list, the answer rests on the single specification
        // alone.
        EXPECT_EQ(DirectoryBelongsToProduct(c.directory, product, 0), c.belongs);
    }
}

TEST_F(DirectoryMembership, OwnDirectoriesCountOnlyWithTheFlag) {
    ProductRecord* product = Installed(Package({"C:\\TOOLS"}), {"C:\\OWN"});
    EXPECT_TRUE(DirectoryBelongsToProduct("C:\\OWN", product, 1));
    EXPECT_FALSE(DirectoryBelongsToProduct("C:\\OWN", product, 0));
    EXPECT_TRUE(DirectoryBelongsToProduct("C:\\TOOLS", product, 1));
    EXPECT_TRUE(DirectoryBelongsToProduct("C:\\TOOLS", product, 0));
}

TEST_F(DirectoryMembership, AProductWithoutPackageProductOwnsNothing) {
    // The record lists C:\OWN and the flag asks for own directories, yet without a paired package
    // the answer is still no.
    ProductRecord* product = Installed(nullptr, {"C:\\OWN"});
    EXPECT_FALSE(DirectoryBelongsToProduct("C:\\OWN", product, 1));
}

TEST_F(DirectoryMembership, ClaimedOnlyBySelectedPairedProducts) {
    ProductRecord* first = Installed(Package({"C:\\APPS"}));
    ProductRecord* second = Installed(Package({"C:\\TOOLS"}));
    ProductRecord* unpaired = Installed(nullptr, {"C:\\OWN"});
    // The list is linked by hand, and the search starts at its head: C:\TOOLS is found through the
    // second record.
    first->next = second;
    second->next = unpaired;
    EXPECT_TRUE(DirectoryClaimedByAnyProduct("C:\\APPS", first, 0));
    EXPECT_TRUE(DirectoryClaimedByAnyProduct("C:\\TOOLS", first, 0));
    EXPECT_FALSE(DirectoryClaimedByAnyProduct("C:\\OWN", first, 1));
    // The specification of the second product stays in place; clearing its selection alone
    // withdraws the claim to C:\TOOLS.
    second->selected = 0;
    EXPECT_FALSE(DirectoryClaimedByAnyProduct("C:\\TOOLS", first, 0));
    // Records are released one by one in TearDown.
    first->next = nullptr;
    second->next = nullptr;
}
