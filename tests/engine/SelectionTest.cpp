// The selection operations: the product line with the twin rule, the
// directories a product's texts select, the product list's selection
// carried to the records, a drive's directories shown and hidden, and the
// Service command's checks.

#include "engine/Selection.h"

#include "base/PersonPort.h"
#include "drives/DriveRecord.h"
#include "products/ProductFile.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/FakePerson.h"
#include "tests/support/MachineFixture.h"
#include "tools/mkpkg/ProductFileWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The defaults describe one product identity. Version 0x13 with revision 0 prints as 1.30: the two
// hex digits give 1 and 3, and the revision gives the last digit. A test changes single fields of
// the result, so two products differ only in what the test is about.
LevelTableFields Fields(const char* title = "Spreadsheet", const char* level = "XR05010_") {
    return {.systemId = 0x2000,
            .edition = 0,
            .version = 0x13,
            .revision = 0,
            .currentLevel = level,
            .title = title,
            .componentId = "COMP00001"};
}

// Products and package products kept for release; the list order is the
// order they were made in.
class Records {
  public:
    // Installed products are released first, while the package products they were paired with
    // still exist.
    ~Records() {
        for (ProductRecord* p : installed_)
            ReleaseProductRecord(p);
        for (PackageProduct* p : packages_)
            ReleasePackageProduct(p);
    }
    // Each new record is hung on the next pointer of the one before it, so the vector and the
    // linked list keep the same order. The vectors hold pointers, so their growth leaves the
    // records and the links where they are.
    PackageProduct* Package(std::initializer_list<const char*> specs = {},
                            const LevelTableFields& fields = Fields()) {
        packages_.push_back(NewPackage(MakeLevelData(fields), specs));
        if (packages_.size() > 1)
            packages_[packages_.size() - 2]->next = packages_.back();
        return packages_.back();
    }
    // A null package makes an unpaired product. The path is that of the level file, and its drive
    // and directory decide how relative directory texts resolve. The own texts belong to the
    // product itself, apart from those of its package product.
    ProductRecord* Installed(const char* path, PackageProduct* package,
                             std::initializer_list<const char*> own = {},
                             const LevelTableFields& fields = Fields()) {
        installed_.push_back(NewInstalled(path, package, own, MakeLevelData(fields)));
        if (installed_.size() > 1)
            installed_[installed_.size() - 2]->next = installed_.back();
        return installed_.back();
    }
    // The first record is the head of the whole chain; with nothing made yet the list is null,
    // which the tested functions accept as an empty list.
    ProductRecord* Products() const { return installed_.empty() ? nullptr : installed_.front(); }
    PackageProduct* Packages() const { return packages_.empty() ? nullptr : packages_.front(); }

  private:
    std::vector<PackageProduct*> packages_;
    std::vector<ProductRecord*> installed_;
};

// Owns a directory list built from paths, with its nodes marked as listed. The destructor frees
// the chain through head, so an object of this class must not be copied.
class Directories {
  public:
    explicit Directories(std::initializer_list<const char*> paths) : head(DirectoryList(paths)) {
        for (DirectoryNode* n = head; n; n = n->next)
            n->listed = 1;
    }
    ~Directories() { FreeDirectoryNodes(&head); }
    // The comparison is exact, including case. Callers dereference the result at once, so the path
    // has to be one of those given to the constructor; any other records a test failure and gives
    // null.
    DirectoryNode* Node(const char* path) const {
        for (DirectoryNode* n = head; n; n = n->next)
            if (std::string(n->path) == path)
                return n;
        ADD_FAILURE() << "no node " << path;
        return nullptr;
    }
    // Collects in list order and looks at the selected flag alone, so the expected paths in the
    // tests must follow the order of the list.
    std::vector<std::string> Selected() const {
        std::vector<std::string> paths;
        for (DirectoryNode* n = head; n; n = n->next)
            if (n->selected)
                paths.push_back(n->path);
        return paths;
    }
    DirectoryNode* head;
};

