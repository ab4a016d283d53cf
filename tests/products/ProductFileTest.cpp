/*
 * Builds product files byte by byte from a described layout, puts them on the drive of a fixture
 * machine and checks what the reader makes of them. A test lays out its files, calls Load, and
 * then reads either one directory with ReadProductFile or a whole package with
 * ReadPackageProducts. A result of 0 means read, 1 malformed, and 18 that a directory has no
 * product file. The reader also depends on two process-wide records, the service state with its
 * boot drive and the machine data, which the fixture class sets before each test. Product lists
 * belong to the test and are released by it or by TearDown.
 */
#include "products/ProductFile.h"
#include "base/ServiceState.h"
#include "products/MachineData.h"
#include "products/PackageFile.h"
#include "products/PackageFiles.h"
#include "tests/products/ProductTestSupport.h"
#include "tests/support/MachineFixture.h"
#include "tools/mkpkg/ByteLayouts.h"
#include "tools/mkpkg/ByteWriter.h"
#include "tools/mkpkg/ProductFileWriter.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <string>
#include <vector>

namespace {

// Products made from this differ in their title alone, which is how the tests tell which of them
// were read.
LevelTableFields PackageLevel(const char* title) {
    return {.currentLevel = "AB05000_", .title = title, .componentId = "COMP00001"};
}

// The second directory carries a variable: with the boot drive C: it reads back as C:\QRX. The two
// entries have different first characters, so a test that adds an entry must keep it beside those
// of its own character or the file is refused.
ProductFileLayout SimpleProduct(const char* title) {
    return {.level = PackageLevel(title),
            .directories = {"\\APPS", "%BOOTDRIVE%:\\QRX"},
            .entries = {FileEntryFields{.name = "ALPHA.DLL", .mediaName = "ALPHA.DL_"},
                        FileEntryFields{.name = "BETA.EXE", .mediaName = "BETA.EX_"}}};
}

// "F100007.DLL" and the like (formatted, not added up from pieces).
std::string Numbered(char first, int number, const char* extension) {
    // Room to spare for the names made here: a letter, six digits and ".DLL" are 11 characters,
    // which also leaves a zero in the 13-byte name field.
    char text[32];
    std::snprintf(text, sizeof text, "%c%d%s", first, number, extension);
    return text;
}

// A product of `count` entries, more than one read of the reader takes.
ProductFileLayout ManyEntries(const char* title, int count) {
    // Every name begins with F, so the entries are one run whatever their count. Numbering from
    // 100000 keeps all names the same length, and entry i can be checked by its number alone:
    // entry 7 is F100007.DLL with media name M7.
    ProductFileLayout layout = SimpleProduct(title);
    layout.entries.clear();
    for (int i = 0; i < count; ++i) {
        std::string name = Numbered('F', 100000 + i, ".DLL");
        layout.entries.push_back({.name = name, .mediaName = Numbered('M', i, "")});
    }
    return layout;
}

// An empty list gives an empty vector, and the order is that of the list, so one comparison covers
// count, order and identity.
std::vector<std::string> Titles(const PackageProduct* list) {
    std::vector<std::string> titles;
    for (const PackageProduct* p = list; p; p = p->next)
        titles.push_back(p->levelData.title);
    return titles;
}

// Two chains run through the same records: `next` links all entries of a product, `nextAlternate`
// only those on its alternate-name list. With `alternates` set the list must be a product's
// `alternateNames`; the names answered are still the entries' own, not their alternate names. The
// bound of 13 is for a name that fills its field and has no zero.
std::vector<std::string> EntryNames(const PackageFile* list, bool alternates = false) {
    std::vector<std::string> names;
    for (const PackageFile* f = list; f; f = alternates ? f->nextAlternate : f->next)
        names.push_back(std::string(f->entry.name, strnlen(f->entry.name, 13)));
    return names;
}

// Gives each test a machine with a drive C, a known boot drive and no machine data. Some tests
// make a MachineFixture of their own for each case, so that the files of one case are not there in
// the next; the global state set here still holds for them.
class ProductFiles : public ::testing::Test {
  protected:
    // Both globals outlive a test, so they are set anew here. Without the boot drive the
    // %BOOTDRIVE% directory of SimpleProduct would not read back as C:\QRX, and cleared machine
    // data means that no firmware file counts as meant for this machine.
    void SetUp() override {
        ResetServiceState();
        std::strcpy(serviceState.bootDrive, "C:");
        machineData = {};
        m.Drive('C');
    }
    // Releases whatever `list` still points to. A test that releases its product itself has to set
    // `list` to null first, or the records would be freed twice. The machine data is cleared so
    // that the values of the firmware test do not reach later tests.
    void TearDown() override {
        ReleasePackageProducts(&list);
        machineData = {};
    }
    // Only lays the file out; the caller calls Load once all its files are in place. `name` is
    // given where one directory holds two product files.
    void Product(const char* directory, const std::vector<uint8_t>& bytes,
                 const char* name = "KVT$PROD.001") {
        m.File(std::string("C:\\PKG\\FIX\\") + directory + "\\" + name, bytes);
    }
    // Reads one product file of the given layout; answers ReadProductFile's
    // result.
    uint16_t ReadOne(const ProductFileLayout& layout) {
        // Load is called in here, so a test using this lays out anything else it needs beforehand.
        // The product read stays in `list` for TearDown.
        Product("P", BuildProductFile(layout));
        m.Load();
        return ReadProductFile(&list, "C:\\PKG\\FIX\\P");
    }

