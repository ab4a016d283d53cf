// A package built from a manifest reads back through the tool's own
// readers field for field: the label of every diskette, the product files,
// each entry and the media file it names on the diskette it names.

#include "base/ServiceState.h"
#include "drives/DirectoryNode.h"
#include "engine/UnpackTool.h"
#include "platform/kernel/Drives.h"
#include "products/LabelFile.h"
#include "products/MachineData.h"
#include "products/PackageFile.h"
#include "products/PackageFiles.h"
#include "products/PackageProduct.h"
#include "products/ProductFile.h"
#include "products/Release.h"
#include "tests/mkpkg/MkpkgTestSupport.h"
#include "tests/support/MachineFixture.h"
#include "tests/support/PoolReleaseAtEnd.h"
#include "tools/mkpkg/Manifest.h"
#include "tools/mkpkg/PackageBuilder.h"
#include "tools/unpack/PackedReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

namespace fs = std::filesystem;

namespace {

// What the manifest below says of each file, as the entry must carry it.
struct ExpectedEntry {
    const char* product; // folder
    const char* name;
    // Base name of the file as it lies on the diskette under FIX and the product folder. It may
    // differ from the installed name: BETA.DLL travels as BETA.DL_.
    const char* media;
    const char* alternate;
    uint8_t flagsA;
    uint8_t flagsB; // without TO_UPDATE, which the reader adds
    uint8_t machine[3];
    const char* stamp;
    // Whether the media file must open with a packed header. This is the result to expect, not the
    // manifest's word: CONF.DAT says pack = false and is still packed here.
    bool packed;
    uint16_t date; // 0: from the source file, not checked here
    uint16_t time;
    // Length of the unpacked content. A plain media file has this many bytes itself; for a packed
    // one the number must stand in the header.
    size_t size;
};

// 2024-05-01 10:30:00 and 1999-12-31 23:59:58 in the packed forms.
constexpr uint16_t DATE_2024 = ((2024 - 1980) << 9) | (5 << 5) | 1;
constexpr uint16_t TIME_1030 = (10 << 11) | (30 << 5);
constexpr uint16_t DATE_1999 = ((1999 - 1980) << 9) | (12 << 5) | 31;
// The packed time counts seconds in steps of two, so the 59 in the manifest is stored as 29 and
// means 58. The whole word is 47104 + 1888 + 29 = 49021.
constexpr uint16_t TIME_2359 = (23 << 11) | (59 << 5) | 29;

// In file order: the writer puts the entries in the order of their first
// characters (upper-cased) and keeps the manifest's order within one; the
// manifest has them out of that order and in mixed case.
// clang-format off
const ExpectedEntry expected[] = {
    // product name         media          alternate       A     B            machine             stamp        packed date       time       size
    {"BASE", "ALPHA.EXE",   "ALPHA.EXE",   "QRX",          0x00, 0x08 | 0x02, {0xF8, 0x09, 0x01}, "",          true,  0,         0,         3000},
    {"BASE", "BETA.DLL",    "BETA.DL_",    "",             0x04, 0x00,        {0, 0, 0},          "",          true,  DATE_2024, TIME_1030, 2500},
    {"BASE", "BRAVO.SYS",   "BRAVO.SYS",   "OLDBRAVO.SYS", 0x08, 0x04,        {0, 0, 0},          "@#1.2.3#@", false, DATE_1999, TIME_2359, 1800},
    // a media name other than the installed name is packed, though the manifest says plain
    {"BASE", "CONF.DAT",    "CONF1.DAT",   "",             0x00, 0x00,        {0, 0, 0},          "",          true,  0,         0,         700},
    {"BASE", "ZED.DLL",     "ZED.DLL",     "",             0x80, 0x01,        {0, 0, 0},          "",          false, 0,         0,         10},
    {"NET",  "NETSTAT.EXE", "NETSTAT.EXE", "",             0x00, 0x00,        {0, 0, 0},          "",          true,  0,         0,         1200},
};
// clang-format on

const char* const manifestText = R"(
name = "Quarix Service Package 4"
level = "QRU02040"

[[products]]
folder = "base"
title = "Quarix Base Operating System"
system-id = 0x1000
edition = 1
version = 0x13
revision = 2
refresh = 3
update-word = 0x1234
component-id = "560100001"
level = "QRU02040"
previous-level = "QR002010"
directories = ['\QRX\SYSTEM', '%BOOTDRIVE%:\QRX\DLL']
exit = "exits/base.cmd"

[[products.files]]
name = "beta.dll"
media = "beta.dl_"
source = "files/beta"
pack = true
flags = ["CHECK_VERSION_EA"]
date = 2024-05-01 10:30:00

[[products.files]]
name = "ALPHA.EXE"
source = "files/alpha"
alternate = "QRX"
flags = ["in_named_directory", "FIRMWARE_FILE"]
machine = [0xF8, 0x09, 0x01]
pack = true

[[products.files]]
name = "Bravo.sys"
source = "files/bravo"
alternate = "OLDBRAVO.SYS"
flags = ["ADD_BESIDE", "CHECK_STAMP"]
stamp = "@#1.2.3#@"
date = 1999-12-31 23:59:59

[[products.files]]
name = "CONF.DAT"
media = "CONF1.DAT"
source = "files/conf"
pack = false

[[products.files]]
name = "ZED.DLL"
source = "files/zed"
flags = ["CHECK_DESCRIPTION", "CHECK_NAME_EA"]

[[products]]
folder = "NET"
title = "Quarix Network Tools"
system-id = 0x2000
version = 0x20
component-id = "560200003"
level = "NTU00600"

[[products.files]]
name = "NETSTAT.EXE"
source = "files/netstat"
pack = true
)";

