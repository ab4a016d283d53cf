#include "products/Pairing.h"
#include "tests/products/ProductTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

LevelTableFields Base() {
    return {.systemId = 0x2000,
            .edition = 1,
            .version = 0x21,
            .revision = 2,
            .currentLevel = "AB05000_",
            .title = "Product",
            .componentId = "COMP00001"};
}

} // namespace

// Rules 3 to 5: the prefix equal without case, the package's level not
// lower (a related country pair decides for the package, equal countries go
// on to the digits) and the countries equal or related.
TEST(ProductsMatch, LevelRules) {
    struct Case {
        const char* package;
        const char* installed;
        bool match;
    } cases[] = {
        {"AB05000_", "AB05000_", true},  // the package re-applies its level
        {"AB05000_", "AB04999_", true},  // installed lower
        {"AB05000_", "AB05001_", false}, // installed higher
        {"AB05000A", "AB05000_", false}, // lower in the last position, as bytes
        {"AB05000_", "ab04000_", true},  // prefix differs only in case
        {"AB05000_", "ab05000_", true},
        {"ab05000_", "AB05000_", true},
        {"AB05000_", "ab05001_", false}, // prefix in case, installed higher
        {"AB05000_", "AC04000_", false}, // prefix differs
        {"ABU5000_", "AB05000_", true},  // "U" over "0"
        {"ABU5000_", "AB04000_", true},
        {"ABU5000_", "AB06000_", true}, // a related pair decides, whatever the digits
        {"ABU0000_", "AB09999Z", true},
        {"ABu5000_", "AB06000_", true}, // the country folded too
        {"ABC5000_", "ABF5000_", true}, // "C" over "F"
        {"ABC5000_", "ABF6000_", true},
        {"ABC5000_", "ABf6000_", true},
        {"AB05000_", "ABU4000_", false}, // "0" over "U"
        {"ABF5000_", "ABC4000_", false}, // "F" over "C"
        {"ABU5000_", "ABU5001_", false}, // equal countries: the digits decide
        {"ABU5000_", "ABu4000_", true},
        {"ABu5000_", "ABU5001_", false},
        {"ABC5000_", "ABC5001_", false},
        {"ABG5000_", "ABH4000_", false}, // unrelated countries
        {"ABH5000_", "ABG4000_", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.package) + " over " + c.installed);
        auto package = Base();
        package.currentLevel = c.package;
        auto installed = Base();
        installed.currentLevel = c.installed;
        PackageProduct* p =
            NewPackageProductRecord("Z:\\FIX\\P\\KVT$PROD.001", MakeLevelData(package));
        ProductRecord* i = NewInstalledProduct("C:\\SYSLEVEL.X", MakeLevelData(installed));
        EXPECT_EQ(ProductsMatch(p, i), c.match);
        ReleaseProducts(&i);
        ReleasePackageProducts(&p);
    }
}

// Rules 1 and 2: the same identity, the component identifier over its 9
// bytes and with its case; the title is no part of it.
TEST(ProductsMatch, IdentityRules) {
    struct Case {
        const char* what;
        void (*change)(LevelTableFields&);
        bool match;
    } cases[] = {
        {"same identity", [](LevelTableFields&) {}, true},
        {"system identifier", [](LevelTableFields& f) { f.systemId = 0x1000; }, false},
        {"edition", [](LevelTableFields& f) { f.edition = 0; }, false},
        {"version", [](LevelTableFields& f) { f.version = 0x20; }, false},
        {"revision", [](LevelTableFields& f) { f.revision = 3; }, false},
        {"component id differs in case", [](LevelTableFields& f) { f.componentId = "comp00001"; },
         false},
        {"component id in its ninth byte", [](LevelTableFields& f) { f.componentId = "COMP00002"; },
         false},
        {"title", [](LevelTableFields& f) { f.title = "Renamed"; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto installed = Base();
        c.change(installed);
        PackageProduct* p =
            NewPackageProductRecord("Z:\\FIX\\P\\KVT$PROD.001", MakeLevelData(Base()));
        ProductRecord* i = NewInstalledProduct("C:\\SYSLEVEL.X", MakeLevelData(installed));
        EXPECT_EQ(ProductsMatch(p, i), c.match);
        ReleaseProducts(&i);
        ReleasePackageProducts(&p);
    }
}

TEST(PairProducts, EachInstalledProductGetsTheFirstMatchingPackageProduct) {
    auto other = Base();
    other.componentId = "OTHER0001";
    auto higher = Base();
    higher.currentLevel = "AB09000_";

    PackageProduct* package =
        NewPackageProductRecord("Z:\\FIX\\P1\\KVT$PROD.001", MakeLevelData(other));
    package->next = NewPackageProductRecord("Z:\\FIX\\P2\\KVT$PROD.001", MakeLevelData(Base()));
    package->next->next =
        NewPackageProductRecord("Z:\\FIX\\P3\\KVT$PROD.001", MakeLevelData(Base()));

    ProductRecord* installed = NewInstalledProduct("C:\\A\\SYSLEVEL.X", MakeLevelData(Base()));
    installed->next = NewInstalledProduct("D:\\B\\SYSLEVEL.X", MakeLevelData(Base()));
    installed->next->next = NewInstalledProduct("C:\\C\\SYSLEVEL.X", MakeLevelData(higher));
    installed->next->next->packageProduct = package; // stale: cleared by the pairing

    PairProducts(package, installed);
    EXPECT_EQ(installed->packageProduct, package->next);
    EXPECT_EQ(installed->next->packageProduct, package->next); // two copies, one package product
    EXPECT_EQ(installed->next->next->packageProduct, nullptr);

    ReleaseProducts(&installed);
    ReleasePackageProducts(&package);
}