    MachineFixture m;
    PackageProduct* list = nullptr;
};

} // namespace

// P2 has no product file, which ends the scan without making it fail: the result is 0 and First is
// kept, but Third is not reached although its file is good. A malformed file in the same place
// gives 1.
TEST_F(ProductFiles, ASubdirectoryWithoutProductFileEndsTheScan) {
    Product("P1", BuildProductFile(SimpleProduct("First")));
    m.Folder("C:\\PKG\\FIX\\P2");
    Product("P3", BuildProductFile(SimpleProduct("Third")));
    m.File("C:\\PKG\\FIX\\README.TXT", "a file, not a product directory");
    m.Load();
    EXPECT_EQ(ReadPackageProducts(&list, "C:\\PKG"), 0);
    EXPECT_EQ(Titles(list), (std::vector<std::string>{"First"}));
}

TEST_F(ProductFiles, ReadsEveryProductInListingOrder) {
    Product("P1", BuildProductFile(SimpleProduct("First")));
    Product("P2", BuildProductFile(SimpleProduct("Second")));
    m.Load();
    // The root is given with a closing backslash here and without one in the other tests; the path
    // checked below has a single backslash either way.
    EXPECT_EQ(ReadPackageProducts(&list, "C:\\PKG\\"), 0);
    ASSERT_EQ(Titles(list), (std::vector<std::string>{"First", "Second"}));
    EXPECT_STREQ(list->path, "C:\\PKG\\FIX\\P1\\KVT$PROD.001");
    EXPECT_EQ(NodePaths(list->defaultDirectories), (std::vector<std::string>{"\\APPS", "C:\\QRX"}));
    // Reading fills the default directories only. The target directories start out null and are
    // set by others, which matters for who frees them.
    EXPECT_EQ(list->targetDirectories, nullptr);
    EXPECT_EQ(EntryNames(list->files), (std::vector<std::string>{"ALPHA.DLL", "BETA.EXE"}));
}

// Both files are well formed, so the second is left out for its place in the listing and not for
// its content.
TEST_F(ProductFiles, OnlyTheFirstProductFileOfADirectoryIsRead) {
    Product("P1", BuildProductFile(SimpleProduct("Listed first")), "KVT$PROD.001");
    Product("P1", BuildProductFile(SimpleProduct("Listed second")), "KVT$PROD.002");
    m.Load();
    EXPECT_EQ(ReadPackageProducts(&list, "C:\\PKG"), 0);
    EXPECT_EQ(Titles(list), (std::vector<std::string>{"Listed first"}));
}