// Reads a fixed-width text field that may fill its whole width without a closing zero. strnlen
// stops at the width, so the bytes of the next field are not drawn in.
std::string Field(const char* field, size_t width) {
    return std::string(field, strnlen(field, width));
}

// Each test runs once per parameter: no value builds a plain directory tree, a number builds
// diskettes of that capacity in bytes. The helpers below hide the difference, so the test bodies
// stay the same for both.
class PackageRoundTrip : public ::testing::TestWithParam<std::optional<uint64_t>> {
  protected:
    void SetUp() override {
        ResetServiceState();
        // The manifest's %BOOTDRIVE%:\QRX\DLL is expected back as C:\QRX\DLL, so the boot drive
        // must be set before any test reads the products. The reset comes first because this state
        // is global and shared between tests.
        std::strcpy(serviceState.bootDrive, "C:");
        machineData = {};
        source = fs::path(m.Root()) / "source";
        // The lengths written here must agree with the size column of the expected table; "ten
        // bytes!" is the 10 of ZED.DLL.
        WriteText(source / "files/beta", NoiseText(2500, 1));
        WriteText(source / "files/alpha", NoiseText(3000, 2));
        WriteText(source / "files/bravo", NoiseText(1800, 3));
        WriteText(source / "files/zed", "ten bytes!");
        WriteText(source / "files/conf", NoiseText(700, 5));
        WriteText(source / "files/netstat", NoiseText(1200, 4));
        WriteText(source / "exits/base.cmd", "exit 0\n");
        for (const char* program : {"unpack", "tool", "help", "cmd"})
            WriteText(source / "programs" / program, std::string(100, 'p'));
        std::string error;
        // The manifest text is passed in directly and pkg.toml is not written. Its path only says
        // where the manifest would lie, next to the files and exits folders that its relative
        // sources name. A failure here makes googletest skip the test body.
        ASSERT_TRUE(ReadManifest(manifestText, (source / "pkg.toml").string(), &manifest, &error))
            << error;
    }
    void TearDown() override {
        while (products) {
            // The next pointer is taken before the release, since the node that holds it is gone
            // afterwards. A test that read no products leaves the list null, and the loop does
            // nothing.
            PackageProduct* next = products->next;
            ReleasePackageProduct(products);
            products = next;
        }
    }

    // Builds the package and describes it to the host layer: the diskettes
    // in drive A by the lines the builder prints, a tree as C:\PKG.
    void Build() {
        // Drive C has to be described before HostPath can turn C:\PKG into a host folder for the
        // output.
        m.Drive('C');
        BuildOptions options;
        options.output = m.HostPath("C:\\PKG");
        options.capacity = GetParam();
        options.unpackTool = (source / "programs/unpack").string();
        options.tool = (source / "programs/tool").string();
        options.helpLibrary = (source / "programs/help").string();
        options.commandProcessor = (source / "programs/cmd").string();
        std::string error;
        ASSERT_TRUE(BuildPackage(manifest, options, &built, &error)) << error;
        if (GetParam())
            m.Toml(DriveMediaLines(built));
        // Loading comes after the build, because the lines for drive A name folders that only the
        // build result knows.
        m.Load();
        // The root of A ends in a backslash and the tree path does not; OnDiskette adds the
        // missing one when it forms the paths to compare with.
        std::strcpy(serviceState.sourcePath, GetParam() ? "A:\\" : "C:\\PKG");
    }

