// A package of many files, serviced whole: two products of 10,000 small
// files each, installed in ten directories of 1,000 files, from a directory
// tree, with both replace flags so that no question stops the run. The old system's pool held 20
// segments, which a package of about 14,000 files spends; this one needs several times that. The
// manifest, written as an author writes it, is over 1 MiB.

#include "tests/run/AuthoredPackage.h"
#include "tests/run/RunChecks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <utime.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* OLD_LEVEL = "XR07000_";
constexpr const char* NEW_LEVEL = "XR07100_";
constexpr int FILES_PER_PRODUCT = 10000;
constexpr int DIRECTORIES_PER_PRODUCT = 10;

struct BigProduct {
    const char* folder;
    ProductIdentity identity;
    const char* directory;
    const char* levelFile;
};

const BigProduct PRODUCTS[] = {
    {"FONTS",
     {"Quarix Font Collection", 0x2000, 0x31, "560300021"},
     "C:\\FONTS",
     "C:\\FONTS\\SYSLEVEL.FNT"},
    {"CLIPART",
     {"Quarix Clip Art", 0x2000, 0x32, "560300022"},
     "C:\\CLIPART",
     "C:\\CLIPART\\SYSLEVEL.CLP"},
};

// AF000000.DAT, BF000001.DAT and so on: first characters spread over the
// letters and digits, as a real product's are, and the product's letter
// second, so that no two products share a name.
std::string FileName(const BigProduct& p, int i) {
    static const char first[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    char name[16];
    std::snprintf(name, sizeof name, "%c%c%06d.DAT", first[i % 36], p.folder[0], i);
    return name;
}

// C:\FONTS\D0 to C:\FONTS\D9; file i is installed in directory i % 10.
std::string Directory(const BigProduct& p, int d) {
    return std::string(p.directory) + "\\D" + std::to_string(d);
}

std::vector<std::string> Directories(const BigProduct& p) {
    std::vector<std::string> list;
    for (int d = 0; d < DIRECTORIES_PER_PRODUCT; ++d)
        list.push_back(Directory(p, d));
    return list;
}

std::string InstalledPath(const ToolMachine& machine, const BigProduct& p, int i) {
    return machine.Host(Directory(p, i % DIRECTORIES_PER_PRODUCT)) + "/" + FileName(p, i);
}

std::string NewContent(const BigProduct& p, int i) {
    return std::string("new ") + p.folder + " " + std::to_string(i);
}

// The installed files, old and dated 2019, written straight on the host:
// the fixture's own writer would take longer than the run.
void InstallOldFiles(ToolMachine& machine, const BigProduct& p) {
    for (int d = 0; d < DIRECTORIES_PER_PRODUCT; ++d)
        fs::create_directories(machine.Host(Directory(p, d)));
    struct tm when {};
    when.tm_year = 119;
    when.tm_mon = 2;
    when.tm_mday = 1;
    when.tm_hour = 12;
    when.tm_isdst = -1;
    utimbuf times{mktime(&when), mktime(&when)};
    for (int i = 0; i < FILES_PER_PRODUCT; ++i) {
        const std::string path = InstalledPath(machine, p, i);
        WriteHostFile(path, "old");
        utime(path.c_str(), &times);
    }
}

TEST(RunManyFiles, TwentyThousandFilesInTwoProductsAreAllReplacedAndBothLevelsRaised) {
    ToolMachine machine;
    machine.fixture.Drive('D');
    // About 80 s on a busy two-core machine; the service is one wait.
    machine.runLimitSeconds = 240;
    machine.scriptWaitMilliseconds = 220000;
    AuthoredPackageSpec package{NEW_LEVEL, {}};
    for (const BigProduct& p : PRODUCTS) {
        InstallLevelFile(machine, p.levelFile, p.identity, OLD_LEVEL, Directories(p));
        InstallOldFiles(machine, p);
        PackageProduct product{p.folder, p.identity, NEW_LEVEL, OLD_LEVEL, Directories(p)};
        for (int i = 0; i < FILES_PER_PRODUCT; ++i)
            product.files.push_back({FileName(p, i), NewContent(p, i)});
        package.products.push_back(std::move(product));
    }
    ASSERT_GT(ManifestText(package).size(), 1u << 20) << "the manifest the builder once refused";
    machine.fixture.File("C:\\SERVICE.RSP", ":SERVICE D:\\PKG\r\n"
                                            ":FLAGS REPLACE_NEWER REPLACE_PROTECTED\r\n");
    PutTree(machine, BuildAuthoredPackage(machine, package)[0], "D:\\PKG");

    ToolRun run = RunTool(machine, Steps({StartService(PRODUCTS[0].identity.title), ServiceDone()}),
                          {"C:\\SERVICE.RSP"});
    ASSERT_FALSE(run.timedOut) << run.transcript.substr(0, 4000);
    EXPECT_EQ(run.status, 0) << run.errors << run.transcript.substr(0, 4000);
    EXPECT_FALSE(Contains(run.transcript, "window #217 ")) << run.transcript.substr(0, 4000);

    const std::string log = ReadHostFile(machine.Host("C:\\QRX\\INSTALL\\TENDRAK.LOG"));
    for (const BigProduct& p : PRODUCTS) {
        int replaced = 0;
        for (int i = 0; i < FILES_PER_PRODUCT; ++i)
            replaced += ReadHostFile(InstalledPath(machine, p, i)) == NewContent(p, i);
        EXPECT_EQ(replaced, FILES_PER_PRODUCT) << p.folder;
        Levels levels = LevelsOf(machine, p.levelFile);
        EXPECT_EQ(levels.current, NEW_LEVEL) << p.levelFile;
        EXPECT_EQ(levels.previous, OLD_LEVEL) << p.levelFile;
        EXPECT_EQ(CountOf(log, std::string("Updating ") + p.directory + "\\"),
                  static_cast<size_t>(FILES_PER_PRODUCT))
            << p.folder;
    }
    EXPECT_TRUE(Contains(log, "Restavo service completed successfully.")) << LastRunOfLog(log);
}

} // namespace
