// A diskette set of a given capacity never overfills a diskette: counted
// by the planner and measured on the folders written, whole allocation
// units for every file and folder.

#include "tests/mkpkg/MkpkgTestSupport.h"
#include "tools/mkpkg/DisketteLayout.h"
#include "tools/mkpkg/Manifest.h"
#include "tools/mkpkg/PackageBuilder.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Must be the same allocation unit that the planner uses, since its counts are compared with the
// measured ones for equality.
constexpr uint64_t UNIT = 512;

uint64_t Units(uint64_t bytes) {
    // Rounds up to whole units: 512 stays 512, 513 becomes 1024, and an empty file takes nothing.
    return (bytes + UNIT - 1) / UNIT * UNIT;
}

// What a diskette folder takes on a disk: every file and folder in units.
uint64_t Measured(const fs::path& disk) {
    uint64_t used = 0;
    // The walk does not visit the diskette's top folder itself, so that one is not counted; each
    // folder below it costs one unit, however few entries it has.
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(disk))
        used += e.is_directory() ? UNIT : Units(e.file_size());
    return used;
}

// The parameter is the diskette capacity in bytes. Each run gets a temporary folder of its own for
// sources and output, removed at the end.
class DisketteCapacity : public ::testing::TestWithParam<uint64_t> {
  protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so the pattern has to be a writable array.
        char pattern[] = "/tmp/tendrak-mkpkg-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path root;
};

// Twelve files of sizes around a unit and a few units, in three products,
// one of them with a user exit: enough to fill several diskettes.
std::string WriteSources(const fs::path& root) {
    std::string manifest = "level = \"XR000001\"\n";
    const size_t sizes[] = {100, 511, 512, 513, 1500, 2047, 2048, 3000, 700, 4000, 10, 2600};
    for (int p = 0; p < 3; ++p) {
        manifest += "[[products]]\nfolder = \"P" + std::to_string(p) +
                    "\"\ntitle = \"T\"\nsystem-id = 1\nversion = 0x10\ncomponent-id = \"C" +
                    std::to_string(p) + "\"\nlevel = \"XR000001\"\n";
        // The exit key must come before the first [[products.files]] header, because TOML would
        // otherwise read it as a key of that file.
        if (p == 1) {
            WriteText(root / "exit.cmd", std::string(900, 'x'));
            manifest += "exit = \"exit.cmd\"\n";
        }
        for (int f = 0; f < 4; ++f) {
            // Products take four sizes in turn, so product 1 has files 4 to 7. Files with an odd
            // number are packed and the others are not, which puts both kinds on the diskettes.
            int i = p * 4 + f;
            std::string name = "F" + std::to_string(i);
            WriteText(root / "files" / name, NoiseText(sizes[i], static_cast<uint32_t>(i)));
            manifest += "[[products.files]]\nname = \"" + name + ".DLL\"\nsource = \"files/" +
                        name + "\"\npack = " + (i % 2 ? "true" : "false") + "\n";
        }
    }
    // Stand beside the product files as the programs that the build options name; each takes 600
    // bytes, which is two units.
    for (const char* program : {"unpack", "tool", "help", "cmd"})
        WriteText(root / "programs" / program, std::string(600, 'p'));
    WriteText(root / "pkg.toml", manifest);
    return (root / "pkg.toml").string();
}

TEST_P(DisketteCapacity, NoDisketteHoldsMoreThanItsCapacity) {
    const uint64_t capacity = GetParam();
    PackageManifest manifest;
    std::string error;
    ASSERT_TRUE(LoadManifest(WriteSources(root), &manifest, &error)) << error;
    BuildOptions options;
    options.output = (root / "out").string();
    options.capacity = capacity;
    options.unpackTool = (root / "programs/unpack").string();
    options.tool = (root / "programs/tool").string();
    options.helpLibrary = (root / "programs/help").string();
    options.commandProcessor = (root / "programs/cmd").string();
    BuiltPackage built;
    ASSERT_TRUE(BuildPackage(manifest, options, &built, &error)) << error;
    ASSERT_EQ(built.usage.size(), built.folders.size());
    for (size_t i = 0; i < built.folders.size(); ++i) {
        SCOPED_TRACE("diskette " + std::to_string(i + 1));
        uint64_t measured = Measured(built.folders[i]);
        EXPECT_EQ(measured, built.usage[i]) << "the plan counts what is written";
        EXPECT_LE(measured, capacity);
    }
    // First fit in order: no two neighbours would have fitted on one.
    for (size_t i = 0; i + 1 < built.usage.size(); ++i)
        EXPECT_GT(built.usage[i] + built.usage[i + 1], capacity) << "diskettes " << i + 1;
}

// 10 * 1024 is exactly 20 units. The extra 100 bytes of the second value are less than a unit, so
// they must not let another file on. The larger values put more files on each diskette.
INSTANTIATE_TEST_SUITE_P(Capacities, DisketteCapacity,
                         ::testing::Values(10 * 1024, 10 * 1024 + 100, 12 * 1024, 40 * 1024));

TEST(DisketteLayout, RefusesWhatNoDisketteCanHold) {
    struct Case {
        const char* what;
        // Begins with the capacity and the allocation unit. Then come the files of the first
        // diskette, those of the last, and the media files, whose optional fourth value pins them
        // to a diskette.
        LayoutRequest request;
        const char* complaint;
    };
    // The sizes are close to 4096 once rounded up: 3000 bytes take 3072, which leaves too little
    // for the rest; 4000 take the whole diskette; two pinned files of 2000 take 2048 each and fill
    // it before any folder is counted.
    const Case cases[] = {
        {"a media file larger than a diskette with its folders",
         {4096, 512, 94, {}, {}, {{"FIX\\P\\BIG.DLL", 0, 3000}}},
         "FIX\\P\\BIG.DLL: 3000 bytes do not fit"},
        {"the first diskette's own files",
         {4096, 512, 94, {{"TENDRAK.EXE", LAYOUT_ROOT, 4000}}, {}, {}},
         "the first diskette's own files"},
        {"the last diskette's own files",
         {4096, 512, 94, {}, {{"CMD.EXE", LAYOUT_ROOT, 4000}}, {}},
         "the last diskette's own files"},
        {"files pinned to one diskette beyond its room",
         {4096, 512, 94, {}, {}, {{"A", 0, 2000, 2}, {"B", 0, 2000, 2}}},
         "pinned"},
    };
    for (const Case& c : cases) {
        LayoutPlan plan;
        std::string error;
        EXPECT_FALSE(PlanDiskettes(c.request, &plan, &error)) << c.what;
        EXPECT_NE(error.find(c.complaint), std::string::npos) << c.what << ": " << error;
    }
}

TEST(DisketteLayout, PinnedFilesStayWhereTheAuthorPutThem) {
    // A is pinned to diskette 3 and C to diskette 1, while B is left to the planner.
    LayoutRequest request{8192, 512, 94,
                          {},   {},  {{"A", 0, 100, 3}, {"B", 0, 100}, {"C", 1, 100, 1}}};
    LayoutPlan plan;
    std::string error;
    ASSERT_TRUE(PlanDiskettes(request, &plan, &error)) << error;
    // The highest pin sets the number of diskettes, even though no media file lies on the second.
    EXPECT_EQ(plan.diskettes, 3);
    // Listed in the order of the request and counted from 1; B goes to the first diskette with
    // room.
    EXPECT_EQ(plan.mediaDiskette, (std::vector<uint16_t>{3, 1, 1}));
}

} // namespace