    void Insert(uint16_t diskette) {
        // Diskettes count from 1. The tree has no medium to change, so the call does nothing
        // there.
        if (GetParam()) {
            ASSERT_EQ(qrx::InsertMedium('A', diskette), 0);
        }
    }
    // The target path of a file of the diskette in the drive.
    std::string OnDiskette(const std::string& relative) {
        return GetParam() ? "A:\\" + relative : "C:\\PKG\\" + relative;
    }
    bool Exists(uint16_t diskette, const std::string& relative) {
        // Looks in the host folder of that diskette, without going through the drive, so the
        // diskette need not be inserted. Diskette 1 is folders[0].
        return fs::exists(fs::path(built.folders[diskette - 1]) / relative);
    }

    MachineFixture m;
    fs::path source;
    PackageManifest manifest;
    BuiltPackage built;
    // Head of the list that ReadPackageProducts fills in. The fixture owns it and TearDown
    // releases it, also when an assertion ends the test early.
    PackageProduct* products = nullptr;
};

TEST_P(PackageRoundTrip, EveryDisketteCarriesItsLabel) {
    Build();
    const uint16_t count = static_cast<uint16_t>(built.folders.size());
    if (GetParam()) {
        // The source files of the manifest come to 3000 + 2500 + 1800 + 700 + 10 + 1200 = 9210
        // bytes before packing, against the 8192 of one diskette.
        EXPECT_GE(count, 2) << "the capacity should have split the package";
    } else {
        EXPECT_EQ(count, 1);
    }
    for (uint16_t n = 1; n <= count; ++n) {
        Insert(n);
        DiskLabel label{};
        ASSERT_EQ(ReadDiskLabel(&label), 0) << "diskette " << n;
        EXPECT_EQ(label.firstDiskette, 1);
        EXPECT_EQ(label.lastDiskette, count);
        EXPECT_EQ(label.disketteNumber, n);
        // The level fills its eight characters, so the string is built with an explicit length and
        // does not look for a closing zero.
        EXPECT_EQ(std::string(label.level, 8), "QRU02040");
        EXPECT_EQ(Field(label.name, sizeof label.name), "Quarix Service Package 4");
    }
    // The programs: the tools on the first diskette, the command processor
    // and the exit where the exits run, on the last.
    for (const char* file : {"UNPACK.EXE", "TENDRAK.EXE", "TENDRAK.HLP"})
        EXPECT_TRUE(Exists(1, file)) << file;
    // For the tree the count is 1, so the programs of the first and of the last diskette are
    // looked for in the same folder.
    EXPECT_TRUE(Exists(count, "CMD.EXE"));
    EXPECT_TRUE(Exists(count, "FIX/BASE/PRODUCT.CMD"));
    // Only the first product names an exit in the manifest, and the second must not get one.
    EXPECT_FALSE(Exists(count, "FIX/NET/PRODUCT.CMD"));
}

TEST_P(PackageRoundTrip, ProductFilesReadBackFieldForField) {
    Build();
    Insert(1);
    ASSERT_EQ(ReadPackageProducts(&products, serviceState.sourcePath), 0);
    // Exactly two products, in manifest order. The checks run left to right, so a short list fails
    // the assertion before a null pointer is followed.
    ASSERT_TRUE(products && products->next && !products->next->next);

    const LevelData& base = products->levelData;
    // The braces make a plain copy of the number. EXPECT_EQ binds its arguments to references,
    // which a misaligned field of a packed record does not allow.
    EXPECT_EQ(uint16_t{base.systemId}, 0x1000);
    EXPECT_EQ(base.edition, 1);
    EXPECT_EQ(base.version, 0x13);
    EXPECT_EQ(base.revision, 2);
    EXPECT_EQ(base.refresh, 3);
    EXPECT_EQ(uint16_t{base.updateWord}, 0x1234);
    EXPECT_EQ(std::string(base.currentLevel, 8), "QRU02040");
    EXPECT_EQ(std::string(base.previousLevel, 8), "QR002010");
    EXPECT_EQ(Field(base.title, TITLE_WIDTH), "Quarix Base Operating System");
    EXPECT_EQ(std::string(base.componentId, 9), "560100001");
    std::vector<std::string> directories;
    for (const DirectoryNode* d = products->defaultDirectories; d; d = d->next)
        directories.push_back(d->path);
    // The order of the manifest is kept, and the drive variable is already replaced when the list
    // is read.
    EXPECT_EQ(directories, (std::vector<std::string>{"\\QRX\\SYSTEM", "C:\\QRX\\DLL"}));
    EXPECT_EQ(std::string(products->path), OnDiskette("FIX\\BASE\\KVT$PROD.001"));

    const LevelData& net = products->next->levelData;
    EXPECT_EQ(uint16_t{net.systemId}, 0x2000);
    EXPECT_EQ(net.version, 0x20);
    EXPECT_EQ(std::string(net.previousLevel, 8), "NTU00600") << "defaults to the new level";
    EXPECT_EQ(products->next->defaultDirectories, nullptr);
}