// Each case puts a damaged file between two good ones. The good one before it must stay, the
// damaged one must leave no half-read record in the list, and the one after it must not be read.
TEST_F(ProductFiles, AMalformedProductFileFailsTheScanAndIsDropped) {
    auto version2 = SimpleProduct("Bad");
    version2.formatVersion = 2;
    std::vector<uint8_t> shortHeader = BuildProductFile(SimpleProduct("Bad"));
    // 100 bytes end inside the header. The next cut, at 129 + 50 = 179 bytes, is past the header
    // but inside the level table, so the two reach different checks.
    shortHeader.resize(100);
    std::vector<uint8_t> shortTable = BuildProductFile(SimpleProduct("Bad"));
    shortTable.resize(129 + 50);
    auto noEntries = SimpleProduct("Bad");
    noEntries.entries.clear();
    std::vector<uint8_t> shortEntries = BuildProductFile(SimpleProduct("Bad"));
    // The ten bytes taken off belong to the last entry, so the file ends before the entries that
    // its header counts.
    shortEntries.resize(shortEntries.size() - 10);
    auto countTooLarge = SimpleProduct("Bad");
    // The header says three entries where two are stored, so the file is whole but its count is
    // wrong.
    countTooLarge.entryCount = 3;
    // The same two faults behind many entries, where the reader has already taken in a good part
    // of them when it meets the fault. With 1024 entries stored and 1025 counted, only the very
    // last one is missing.
    std::vector<uint8_t> manyShort = BuildProductFile(ManyEntries("Bad", 1100));
    manyShort.resize(manyShort.size() - 10);
    auto manyCountTooLarge = ManyEntries("Bad", 1024);
    manyCountTooLarge.entryCount = 1025;

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"format version 2", BuildProductFile(version2)},
        {"short header", shortHeader},
        {"short level table", shortTable},
        {"no file entries", BuildProductFile(noEntries)},
        {"short entry area", shortEntries},
        {"count beyond the entries", BuildProductFile(countTooLarge)},
        {"short entry area after many entries", manyShort},
        {"count one beyond many entries", BuildProductFile(manyCountTooLarge)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MachineFixture machine;
        machine.Drive('C');
        machine.File("C:\\PKG\\FIX\\P1\\KVT$PROD.001", BuildProductFile(SimpleProduct("Good")));
        machine.File("C:\\PKG\\FIX\\P2\\KVT$PROD.001", c.bytes);
        machine.File("C:\\PKG\\FIX\\P3\\KVT$PROD.001", BuildProductFile(SimpleProduct("After")));
        machine.Load();
        PackageProduct* products = nullptr;
        EXPECT_EQ(ReadPackageProducts(&products, "C:\\PKG"), 1);
        EXPECT_EQ(Titles(products), (std::vector<std::string>{"Good"}));
        ReleasePackageProducts(&products);
    }
}

TEST_F(ProductFiles, EveryEntryOfALargeProductIsReadInOrder) {
    // One below, at and one above 512, then twice 512, and a count that is no multiple of it: a
    // reader that takes the entries in blocks would lose or repeat one at such borders.
    for (int count : {511, 512, 513, 1024, 1500}) {
        SCOPED_TRACE(count);
        MachineFixture machine;
        machine.Drive('C').File("C:\\PKG\\FIX\\P1\\KVT$PROD.001",
                                BuildProductFile(ManyEntries("Large", count)));
        machine.Load();
        PackageProduct* products = nullptr;
        ASSERT_EQ(ReadPackageProducts(&products, "C:\\PKG"), 0);
        // Serves as the count and as the number expected next: the entry met when `read` is 7 must
        // be F100007.DLL with M7.
        int read = 0;
        // Gathered into one flag, so that a wrong order gives one failure and not one for each of
        // up to 1500 entries.
        bool inOrder = true;
        for (const PackageFile* f = products->files; f; f = f->next, ++read)
            inOrder = inOrder &&
                      std::string(f->entry.name) == Numbered('F', 100000 + read, ".DLL") &&
                      std::string(f->entry.mediaName) == Numbered('M', read, "");
        EXPECT_EQ(read, count);
        EXPECT_TRUE(inOrder);
        ReleasePackageProducts(&products);
    }
}