using Paths = std::vector<std::string>;

// Takes the nodes whatever their flags are, which lets a test show that no directory was added to
// a list or lost from it.
Paths NodePathsOf(const DirectoryNode* list) {
    Paths paths;
    for (const DirectoryNode* n = list; n; n = n->next)
        paths.push_back(n->path);
    return paths;
}

} // namespace

// The full path appears only when another paired product has the same identity on the same drive.
// The level plays no part: XR05999_ beside XR05010_ still makes a twin, while another component,
// another drive or a missing package does not.
TEST(ProductLine, EndsWithTheDriveOrWithTheFullPathOfATwin) {
    LevelTableFields otherComponent = Fields();
    otherComponent.componentId = "COMP00002";
    LevelTableFields otherLevel = Fields("Spreadsheet", "XR05999_");
    struct Case {
        const char* name;
        LevelTableFields second;
        const char* secondPath;
        bool secondPaired;
        const char* expected; // the first product's line
    } cases[] = {
        {"alone", {}, nullptr, false, "Spreadsheet 1.30 (C:)"},
        {"twin on the same drive", Fields(), "C:\\COPY\\SYSLEVEL.SPR", true,
         "Spreadsheet 1.30 (C:\\APP\\SYSLEVEL.SPR)"},
        {"twin at another level is still a twin", otherLevel, "C:\\COPY\\SYSLEVEL.SPR", true,
         "Spreadsheet 1.30 (C:\\APP\\SYSLEVEL.SPR)"},
        {"same identity on another drive", Fields(), "D:\\APP\\SYSLEVEL.SPR", true,
         "Spreadsheet 1.30 (C:)"},
        {"another component on the drive", otherComponent, "C:\\COPY\\SYSLEVEL.SPR", true,
         "Spreadsheet 1.30 (C:)"},
        {"an unpaired twin does not count", Fields(), "C:\\COPY\\SYSLEVEL.SPR", false,
         "Spreadsheet 1.30 (C:)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh records for each case keep the products of an earlier case from counting as twins.
        Records r;
        PackageProduct* package = r.Package();
        ProductRecord* first = r.Installed("C:\\APP\\SYSLEVEL.SPR", package);
        // A null second path leaves the first product alone in the list.
        if (c.secondPath)
            r.Installed(c.secondPath, c.secondPaired ? package : nullptr, {}, c.second);
        char line[PRODUCT_LINE_SIZE];
        FormatProductLine(first, r.Products(), line);
        EXPECT_STREQ(line, c.expected);
        // The expected line also gives the expected answer here: the level file's name stands in
        // it only when the twin rule chose the full path, so the line and the predicate must
        // agree.
        EXPECT_EQ(ProductHasTwin(first, r.Products()),
                  std::string(c.expected).find("SYSLEVEL") != std::string::npos);
    }
}

TEST(ProductLine, ShowsTheRefreshAndCutsAtTheLineSize) {
    Records r;
    LevelTableFields refreshed = Fields("Editor");
    // Version 0x20 gives 2.0, revision 1 follows directly as the next digit, and refresh 3 is
    // added after a second point, which makes 2.01.3. The other lines, with no refresh set, end
    // after the revision.
    refreshed.version = 0x20;
    refreshed.revision = 1;
    refreshed.refresh = 3;
    ProductRecord* product = r.Installed("D:\\ED\\SYSLEVEL.ED", r.Package(), {}, refreshed);
    char line[PRODUCT_LINE_SIZE];
    FormatProductLine(product, r.Products(), line);
    EXPECT_STREQ(line, "Editor 2.01.3 (D:)");

    // A title that fills its 80 bytes without a zero, and a long path of a twin.
    std::string title(80, 'T');
    // The path has 3 + 240 + 11 = 254 characters. Uncut, the line would take 80 for the title, 7
    // for the version and opening bracket, 254 for the path and 1 for the closing bracket, 342 in
    // all. The twin is needed because without it only the drive would be printed.
    std::string path = "C:\\" + std::string(240, 'P') + "\\SYSLEVEL.X";
    Records twins;
    PackageProduct* package = twins.Package();
    ProductRecord* a = twins.Installed(path.c_str(), package, {}, Fields(title.c_str()));
    twins.Installed("C:\\B\\SYSLEVEL.X", package, {}, Fields(title.c_str()));
    // The buffer is filled beforehand so that a zero found in it can only come from the
    // formatting.
    std::memset(line, 'x', sizeof line);
    FormatProductLine(a, twins.Products(), line);
    // The text must fill the buffer up to its last byte, which holds the closing zero.
    EXPECT_EQ(std::strlen(line), PRODUCT_LINE_SIZE - 1u);
    // The 80 title characters, a space and the first version digit make 82. This shows that
    // reading the unterminated title stopped at its field's end and did not run into the data
    // behind it.
    EXPECT_EQ(std::string(line, 82), title + " 1");
}

// Identity means system, edition, version, revision and all nine bytes of the component, compared
// with case. Levels, title, update word and refresh may differ between two records of the same
// product.
TEST(ProductLine, SameLevelDataComparesTheIdentityOnly) {
    struct Case {
        const char* name;
        std::function<void(LevelTableFields&)> change;
        bool same;
    } cases[] = {
        {"levels and title",
         [](LevelTableFields& f) { f.currentLevel = "ZZ99999_", f.title = "Other"; }, true},
        {"update word and refresh", [](LevelTableFields& f) { f.updateWord = 7, f.refresh = 1; },
         true},
        {"system", [](LevelTableFields& f) { f.systemId = 0x1000; }, false},
        {"edition", [](LevelTableFields& f) { f.edition = 1; }, false},
        {"version", [](LevelTableFields& f) { f.version = 0x14; }, false},
        {"revision", [](LevelTableFields& f) { f.revision = 1; }, false},
        {"component ninth byte", [](LevelTableFields& f) { f.componentId = "COMP00002"; }, false},
        {"component case", [](LevelTableFields& f) { f.componentId = "comp00001"; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LevelTableFields changed = Fields();
        c.change(changed);
        // Both sides come from the same defaults, so the one change of the case is the only
        // difference that can decide the result.
        LevelData a = MakeLevelData(Fields()), b = MakeLevelData(changed);
        EXPECT_EQ(SameLevelData(&a, &b), c.same);
    }
}

class ProductDirectories : public ::testing::Test {
  protected:
    void SetUp() override {
        // The folders really exist on this machine because DriveIsReferenced depends on them: a
        // text naming a missing path does not reference its drive. No drive F is made, so it can
        // stand for an absent one.
        m.Drive('C').Drive('D').Drive('E');
        m.Folder("C:\\APPS\\SUB").Folder("C:\\APPSX").Folder("C:\\TOOLS\\BIN").Folder("D:\\APPS");
        m.Folder("D:\\OTHER").Folder("E:\\DATA");
        m.Load();
    }
    // The directories the one text selects, from a list ordered by drive.
    Paths SelectedBy(const char* text, bool own = false) {
        // The level file lies in C:\TOOLS, which fixes the relative texts: \TOOLS\BIN resolves on
        // drive C and .\BIN becomes C:\TOOLS\BIN. The flag decides whether the text is attached to
        // the installed product or to its package product.
        Records r;
        ProductRecord* product = own ? r.Installed("C:\\TOOLS\\SYSLEVEL.T", r.Package(), {text})
                                     : r.Installed("C:\\TOOLS\\SYSLEVEL.T", r.Package({text}));
        // C:\APPSX shares its first letters with C:\APPS, so a tree match that compared only the
        // prefix, without the backslash after it, would be caught.
        Directories list{"C:\\APPS", "C:\\APPS\\SUB", "C:\\APPSX", "C:\\TOOLS\\BIN",
                         "D:\\APPS", "D:\\OTHER",     "E:\\DATA"};
        SelectProductDirectories(product, list.head);
        return list.Selected();
    }
    MachineFixture m;
};

// A text without a star selects just the directory it names, and one ending in \* selects that
// directory and those below it. A text that matches no node selects nothing.
TEST_F(ProductDirectories, EachKindOfTextSelectsItsDirectories) {
    struct Case {
        const char* text;
        Paths selected;
    } cases[] = {
        {"C:\\APPS", {"C:\\APPS"}},
        {"c:\\apps", {"C:\\APPS"}}, // a lower-case drive letter still finds its drive
        {"C:\\APPS\\*", {"C:\\APPS", "C:\\APPS\\SUB"}}, // not the sibling C:\APPSX
        {"C:\\*", {"C:\\APPS", "C:\\APPS\\SUB", "C:\\APPSX", "C:\\TOOLS\\BIN"}},
        {"\\TOOLS\\BIN", {"C:\\TOOLS\\BIN"}},   // the level file's drive
        {".\\BIN", {"C:\\TOOLS\\BIN"}},         // the level file's directory
        {"+:\\APPS", {"C:\\APPS", "D:\\APPS"}}, // every drive
        {"+:\\APPS\\*", {"C:\\APPS", "C:\\APPS\\SUB", "D:\\APPS"}},
        {"D:\\*", {"D:\\APPS", "D:\\OTHER"}},
        {"E:\\DATA", {"E:\\DATA"}},
        {"C:\\MISSING", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SelectedBy(c.text), c.selected);
    }
    EXPECT_EQ(SelectedBy("D:\\OTHER", true), Paths{"D:\\OTHER"}) << "the product's own texts";
}

// Selecting for a product only adds. Neither D:\APPS nor C:\APPSX is named by its texts, yet both
// keep their mark, so the texts of several products can be applied one after another to the same
// list.
TEST_F(ProductDirectories, AlreadySelectedDirectoriesStaySelected) {
    Records r;
    ProductRecord* product = r.Installed("C:\\TOOLS\\SYSLEVEL.T", r.Package({"C:\\APPS"}));
    Directories list{"C:\\APPS", "C:\\APPSX", "D:\\APPS"};
    list.Node("D:\\APPS")->selected = 1;
    list.Node("C:\\APPSX")->selected = 1;
    SelectProductDirectories(product, list.head);
    EXPECT_EQ(list.Selected(), (Paths{"C:\\APPS", "C:\\APPSX", "D:\\APPS"}));
}

// A drive counts as referenced when a text of a paired product resolves to an existing path on it.
// For example +:\APPS gives C and D, since E has no such folder.
TEST_F(ProductDirectories, DriveIsReferencedByTheTextsOfPairedProducts) {
    struct Case {
        const char* name;
        const char* text;
        bool paired;
        const char* referenced; // the drives among C, D, E, F
    } cases[] = {
        {"a drive path", "D:\\OTHER", true, "D"},
        {"a lower-case drive path", "e:\\data", true, "E"},
        {"a backslash text on the level file's drive", "\\APPS", true, "C"},
        {"any drive where the path exists", "+:\\APPS", true, "CD"},
        {"any drive, a tree", "+:\\DATA\\*", true, "E"},
        {"a path that does not exist", "D:\\MISSING", true, ""},
        {"an unpaired product", "D:\\OTHER", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Records r;
        // The text is the product's own in each case, so the unpaired case shows that a product
        // without a package is passed over even though its text names an existing folder.
        r.Installed("C:\\TOOLS\\SYSLEVEL.T", c.paired ? r.Package() : nullptr, {c.text});
        std::string referenced;
        // Each letter is asked separately and the hits are joined in this order, so the expected
        // string must be in the order C, D, E, F.
        for (char letter : std::string("CDEF"))
            if (DriveIsReferenced(letter, r.Products()))
                referenced += letter;
        EXPECT_EQ(referenced, c.referenced);
    }
    Records r;
    // The two texts name different drives, so each answer below can come from only one of the two
    // sources.
    r.Installed("C:\\TOOLS\\SYSLEVEL.T", r.Package({"E:\\DATA"}), {"D:\\OTHER"});
    EXPECT_TRUE(DriveIsReferenced('E', r.Products())) << "the package product's texts count too";
    EXPECT_TRUE(DriveIsReferenced('D', r.Products()));
}

// The product list's selected lines, as the interface hands them over.
class ProductListSelection : public ::testing::Test {
  protected:
    void SetUp() override {
        m.Drive('C').Folder("C:\\ALPHA").Folder("C:\\BETA").Folder("C:\\HAND").Folder("C:\\BOTH");
        m.Load();
        // Alpha and Beta are listed and selected, as the search leaves them;
        // the unpaired product has no line.
        alpha = r.Installed("C:\\ALPHA\\SYSLEVEL.A", r.Package({"C:\\ALPHA", "C:\\BOTH"}));
        unpaired = r.Installed("C:\\X\\SYSLEVEL.X", nullptr);
        unpaired->selected = 0;
        beta = r.Installed("C:\\BETA\\SYSLEVEL.B", r.Package({"C:\\BETA", "C:\\BOTH"}));
        alpha->listIndex = 0;
        beta->listIndex = 1;
        for (const char* path : {"C:\\ALPHA", "C:\\BETA", "C:\\BOTH"}) {
            dirs.Node(path)->selected = 1;
            dirs.Node(path)->preselected = 1;
        }
        dirs.Node("C:\\HAND")->selected = 1; // chosen by hand
    }

    void Apply(std::vector<int16_t> lines) {
        ApplyProductSelection(ListSelection{lines.data(), uint16_t(lines.size())}, r.Products(),
                              dirs.head);
    }

    MachineFixture m;
    Records r;
    ProductRecord *alpha = nullptr, *beta = nullptr, *unpaired = nullptr;
    Directories dirs{"C:\\ALPHA", "C:\\BETA", "C:\\BOTH", "C:\\HAND"};
};

TEST_F(ProductListSelection, DeselectingAProductRebuildsTheDefaultSelection) {
    Apply({1});
    EXPECT_EQ(alpha->selected, 0);
    EXPECT_EQ(beta->selected, 1);
    EXPECT_EQ(unpaired->selected, 0);
    // Alpha's directory goes; the shared one comes back through Beta; the
    // one chosen by hand stays.
    EXPECT_EQ(dirs.Selected(), (Paths{"C:\\BETA", "C:\\BOTH", "C:\\HAND"}));
}

TEST_F(ProductListSelection, ReselectingAProductSelectsItsDirectoriesAgain) {
    Apply({});
    EXPECT_EQ(dirs.Selected(), Paths{"C:\\HAND"});
    EXPECT_FALSE(SelectionComplete(dirs.head, r.Products()));

    Apply({1});
    EXPECT_EQ(alpha->selected, 0);
    EXPECT_EQ(beta->selected, 1);
    EXPECT_EQ(dirs.Selected(), (Paths{"C:\\BETA", "C:\\BOTH", "C:\\HAND"}));
}

TEST_F(ProductListSelection, NoChangeLeavesTheDirectoriesAsTheyAre) {
    dirs.Node("C:\\BOTH")->selected = 0; // deselected in the directory dialog
    Apply({0, 1});
    EXPECT_EQ(dirs.Selected(), (Paths{"C:\\ALPHA", "C:\\BETA", "C:\\HAND"}));
}

// The conditions are met one at a time: at first only a product is selected, then a directory too,
// then the directory without the product. Empty lists fail as well.
TEST(ServiceChecks, SelectionCompleteNeedsADirectoryAndAProduct) {
    Records r;
    ProductRecord* product = r.Installed("C:\\A\\SYSLEVEL.A", r.Package());
    Directories dirs{"C:\\A", "C:\\B"};
    EXPECT_FALSE(SelectionComplete(dirs.head, r.Products()));
    dirs.Node("C:\\B")->selected = 1;
    EXPECT_TRUE(SelectionComplete(dirs.head, r.Products()));
    product->selected = 0;
    EXPECT_FALSE(SelectionComplete(dirs.head, r.Products()));
    EXPECT_FALSE(SelectionComplete(nullptr, nullptr));
}

// Only selected products are compared with their package product's current level, without regard
// to case but over all eight characters: XR05010A is not XR05010_.
TEST(ServiceChecks, AllAtPackageLevelComparesTheSelectedProductsLevels) {
    struct Case {
        const char* name;
        const char* installed;
        uint16_t selected;
        bool atLevel;
    } cases[] = {
        {"equal", "XR05010_", 1, true},
        {"equal but for case", "xr05010_", 1, true},
        {"lower", "XR05009_", 1, false},
        {"differs in the eighth character", "XR05010A", 1, false},
        {"lower but not selected", "XR05009_", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Records r;
        PackageProduct* package = r.Package({}, Fields("P", "XR05010_"));
        // The first product is at the package level, so the second alone decides each case, and a
        // check that stopped after the first would miss it.
        r.Installed("C:\\A\\SYSLEVEL.A", package, {}, Fields("P", "XR05010_"));
        r.Installed("C:\\B\\SYSLEVEL.B", package, {}, Fields("P", c.installed))->selected =
            c.selected;
        EXPECT_EQ(AllAtPackageLevel(r.Products()), c.atLevel);
    }
    // With no product there is none that differs, so the answer is true.
    EXPECT_TRUE(AllAtPackageLevel(nullptr));
}

// A drive added or removed in the drive dialog.
class DriveDirectories : public ::testing::Test {
  protected:
    void SetUp() override {
        m.Drive('C').Drive('D').Drive('E').Drive('Z');
        m.File("D:\\APP\\ALPHA.DLL", "x").File("D:\\OTHER\\ALPHA.DLL", "x");
        m.Folder("E:\\NOTHING");
        ProductFileLayout product{
            .level = {.currentLevel = "XR05010_", .title = "Alpha"},
            .directories = {"D:\\APP"},
            .entries = {FileEntryFields{.name = "ALPHA.DLL", .mediaName = "ALPHA.DL_"}}};
        m.File("Z:\\PKG\\FIX\\P1\\KVT$PROD.001", BuildProductFile(product));
        m.Load();
        ASSERT_EQ(ReadPackageProducts(&package, "Z:\\PKG"), 0);
        ASSERT_NE(package, nullptr);
        installed = NewInstalled("C:\\APP\\SYSLEVEL.A", package);
        reports.clear();
        ConnectFakePerson(RecordReport);
    }
    void TearDown() override {
        ConnectPersonPort(nullptr);
        FreeDirectoryNodes(&directories);
        ReleaseProductRecord(installed);
        while (package) {
            PackageProduct* next = package->next;
            ReleasePackageProduct(package);
            package = next;
        }
    }
    static DriveRecord Drive(char letter) {
        DriveRecord drive{};
        drive.letter = letter;
        drive.listIndex = -1;
        return drive;
    }
    struct Report {
        uint16_t code, textId, flags;
        std::string argument;
    };
    static uint16_t RecordReport(uint16_t code, uint16_t textId, uint16_t, const MessageArgument* a,
                                 uint16_t count, uint16_t flags, uint32_t) {
        reports.push_back({code, textId, flags, count > 0 && a[0].text ? a[0].text : ""});
        return 0;
    }

    MachineFixture m;
    PackageProduct* package = nullptr;
    ProductRecord* installed = nullptr;
    DirectoryNode* directories = nullptr;
    static inline std::vector<Report> reports;
};

TEST_F(DriveDirectories, ANewDriveIsSearchedAndItsClaimedDirectoriesSelected) {
    // Nodes on C and E stand around the place where D belongs, so the search must insert its finds
    // between them and not merely append them.
    AppendDirectoryNode("C:\\KEPT", &directories);
    AppendDirectoryNode("E:\\LATER", &directories);
    DriveRecord d = Drive('D');
    ASSERT_TRUE(ShowDriveDirectories(&d, &directories, package, installed));
    EXPECT_EQ(d.inspected, 1);
    EXPECT_EQ(d.empty, 0);
    struct Expected {
        const char* path;
        uint16_t listed, selected;
    } expected[] = {
        {"C:\\KEPT", 0, 0}, {"D:\\APP", 1, 1}, {"D:\\OTHER", 1, 0}, {"E:\\LATER", 0, 0}};
    // The list and the table are walked side by side. The check for null stops the test before a
    // short list is dereferenced, and the check after the loop catches nodes beyond the expected
    // four.
    DirectoryNode* node = directories;
    for (const Expected& e : expected) {
        ASSERT_NE(node, nullptr);
        SCOPED_TRACE(e.path);
        EXPECT_STREQ(node->path, e.path);
        EXPECT_EQ(node->listed, e.listed);
        EXPECT_EQ(node->selected, e.selected);
        node = node->next;
    }
    EXPECT_EQ(node, nullptr);
    EXPECT_TRUE(reports.empty());

    // Hidden, and shown again: no second search, the selection made afresh.
    HideDriveDirectories('D', directories);
    // The sum is zero only when both flags are clear. Hiding keeps the nodes in the list, which is
    // what makes showing them again possible without a search.
    for (DirectoryNode* n = directories; n; n = n->next)
        EXPECT_EQ(n->listed + n->selected, 0) << n->path;
    // A second search would find this new folder. It must not appear in the list below, because
    // the drive is already marked as inspected.
    m.File("D:\\THIRD\\ALPHA.DLL", "x");
    ASSERT_TRUE(ShowDriveDirectories(&d, &directories, package, installed));
    EXPECT_EQ(NodePathsOf(directories), (Paths{"C:\\KEPT", "D:\\APP", "D:\\OTHER", "E:\\LATER"}));
    // The second node is D:\APP. Hiding cleared its flag, so the mark can only come from the
    // selection made on showing the drive again.
    EXPECT_EQ(directories->next->selected, 1);
}

// An empty drive is still a finished search, so both flags are set and no node is made. The second
// call gives the same answer.
TEST_F(DriveDirectories, ADriveWithoutDirectoriesToUpdateIsEmpty) {
    DriveRecord e = Drive('E');
    EXPECT_FALSE(ShowDriveDirectories(&e, &directories, package, installed));
    EXPECT_EQ(e.inspected, 1);
    EXPECT_EQ(e.empty, 1);
    EXPECT_EQ(directories, nullptr);
    EXPECT_FALSE(ShowDriveDirectories(&e, &directories, package, installed)) << "stays empty";
}

TEST_F(DriveDirectories, AFailedSearchIsReportedWithTheDriveLetter) {
    // The failure must give one report and a false result, with the letter as its argument so that
    // the message can name the drive.
    DriveRecord missing = Drive('Q'); // not in the machine: its root cannot be read
    EXPECT_FALSE(ShowDriveDirectories(&missing, &directories, package, installed));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].code, 0);
    EXPECT_EQ(reports[0].textId, 148);
    EXPECT_EQ(reports[0].flags, ERR_FATAL | ERR_ALLOW_EXIT);
    EXPECT_EQ(reports[0].argument, "Q");
}

TEST_F(DriveDirectories, HidingADriveLeavesTheOthers) {
    AppendDirectoryNode("D:\\APP", &directories);
    AppendDirectoryNode("E:\\APP", &directories);
    // The two nodes differ only in their drive letter, so the letter alone decides which one is
    // cleared.
    for (DirectoryNode* n = directories; n; n = n->next)
        n->listed = n->selected = 1;
    HideDriveDirectories('D', directories);
    EXPECT_EQ(directories->listed + directories->selected, 0);
    // A sum of 2 means that both flags of the node on E are still set.
    EXPECT_EQ(directories->next->listed + directories->next->selected, 2);
}