TEST_P(PackageRoundTrip, EntriesAndTheirMediaFilesReadBack) {
    Build();
    Insert(1);
    ASSERT_EQ(ReadPackageProducts(&products, serviceState.sourcePath), 0);
    const PackageProduct* product = products;
    // The table and the file lists are walked in step: one row takes one node, so a missing, extra
    // or misplaced entry shows at the row where it occurs.
    const PackageFile* file = product->files;
    for (const ExpectedEntry& want : expected) {
        SCOPED_TRACE(want.name);
        // Moves to the second product at the first NET row. The test on product keeps later NET
        // rows from starting its list again, and by then the first list must be used up.
        if (std::strcmp(want.product, "NET") == 0 && product == products) {
            EXPECT_EQ(file, nullptr) << "more entries than the manifest has";
            product = product->next;
            file = product->files;
        }
        ASSERT_NE(file, nullptr);
        // Copied out of the packed record, whose numbers are not aligned.
        const PackageFileEntry e = file->entry;
        EXPECT_EQ(Field(e.name, 13), want.name);
        EXPECT_EQ(Field(e.mediaName, 13), want.media);
        EXPECT_EQ(Field(e.alternateName, 13), want.alternate);
        EXPECT_EQ(e.flagsA, want.flagsA);
        EXPECT_EQ(e.flagsB, want.flagsB | TO_UPDATE);
        EXPECT_EQ(std::vector<uint8_t>(e.machine, e.machine + 3),
                  std::vector<uint8_t>(want.machine, want.machine + 3));
        EXPECT_EQ(Field(e.stamp, 13), want.stamp);
        EXPECT_EQ(uint32_t{e.size}, want.size);
        if (want.date) {
            EXPECT_EQ(uint16_t{e.date}, want.date);
            EXPECT_EQ(uint16_t{e.time}, want.time);
        }
        // Compares node addresses, not names: the lookup must lead to the very entry that the walk
        // has reached.
        EXPECT_EQ(FindPackageFile(want.name, product), file) << "found through the index";
        if (!GetParam()) {
            EXPECT_EQ(uint16_t{e.diskette}, 1);
        }

        // The media file lies on the diskette the entry names.
        ASSERT_GE(uint16_t{e.diskette}, 1);
        ASSERT_LE(uint16_t{e.diskette}, built.folders.size());
        // The entries are in memory by now, so changing the diskette does not disturb the walk.
        Insert(e.diskette);
        std::string media = OnDiskette(std::string("FIX\\") + want.product + "\\" + want.media);
        char stored[STORED_NAME_SIZE] = "";
        PackedStoredName(media.c_str(), stored);
        // A packed file gives the name it is installed under, a plain one just its own media name.
        // CONF1.DAT must therefore answer CONF.DAT, while BRAVO.SYS answers itself.
        EXPECT_EQ(std::string(stored), want.packed ? want.name : want.media);
        std::vector<uint8_t> bytes =
            HostBytes(fs::path(built.folders[e.diskette - 1]) / "FIX" / want.product / want.media);
        PackedHeader header{};
        PackedFault fault{};
        uint16_t magic = ReadPackedHeader(bytes.data(), bytes.size(), &header, &fault);
        if (want.packed) {
            // Zero means that the header was read; otherwise the fault text says what was wrong.
            ASSERT_EQ(magic, 0) << fault.text;
            EXPECT_EQ(header.size, want.size);
            // Checked for each packed file, also where the table leaves the date open: header and
            // entry must agree whatever the source file's date was.
            EXPECT_EQ(header.date, uint16_t{e.date});
            EXPECT_EQ(header.time, uint16_t{e.time});
        } else {
            EXPECT_EQ(bytes.size(), want.size) << "a plain file is its content";
        }
        file = file->next;
    }
    // Both lists must end with the table, or the package holds more than the manifest asked for.
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(product->next, nullptr);
}

INSTANTIATE_TEST_SUITE_P(TreeAndDiskettes, PackageRoundTrip,
                         ::testing::Values(std::nullopt, std::optional<uint64_t>(8 * 1024)),
                         [](const ::testing::TestParamInfo<std::optional<uint64_t>>& info) {
                             // Asks whether a capacity is present, not how large it is. Test names
                             // take only letters, digits and underscores, so the number is not
                             // printed into them.
                             return info.param ? "Diskettes" : "DirectoryTree";
                         });

} // namespace