// Name and media name must be plain file names in every entry. The alternate name is held to that
// only where the flags make it a file name, as for an added file or a companion. Under
// CHECK_DESCRIPTION the same field holds a text to compare, so "V1.2: x/y" passes with its colon
// and slash. The last case has 13 characters, 8 + 1 + 4, and shows that a field without a closing
// zero is accepted.
TEST_F(ProductFiles, EntryNamesThatAreNotPlainFileNamesMakeTheFileMalformed) {
    struct Case {
        const char* what;
        FileEntryFields fields;
        uint16_t result;
    } cases[] = {
        {"plain names", {.name = "A.DLL", .mediaName = "A.DL_"}, 0},
        {"empty name", {.name = "", .mediaName = "A.DL_"}, 1},
        {"empty media name", {.name = "A.DLL", .mediaName = ""}, 1},
        {"name with backslash", {.name = "..\\A.DLL", .mediaName = "A.DL_"}, 1},
        {"name with slash", {.name = "SUB/A.DLL", .mediaName = "A.DL_"}, 1},
        {"name with drive", {.name = "C:A.DLL", .mediaName = "A.DL_"}, 1},
        {"name dot dot", {.name = "..", .mediaName = "A.DL_"}, 1},
        {"name dot", {.name = ".", .mediaName = "A.DL_"}, 1},
        {"media name climbing out", {.name = "A.DLL", .mediaName = "..\\..\\X"}, 1},
        {"alternate name of an added file",
         {.name = "A.DLL", .mediaName = "A.DL_", .flagsA = ADD_BESIDE, .alternateName = "..\\B"},
         1},
        {"empty alternate name of a companion",
         {.name = "A.DLL", .mediaName = "A.DL_", .flagsA = NEEDS_COMPANION},
         1},
        {"alternate name as a description text",
         {.name = "A.DLL",
          .mediaName = "A.DL_",
          .flagsA = CHECK_DESCRIPTION,
          .alternateName = "V1.2: x/y"},
         0},
        {"name filling its field", {.name = "ABCDEFGH.IJKL", .mediaName = "ABCDEFGH.IJK_"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MachineFixture machine;
        machine.Drive('C');
        // SimpleProduct brings ALPHA.DLL and BETA.EXE. Most names tested begin with A, so after
        // BETA.EXE they would open a second run of A and the file would be refused whatever the
        // name.
        ProductFileLayout layout = SimpleProduct("Named");
        // First, so that its first character's entries stay together.
        layout.entries.insert(layout.entries.begin(), c.fields);
        machine.File("C:\\PKG\\FIX\\P\\KVT$PROD.001", BuildProductFile(layout));
        machine.Load();
        PackageProduct* products = nullptr;
        EXPECT_EQ(ReadProductFile(&products, "C:\\PKG\\FIX\\P"), c.result);
        // A refused file must leave the list as it was, here null, and not hand out a partly read
        // product.
        EXPECT_EQ(products != nullptr, c.result == 0);
        ReleasePackageProducts(&products);
    }
}

TEST_F(ProductFiles, IndexFindsEntriesByNameWithoutCase) {
    // The entries of A stand together but are not sorted among themselves, as ABCDEFGH.IJKL comes
    // last of the three; the search may rely on the run and not on an order inside it. Media names
    // are unique, so they tell which entry was found.
    ProductFileLayout layout = SimpleProduct("Indexed");
    layout.entries = {FileEntryFields{.name = "ALPHA.DLL", .mediaName = "A1"},
                      FileEntryFields{.name = "APPLE.EXE", .mediaName = "A2"},
                      FileEntryFields{.name = "ABCDEFGH.IJKL", .mediaName = "F1"},
                      FileEntryFields{.name = "BETA.EXE", .mediaName = "B1"},
                      FileEntryFields{.name = "lower.dll", .mediaName = "L1"}};
    ASSERT_EQ(ReadOne(layout), 0);
    ASSERT_NE(list, nullptr);
    // "ALPHA" must not match ALPHA.DLL, as the whole name counts, and GAMMA.DLL asks for a first
    // character that no entry has. "abcdefgh.ijkl" is compared with a field that has no closing
    // zero.
    struct Case {
        const char* name;
        const char* media; // null: not found
    } cases[] = {
        {"ALPHA.DLL", "A1"}, {"apple.exe", "A2"}, {"Beta.Exe", "B1"},  {"GAMMA.DLL", nullptr},
        {"ALPHA", nullptr},  {"lower.dll", "L1"}, {"LOWER.DLL", "L1"}, {"abcdefgh.ijkl", "F1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PackageFile* found = FindPackageFile(c.name, list);
        if (!c.media) {
            EXPECT_EQ(found, nullptr);
            continue;
        }
        ASSERT_NE(found, nullptr);
        EXPECT_STREQ(found->entry.mediaName, c.media);
    }
    // The layout sets no such flag: the reader marks each entry TO_UPDATE itself.
    for (PackageFile* f = list->files; f; f = f->next)
        EXPECT_TRUE(f->entry.flagsB & TO_UPDATE) << f->entry.mediaName;
}

TEST_F(ProductFiles, AlternateNameListHoldsAddedAndCompanionEntriesInFileOrder) {
    // Only the flags for a companion and for an added file put an entry on the list. TWO.DLL has
    // no flag and FOUR.DLL one of another kind, so both are skipped and ONE.DLL is linked straight
    // to THREE.DLL.
    ProductFileLayout layout = SimpleProduct("Alternates");
    layout.entries = {
        FileEntryFields{.name = "ONE.DLL",
                        .mediaName = "1",
                        .flagsA = NEEDS_COMPANION,
                        .alternateName = "ONEC.DLL"},
        FileEntryFields{.name = "TWO.DLL", .mediaName = "2"},
        FileEntryFields{.name = "THREE.DLL",
                        .mediaName = "3",
                        .flagsA = ADD_BESIDE,
                        .alternateName = "BESIDE.DLL"},
        FileEntryFields{.name = "FOUR.DLL", .mediaName = "4", .flagsA = CHECK_ADAPTER}};
    ASSERT_EQ(ReadOne(layout), 0);
    EXPECT_EQ(EntryNames(list->alternateNames, true),
              (std::vector<std::string>{"ONE.DLL", "THREE.DLL"}));
}

TEST_F(ProductFiles, FirmwareRuleKeepsAddedFilesOnlyForThisMachine) {
    // `machine` holds the bytes stored in the entry, compared with F8, 9, 1 of the machine data.
    // Three zero bytes stand for any machine; otherwise all three must be equal, so F8, 4, 1 fails
    // on its second byte. With `present` 0 nothing is kept, not even an entry whose bytes agree.
    struct Case {
        const char* what;
        uint16_t present;
        uint8_t machine[3];
        bool kept;
    } cases[] = {
        {"no machine data", 0, {0, 0, 0}, false},
        {"no machine data, model bytes", 0, {0xF8, 9, 1}, false},
        {"any machine", 1, {0, 0, 0}, true},
        {"this machine", 1, {0xF8, 9, 1}, true},
        {"other model", 1, {0xFC, 9, 1}, false},
        {"other submodel", 1, {0xF8, 4, 1}, false},
        {"other revision", 1, {0xF8, 9, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set before the read, because the rule is applied while the file is read and its outcome
        // is stored in the entry's flags.
        machineData = {0xF8, 9, 1, c.present};
        MachineFixture machine;
        machine.Drive('C');
        ProductFileLayout layout = SimpleProduct("Firmware");
        FileEntryFields firmware{.name = "EXT.BIO",
                                 .mediaName = "EXT.BI_",
                                 .flagsA = ADD_BESIDE,
                                 .flagsB = FIRMWARE_FILE,
                                 .alternateName = "BASE.BIO"};
        std::memcpy(firmware.machine, c.machine, 3);
        layout.entries.push_back(firmware);
        // Without the firmware flag the rule never applies.
        layout.entries.push_back(FileEntryFields{.name = "PLAIN.BIO",
                                                 .mediaName = "P",
                                                 .flagsA = ADD_BESIDE,
                                                 .alternateName = "B.BIO",
                                                 .machine = {1, 2, 3}});
        machine.File("C:\\PKG\\FIX\\P\\KVT$PROD.001", BuildProductFile(layout));
        machine.Load();
        PackageProduct* products = nullptr;
        ASSERT_EQ(ReadProductFile(&products, "C:\\PKG\\FIX\\P"), 0);
        PackageFile* entry = FindPackageFile("EXT.BIO", products);
        ASSERT_NE(entry, nullptr);
        // An entry that is not kept stays in the product and can still be found by name; it loses
        // its ADD_BESIDE flag and with it its place on the alternate-name list.
        EXPECT_EQ((entry->entry.flagsA & ADD_BESIDE) != 0, c.kept);
        std::vector<std::string> expected = {"PLAIN.BIO"};
        // EXT.BIO was added to the layout before PLAIN.BIO, and the list keeps the file's order,
        // so it is expected in front.
        if (c.kept)
            expected.insert(expected.begin(), "EXT.BIO");
        EXPECT_EQ(EntryNames(products->alternateNames, true), expected);
        ReleasePackageProducts(&products);
    }
}

TEST_F(ProductFiles, AMissingProductFileAnswersNoMoreFiles) {
    m.Folder("C:\\PKG\\FIX\\EMPTY");
    m.Load();
    // The directory exists but holds no product file. 18 keeps this apart from a malformed file,
    // which answers 1.
    EXPECT_EQ(ReadProductFile(&list, "C:\\PKG\\FIX\\EMPTY"), 18);
    EXPECT_EQ(list, nullptr);
}

TEST_F(ProductFiles, ReleasingAProductLeavesItsTargetDirectories) {
    ASSERT_EQ(ReadOne(SimpleProduct("Released")), 0);
    DirectoryNode* targets = nullptr;
    AppendDirectoryNode("C:\\APPS", &targets);
    // The product only points to these nodes. The test made them and frees them at its end, after
    // the product is gone.
    list->targetDirectories = targets;
    PackageProduct* product = list;
    // Taken out of the fixture's hands, since TearDown would otherwise release the product a
    // second time.
    list = nullptr;
    ReleasePackageProduct(product);
    // Walks the nodes after the release, which is only valid because the release left them alone.
    EXPECT_EQ(NodePaths(targets), (std::vector<std::string>{"C:\\APPS"}));
    FreeDirectoryNodes(&targets);
}

TEST_F(ProductFiles, EveryTruncationOfAProductFileIsMalformed) {
    std::vector<uint8_t> full = BuildProductFile(SimpleProduct("Whole"));
    // Every length from 0 to one byte short of the whole gets a directory of its own, L0, L1 and
    // so on, so one machine and one Load serve them all. Length 0 is an empty file, which is
    // malformed (1) and not missing (18).
    for (size_t length = 0; length < full.size(); ++length) {
        std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<long>(length));
        m.File("C:\\CUT\\L" + std::to_string(length) + "\\KVT$PROD.001", cut);
    }
    m.File("C:\\CUT\\WHOLE\\KVT$PROD.001", full);
    m.Load();
    for (size_t length = 0; length < full.size(); ++length) {
        SCOPED_TRACE(length);
        std::string directory = "C:\\CUT\\L" + std::to_string(length);
        EXPECT_EQ(ReadProductFile(&list, directory.c_str()), 1);
        // Still null after each refusal, so the same `list` can be passed to the next read.
        EXPECT_EQ(list, nullptr);
    }
    // The uncut file is accepted, so the refusals above come from the cut alone, down to the loss
    // of a single last byte.
    EXPECT_EQ(ReadProductFile(&list, "C:\\CUT\\WHOLE"), 0);
    EXPECT_NE(list, nullptr);
}

// Every field of the header, the level table and the entries is read from
// its own offset, and each part is found wherever the header says it lies.
TEST_F(ProductFiles, ReadsEveryFieldWhereverThePartsLie) {
    // The values differ from field to field, and the two bytes of each word differ too, so that a
    // wrong offset or a swapped byte order changes the result.
    const LevelTableFields level{.systemId = 0x3456,
                                 .edition = 2,
                                 .version = 0x45,
                                 .revision = 6,
                                 .updateWord = 0x789A,
                                 .currentLevel = "CD06000_",
                                 .previousLevel = "CD05000_",
                                 .title = "Every Field",
                                 .componentId = "987654321",
                                 .refresh = 3,
                                 .unreadFill = 0x5C};
    // The size has four different bytes, 01 02 03 04, for the same reason. Neither flag that makes
    // the alternate name a file name is set, yet the field must be read as it stands.
    const FileEntryFields first{.name = "KERNEL.SYS",
                                .mediaName = "KERNEL.SY_",
                                .flagsA = CHECK_VERSION_EA | COLOUR_FILE,
                                .flagsB = CHECK_STAMP | IN_NAMED_DIRECTORY,
                                .alternateName = "KERNEL.OLD",
                                .size = 0x01020304,
                                .date = 0x1A2B,
                                .time = 0x3C4D,
                                .diskette = 0x0506,
                                .machine = {0xF8, 9, 1},
                                .stamp = "1.30.6050",
                                .unread = 0x77};
    const FileEntryFields second{.name = "ZED.DLL", .mediaName = "ZED.DL_", .size = 9};
    ProductFileLayout base{
        .level = level, .directories = {"\\APPS", "%BOOTDRIVE%:\\QRX"}, .entries = {first, second}};
    // Entries first at an odd offset, then the list, the table last.
    ProductFileLayout reversed = base;
    // The entries start at 141 and take 2 * ENTRY_SIZE bytes; five unused bytes follow, then the
    // list. The table comes three bytes after the end of the list. With these gaps no part begins
    // where the one before it ends, so a reader that ignored the offsets in the header would miss
    // them.
    const uint32_t listAt = 141 + 2 * ENTRY_SIZE + 5;
    reversed.fileEntryOffset = 141;
    reversed.directoryListOffset = listAt;
    reversed.levelTableOffset = listAt + DirectoryListBytes(base.directories).size() + 3;
    reversed.fill = 0xEE;
    ProductFileLayout farTable = base;
    // Far behind the other parts, so the table can only be reached through its offset.
    farTable.levelTableOffset = 4000;
    farTable.fill = 0xEE;
    struct Case {
        const char* what;
        ProductFileLayout layout;
    } cases[] = {{"default layout", base}, {"parts reversed", reversed}, {"table far", farTable}};

    auto text = [](const char* field) { return std::string(field, strnlen(field, 13)); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MachineFixture machine;
        machine.Drive('C').File("C:\\PKG\\FIX\\P\\KVT$PROD.001", BuildProductFile(c.layout));
        machine.Load();
        PackageProduct* products = nullptr;
        ASSERT_EQ(ReadProductFile(&products, "C:\\PKG\\FIX\\P"), 0);
        LevelData expected = MakeLevelData(level);
        // Compares the whole record at once, so no field of the level table can be forgotten here.
        EXPECT_EQ(std::memcmp(&products->levelData, &expected, sizeof expected), 0);
        EXPECT_EQ(NodePaths(products->defaultDirectories),
                  (std::vector<std::string>{"\\APPS", "C:\\QRX"}));
        ASSERT_NE(products->files, nullptr);
        const PackageFileEntry& e = products->files->entry;
        EXPECT_EQ(text(e.name), first.name);
        EXPECT_EQ(text(e.alternateName), first.alternateName);
        EXPECT_EQ(text(e.mediaName), first.mediaName);
        // The unary plus hands EXPECT_EQ a copy of the value, as the macro would otherwise take a
        // reference to the field inside the record.
        EXPECT_EQ(+e.size, first.size);
        EXPECT_EQ(+e.date, first.date);
        EXPECT_EQ(+e.time, first.time);
        EXPECT_EQ(+e.diskette, first.diskette);
        EXPECT_EQ(+e.flagsA, first.flagsA);
        // The stored flags must survive beside the TO_UPDATE that the reader adds.
        EXPECT_EQ(+e.flagsB, first.flagsB | TO_UPDATE);
        EXPECT_EQ(std::memcmp(e.machine, first.machine, 3), 0);
        EXPECT_EQ(text(e.stamp), first.stamp);
        // The second entry shows that the reader steps on by the right entry size from wherever
        // the first one lies.
        ASSERT_NE(products->files->next, nullptr);
        EXPECT_EQ(text(products->files->next->entry.name), second.name);
        EXPECT_EQ(+products->files->next->entry.size, second.size);
        ReleasePackageProducts(&products);
    }
}
