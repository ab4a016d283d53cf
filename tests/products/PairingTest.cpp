#include "products/Pairing.h"
#include "tests/products/ProductTestSupport.h"

#include <gtest/gtest.h>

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

TEST(ProductsMatch, EveryPairingRule) {
    struct Case {
        const char* what;
        LevelTableFields package;
        LevelTableFields installed;
        bool match;
    } cases[] = {
        {"same level", Base(), Base(), true},
        {"installed lower", Base(),
         [] {
             auto f = Base();
             f.currentLevel = "AB04999_";
             return f;
         }(),
         true},
        {"installed higher", Base(),
         [] {
             auto f = Base();
             f.currentLevel = "AB05001_";
             return f;
         }(),
         false},
        {"prefix differs only in case", Base(),
         [] {
             auto f = Base();
             f.currentLevel = "ab04000_";
             return f;
         }(),
         true},
        {"prefix differs only in case, same digits", Base(),
         [] {
             auto f = Base();
             f.currentLevel = "ab05000_";
             return f;
         }(),
         true},
        {"prefix in case, installed higher", Base(),
         [] {
             auto f = Base();
             f.currentLevel = "ab05001_";
             return f;
         }(),
         false},
        {"prefix differs", Base(),
         [] {
             auto f = Base();
             f.currentLevel = "AC04000_";
             return f;
         }(),
         false},
        {"package U over installed 0",
         [] {
             auto f = Base();
             f.currentLevel = "ABU5000_";
             return f;
         }(),
         [] {
             auto f = Base();
             f.currentLevel = "AB05000_";
             return f;
         }(),
         true},
        {"package U over installed 0 at a higher level",
         [] {
             auto f = Base();
             f.currentLevel = "ABU5000_";
             return f;
         }(),
         [] {
             auto f = Base();
             f.currentLevel = "AB06000_";
             return f;
         }(),
         false},
        {"package C over installed F at a higher level",
         [] {
             auto f = Base();
             f.currentLevel = "ABC5000_";
             return f;
         }(),
         [] {
             auto f = Base();
             f.currentLevel = "ABF6000_";
             return f;
         }(),
         false},
        {"package 0 over installed U",
         [] {
             auto f = Base();
             f.currentLevel = "AB05000_";
             return f;
         }(),
         [] {
             auto f = Base();
             f.currentLevel = "ABU4000_";
             return f;
         }(),
         false},
        {"package C over installed F",
         [] {
             auto f = Base();
             f.currentLevel = "ABC5000_";
             return f;
         }(),
         [] {
             auto f = Base();
             f.currentLevel = "ABF5000_";
             return f;
         }(),
         true},
        {"package F over installed C",
         [] {
             auto f = Base();
             f.currentLevel = "ABF5000_";
             return f;
         }(),
         [] {
             auto f = Base();
             f.currentLevel = "ABC4000_";
             return f;
         }(),
         false},
        {"country in lower case",
         [] {
             auto f = Base();
             f.currentLevel = "ABu5000_";
             return f;
         }(),
         [] {
             auto f = Base();
             f.currentLevel = "AB05000_";
             return f;
         }(),
         true},
        {"other country",
         [] {
             auto f = Base();
             f.currentLevel = "ABG5000_";
             return f;
         }(),
         [] {
             auto f = Base();
             f.currentLevel = "ABH4000_";
             return f;
         }(),
         false},
        {"system identifier", Base(),
         [] {
             auto f = Base();
             f.systemId = 0x1000;
             return f;
         }(),
         false},
        {"edition", Base(),
         [] {
             auto f = Base();
             f.edition = 0;
             return f;
         }(),
         false},
        {"version", Base(),
         [] {
             auto f = Base();
             f.version = 0x20;
             return f;
         }(),
         false},
        {"revision", Base(),
         [] {
             auto f = Base();
             f.revision = 3;
             return f;
         }(),
         false},
        {"component id differs in case", Base(),
         [] {
             auto f = Base();
             f.componentId = "comp00001";
             return f;
         }(),
         false},
        {"component id in its ninth byte", Base(),
         [] {
             auto f = Base();
             f.componentId = "COMP00002";
             return f;
         }(),
         false},
        {"title is no part of identity", Base(),
         [] {
             auto f = Base();
             f.title = "Renamed";
             return f;
         }(),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PackageProduct* package =
            NewPackageProductRecord("Z:\\FIX\\P\\KVT$PROD.001", MakeLevelData(c.package));
        ProductRecord* installed =
            NewInstalledProduct("C:\\SYSLEVEL.X", MakeLevelData(c.installed));
        EXPECT_EQ(ProductsMatch(package, installed), c.match);
        ReleaseProducts(&installed);
        ReleasePackageProducts(&package);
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
