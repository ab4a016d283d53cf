// The level views and the directory and drive dialogs on a headless
// shell: the level texts letter for letter, the clipboard, what OK and
// Cancel leave in the directory and drive records, message 33, where the
// dialogs open, and how they look.

#include "ui/SelectionDialogs.h"

#include "base/ServiceState.h"
#include "drives/DirectoryNode.h"
#include "drives/DirectoryWalk.h"
#include "drives/DriveRecord.h"
#include "engine/Selection.h"
#include "platform/shell/Dialog.h"
#include "platform/shell/Input.h"
#include "products/PackageProduct.h"
#include "products/ProductRecord.h"
#include "products/Release.h"
#include "tests/controls/ControlsFixture.h"
#include "tests/controls/Snapshot.h"
#include "tests/support/MachineFixture.h"
#include "tests/support/PoolReleaseAtEnd.h"
#include "tests/support/RecordsFromFields.h"
#include "ui/DialogFrame.h"
#include "ui/LevelViews.h"
#include "ui/ProductListSelection.h"
#include "ui/SelectDirectoriesDialog.h"
#include "ui/SelectDrivesDialog.h"
#include "ui/SelectionRecord.h"
#include "ui/SelectionTemplates.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

using namespace qrx;

namespace {

using Lines = std::vector<std::string>;

// Spells out the fields of one level record. The views print the version byte digit by digit,
// followed by the revision: 0x13 with revision 0 reads 1.30, and 0x20 with revision 1 and refresh
// 2 reads 2.01.2. Editions 0 and 1 print an edition name, while 7 and 9, also used below, print
// the word Version.
LevelTableFields Level(const char* title, uint8_t edition, uint8_t version, uint8_t revision,
                       uint8_t refresh, const char* componentId, const char* level) {
    return {.systemId = 0x2000,
            .edition = edition,
            .version = version,
            .revision = revision,
            .currentLevel = level,
            .title = title,
            .componentId = componentId,
            .refresh = refresh};
}

// The run's lists for one test, in the order they were made.
class Lists {
  public:
    // Releases the four lists record by record. The next pointer is read before each release,
    // since the record must not be touched afterwards. Product and package records go through
    // their own release functions because they own pool texts and level data; a drive record gets
    // nothing attached here, so a plain PoolFree is enough.
    ~Lists() {
        for (ProductRecord* p = products; p;) {
            ProductRecord* next = p->next;
            ReleaseProductRecord(p);
            p = next;
        }
        for (PackageProduct* p = packages; p;) {
            PackageProduct* next = p->next;
            ReleasePackageProduct(p);
            p = next;
        }
        FreeDirectoryNodes(&directories);
        for (DriveRecord* d = drives; d;) {
            DriveRecord* next = d->next;
            PoolFree(d);
            d = next;
        }
    }
    // Makes a product as the service package carries it. With a spec, the product also claims that
    // directory by default, which is how D:\X comes to be selected once drive D is chosen in the
    // directory dialog.
    PackageProduct* Package(const LevelTableFields& fields, const char* spec = nullptr) {
        auto* p = static_cast<PackageProduct*>(PoolAlloc(sizeof(PackageProduct)));
        // Zeroing leaves next null, and both Append and the destructor's loop rely on that to find
        // the end of the list. It also leaves defaultDirectories empty when no spec is given.
        std::memset(p, 0, sizeof *p);
        p->path = PoolCopyText("A:\\FIX\\P\\KVT$PROD.001");
        p->levelData = MakeLevelData(fields);
        if (spec)
            AppendDirectoryNode(spec, &p->defaultDirectories);
        Append(&packages, p);
        return p;
    }
    // Makes a product found on the machine. A package pairs it with its new level and marks it
    // selected; with a null package it is unpaired and unselected, and the current levels view
    // puts it after the hyphens.
    ProductRecord* Installed(const char* path, const LevelTableFields& fields,
                             PackageProduct* package) {
        auto* p = static_cast<ProductRecord*>(PoolAlloc(sizeof(ProductRecord)));
        std::memset(p, 0, sizeof *p);
        p->path = PoolCopyText(path);
        p->levelData = MakeLevelData(fields);
        // Zero would be the index of a list box's first line, so a product without a line must be
        // given -1 explicitly after the memset.
        p->listIndex = -1;
        p->packageProduct = package;
        p->selected = package ? 1 : 0;
        Append(&products, p);
        return p;
    }
    // The node is added through AppendDirectoryNode and then fetched by walking to the tail. The
    // two flags are separate: listed decides whether the directory dialog offers the path,
    // selected whether its line is chosen.
    DirectoryNode* Directory(const char* path, uint16_t listed, uint16_t selected) {
        AppendDirectoryNode(path, &directories);
        DirectoryNode* node = directories;
        while (node->next)
            node = node->next;
        node->listed = listed;
        node->selected = selected;
        return node;
    }
    // With inspected 0 the drive counts as not yet searched, and the search happens when it is
    // chosen in the drive dialog. The empty mark starts at 0 through the memset.
    DriveRecord* Drive(char letter, uint16_t selected, uint16_t inspected) {
        auto* d = static_cast<DriveRecord*>(PoolAlloc(sizeof(DriveRecord)));
        std::memset(d, 0, sizeof *d);
        d->letter = letter;
        d->listIndex = -1;
        d->selected = selected;
        d->inspected = inspected;
        Append(&drives, d);
        return d;
    }
    // Copies the heads of the products, packages and drives but passes the address of the
    // directory head. Call it once the first three lists have their first records; directories may
    // still be added afterwards, even to an empty list.
    SelectionRecord Record() { return {products, packages, &directories, drives}; }

    ProductRecord* products = nullptr;
    PackageProduct* packages = nullptr;
    DirectoryNode* directories = nullptr;
    DriveRecord* drives = nullptr;

  private:
    // Walks a pointer to the link itself, so an empty list needs no special case: the loop stops
    // at once and the head is written. The new record's own next must already be null. Order of
    // creation is kept, and tests count on it when they reach a record through next.
    template <typename T> static void Append(T** head, T* record) {
        while (*head)
            head = &(*head)->next;
        *head = record;
    }
};

// Runs the level views and the directory and drive dialogs with input from a second thread, the
// person, while the test's thread sits in the modal loop. Tests build their records in lists, hand
// them to a dialog through Run, and check afterwards what the dialog left in them.
class SelectionDialogs : public ControlsTest {
  protected:
    // The shell from the base fixture has to be up before the dialogs and their menus are
    // registered with it. The service state is global, so it is reset to keep one test's values
    // from reaching the next.
    void SetUp() override {
        ControlsTest::SetUp();
        ResetServiceState();
        ASSERT_TRUE(RegisterSelectionDialogs());
        ASSERT_TRUE(AddDialogFrameMenus(OWN_MODULE));
    }
    void TearDown() override { ControlsTest::TearDown(); }

    // Lets Run and ExpectDialogSnapshot take just the dialog id. Another dialog needs its case
    // here, or it would be opened with a null procedure.
    static WindowProc ProcedureOf(uint16_t id) {
        switch (id) {
        case DLG_CURRENT_LEVELS:
            return CurrentLevelsDialog;
        case DLG_NEW_LEVELS:
            return NewLevelsDialog;
        case DLG_SELECT_DIRECTORIES:
            return SelectDirectoriesDialog;
        case DLG_SELECT_DRIVES:
            return SelectDrivesDialog;
        default:
            return nullptr;
        }
    }

    // Two paired products with an unpaired one between them.
    void InstallThree() {
        // Each package level is one step above the installed one, XR05020_ against XR05010_, so
        // the two can be told apart in the texts. The unpaired product is installed second, which
        // makes the order in the view differ from the order in the list.
        PackageProduct* alpha =
            lists.Package(Level("Alpha Editor", 0, 0x13, 0, 0, "COMP00001", "XR05020_"));
        PackageProduct* beta =
            lists.Package(Level("Beta Base", 1, 0x13, 0, 0, "BETA00001", "BB02100_"));
        lists.Installed("C:\\ALPHA\\SYSLEVEL.ALP",
                        Level("Alpha Editor", 0, 0x13, 0, 0, "COMP00001", "XR05010_"), alpha);
        lists.Installed("D:\\SPARE\\SYSLEVEL.SPT",
                        Level("Spare Tool", 7, 0x20, 1, 2, "SPARE0001", "ST01000_"), nullptr);
        lists.Installed("C:\\BETA\\SYSLEVEL.BET",
                        Level("Beta Base", 1, 0x13, 0, 0, "BETA00001", "BB02000_"), beta);
    }

    // Runs a dialog modally on this thread while `act` runs as the person.
    uint32_t Run(uint16_t id, void* parameter, std::function<void()> act) {
        // The person must be started first, because DialogBox does not return until the dialog has
        // ended. For that reason an act begins by waiting for its dialog to be shown.
        Person(std::move(act));
        // The result is the dialog's own and does not tell OK from Cancel everywhere: the
        // directory dialog gives 1 for both, while the drive dialog gives 0 when nothing changed.
        uint32_t result =
            DialogBox(DESKTOP_WINDOW, NO_WINDOW, ProcedureOf(id), OWN_MODULE, id, parameter);
        // The person is wound up before the result goes back, since the acts write into the tests'
        // locals by reference and the tests read those as soon as Run returns.
        TearDownPerson();
        return result;
    }

    static Lines ListLines(WindowHandle list) {
        Lines lines;
        for (int32_t i = 0; i < ListCount(list); ++i)
            lines.push_back(ListText(list, i));
        return lines;
    }
    static Lines SelectedLines(WindowHandle list) {
        Lines lines;
        // Each call continues from the line found last, starting with LIST_FIRST and ending at
        // LIST_NONE. With nothing selected the first call gives LIST_NONE and the result is empty.
        for (int32_t i = ListNextSelected(list, LIST_FIRST); i != LIST_NONE;
             i = ListNextSelected(list, i))
            lines.push_back(ListText(list, i));
        return lines;
    }
    // Goes through injected mouse input instead of calling the dialog procedure, so the button has
    // to be on the screen and working. An act that depends on the outcome must wait for it, as
    // with Gone.
    static void Press(WindowHandle dialog, uint16_t id) { InjectClickOn(DialogItem(dialog, id)); }
    // The dialog as it opens, against its reference picture.
    void ExpectDialogSnapshot(uint16_t id, void* parameter) {
        // LoadDialog creates the dialog without a modal loop, so no person is needed; the test's
        // own thread handles the messages with Drain until the dialog is painted, then takes the
        // picture.
        WindowHandle dialog =
            LoadDialog(DESKTOP_WINDOW, NO_WINDOW, ProcedureOf(id), OWN_MODULE, id, parameter);
        ASSERT_NE(dialog, NO_WINDOW);
        Drain();
        WindowPos pos{};
        QueryWindowPos(dialog, &pos);
        // A window position is a corner and a size, while Rect takes two corners, hence the sums.
        // Taking the position from the window keeps the rest of the screen out of the picture.
        ExpectSnapshot(Rect{pos.x, pos.y, pos.x + pos.cx, pos.y + pos.cy}, SnapshotMatch::Text);
        DestroyWindow(dialog);
        Drain();
    }
    // For an act that goes on after closing a dialog: the press alone does not mean that the
    // dialog has finished its work.
    static bool Gone(uint16_t id) {
        return WaitUntil([id] { return Shown(id) == NO_WINDOW; });
    }

    // The dialogs change these records in place. The member outlives TearDown, so the records are
    // released after the base fixture has closed down.
    Lists lists;
};

// Divides the paired products from the unpaired ones in the current levels view; the view has to
// match its length exactly.
const std::string HYPHENS(80, '-');

// One product's block, without a line break at its end, because the tests add the blank line
// between blocks themselves. The last line comes from the paired package's level, the one above it
// from the installed product.
const std::string ALPHA_CURRENT = "Alpha Editor\r\n\r\n"
                                  "\tC:\\ALPHA\\SYSLEVEL.ALP\r\n"
                                  "\tAlvane Edition    1.30\r\n"
                                  "\tComponent ID    COMP00001\r\n"
                                  "\tService level    XR05010_\r\n"
                                  "\t(If serviced:  XR05020_)";
const std::string BETA_CURRENT = "Beta Base\r\n\r\n"
                                 "\tC:\\BETA\\SYSLEVEL.BET\r\n"
                                 "\tBorvane Edition    1.30\r\n"
                                 "\tComponent ID    BETA00001\r\n"
                                 "\tService level    BB02000_\r\n"
                                 "\t(If serviced:  BB02100_)";
// Unpaired, so there is no line about the level after service. Edition 7 gives the plain word
// Version, and the refresh of 2 appears as a third part, which is left out for the products whose
// refresh is 0.
const std::string SPARE_CURRENT = "Spare Tool\r\n\r\n"
                                  "\tD:\\SPARE\\SYSLEVEL.SPT\r\n"
                                  "\tVersion    2.01.2\r\n"
                                  "\tComponent ID    SPARE0001\r\n"
                                  "\tService level    ST01000_";

} // namespace

// The list runs Alpha, Spare, Beta, but the text must run Alpha, Beta, hyphens, Spare: the paired
// products keep their order among themselves. Esc ends the view with 1.
TEST_F(SelectionDialogs, CurrentLevelsShowThePairedProductsFirstThenTheHyphensThenTheOthers) {
    InstallThree();
    std::string text;
    EXPECT_EQ(Run(DLG_CURRENT_LEVELS, lists.products,
                  [&] {
                      WindowHandle view = WaitShown(DLG_CURRENT_LEVELS);
                      text = EditQueryText(DialogItem(view, ITEM_LEVEL_TEXT));
                      Key("Esc");
                  }),
              1u);
    EXPECT_EQ(text, ALPHA_CURRENT + "\r\n\r\n" + BETA_CURRENT + "\r\n\r\n" + HYPHENS + "\r\n\r\n" +
                        SPARE_CURRENT);
}

TEST_F(SelectionDialogs, CurrentLevelsWithoutAPairedProductBeginWithTheHyphens) {
    lists.Installed("D:\\SPARE\\SYSLEVEL.SPT",
                    Level("Spare Tool", 7, 0x20, 1, 2, "SPARE0001", "ST01000_"), nullptr);
    std::string text;
    Run(DLG_CURRENT_LEVELS, lists.products, [&] {
        WindowHandle view = WaitShown(DLG_CURRENT_LEVELS);
        text = EditQueryText(DialogItem(view, ITEM_LEVEL_TEXT));
        Press(view, DIALOG_ID_CANCEL);
    });
    // The blank line that follows the paired products is written even when there are none, so the
    // text starts with two line breaks and not with the hyphens.
    EXPECT_EQ(text, "\r\n\r\n" + HYPHENS + "\r\n\r\n" + SPARE_CURRENT);
}

TEST_F(SelectionDialogs, NewLevelsShowEveryPackageProductWithTheNewLevel) {
    InstallThree();
    // Has no installed product at all and must still appear, since this view goes through the
    // packages. Version 0x41 with revision 2 reads 4.12.
    lists.Package(Level("Gamma Kit", 9, 0x41, 2, 0, "GAMMA0001", "GK00300_"));
    std::string text;
    Run(DLG_NEW_LEVELS, lists.packages, [&] {
        WindowHandle view = WaitShown(DLG_NEW_LEVELS);
        text = EditQueryText(DialogItem(view, ITEM_LEVEL_TEXT));
        Press(view, DIALOG_ID_CANCEL);
    });
    // Unlike the current levels, these blocks have no path and no line about the level after
    // service, and the refresh is shown as X whatever its value.
    EXPECT_EQ(text, "Alpha Editor\r\n\r\n"
                    "\tAlvane Edition    1.30.X\r\n"
                    "\tComponent ID    COMP00001\r\n"
                    "\tService level    XR05020_"
                    "\r\n\r\nBeta Base\r\n\r\n"
                    "\tBorvane Edition    1.30.X\r\n"
                    "\tComponent ID    BETA00001\r\n"
                    "\tService level    BB02100_"
                    "\r\n\r\nGamma Kit\r\n\r\n"
                    "\tVersion    4.12.X\r\n"
                    "\tComponent ID    GAMMA0001\r\n"
                    "\tService level    GK00300_");
}

TEST_F(SelectionDialogs, CopyToClipboardCopiesOnlyTheSelection) {
    InstallThree();
    // Anchor and cursor are character offsets into the whole text, with CR, LF and tab counting
    // one each. The title Alpha Editor takes 0 to 12; the two line breaks, the tab and the 21
    // characters of the path add 26, which gives 38.
    struct Case {
        const char* name;
        int32_t anchor, cursor;
        const char* clipboard; // afterwards
    } cases[] = {
        {"nothing selected copies nothing", 5, 5, "kept"},
        {"the selection", 0, 12, "Alpha Editor"},
        {"across lines", 12, 38, "\r\n\r\n\tC:\\ALPHA\\SYSLEVEL.ALP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set anew for each case: if the button copied an empty selection, this text would be
        // gone, and a text left by the case before could not pass for a fresh copy.
        ASSERT_TRUE(SetClipboardText("kept"));
        EXPECT_EQ(Run(DLG_CURRENT_LEVELS, lists.products,
                      [&] {
                          WindowHandle view = WaitShown(DLG_CURRENT_LEVELS);
                          EditSetSelection(DialogItem(view, ITEM_LEVEL_TEXT), c.anchor, c.cursor);
                          Press(view, ITEM_COPY_TO_CLIPBOARD);
                          Key("Esc"); // after the press: the view stayed open for it
                      }),
                  1u);
        std::string clipboard;
        EXPECT_TRUE(QueryClipboardText(&clipboard));
        EXPECT_EQ(clipboard, c.clipboard);
    }
}

// The directory dialog over drives C (chosen), D (searched, not chosen,
// with D:\X) and E (never searched, empty).
class DirectoryDialog : public SelectionDialogs {
  protected:
    // Sets up the same situation twice: as folders on the machine, which a search of a drive
    // finds, and as records, as if C and D had been searched already. E has no folder and is
    // marked as not searched, so choosing it leads to a real search.
    void SetUp() override {
        SelectionDialogs::SetUp();
        m.Drive('C').Drive('D').Drive('E').Folder("C:\\A").Folder("C:\\B").Folder("D:\\X");
        m.Load();
        PackageProduct* package =
            lists.Package(Level("Alpha Editor", 0, 0x13, 0, 0, "COMP00001", "XR05020_"), "D:\\X");
        lists.Installed("C:\\A\\SYSLEVEL.ALP",
                        Level("Alpha Editor", 0, 0x13, 0, 0, "COMP00001", "XR05010_"), package);
        // A and B are listed since their drive is chosen. D:\X is known but not listed, because D
        // is not chosen.
        a = lists.Directory("C:\\A", 1, 1);
        b = lists.Directory("C:\\B", 1, 0);
        x = lists.Directory("D:\\X", 0, 0);
        c = lists.Drive('C', 1, 1);
        d = lists.Drive('D', 0, 1);
        e = lists.Drive('E', 0, 0);
        // Taken last, when the product, package and drive heads it copies are set.
        record = lists.Record();
    }
    // The two flags of a directory together, so that one comparison checks both.
    struct State {
        uint16_t listed, selected;
        bool operator==(const State&) const = default;
    };
    static State Of(const DirectoryNode* n) { return {n->listed, n->selected}; }

    MachineFixture m;
    DirectoryNode *a = nullptr, *b = nullptr, *x = nullptr;
    DriveRecord *c = nullptr, *d = nullptr, *e = nullptr;
    SelectionRecord record{};
};

TEST_F(DirectoryDialog, OffersTheListedDirectoriesAndKeepsTheChoiceOnOK) {
    struct Case {
        const char* name;
        bool lineA, lineB; // the lines' selection when OK is pressed
        State a, b;
    } cases[] = {
        {"another directory", false, true, {1, 0}, {1, 1}},
        {"both", true, true, {1, 1}, {1, 1}},
        {"none", false, false, {1, 0}, {1, 0}},
    };
    // The case is called k because c is the record of drive C in this fixture.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The dialog's OK writes the choice into the nodes, so each case has to start again from A
        // selected and B not.
        a->selected = 1;
        b->selected = 0;
        Lines offered, selected;
        EXPECT_EQ(Run(DLG_SELECT_DIRECTORIES, &record,
                      [&] {
                          WindowHandle dialog = WaitShown(DLG_SELECT_DIRECTORIES);
                          WindowHandle list = DialogItem(dialog, ITEM_SELECTION_LIST);
                          offered = ListLines(list);
                          selected = SelectedLines(list);
                          // The dialog assigns listIndex when it fills its list, so the index is
                          // read here, after the dialog is shown, and not before Run. Both lines
                          // are set explicitly, whatever was selected at opening.
                          ListSelect(list, a->listIndex, k.lineA);
                          ListSelect(list, b->listIndex, k.lineB);
                          Press(dialog, DIALOG_ID_OK);
                      }),
                  1u);
        EXPECT_EQ(offered, (Lines{"C:\\A", "C:\\B"})) << "D:\\X is not listed";
        EXPECT_EQ(selected, Lines{"C:\\A"});
        EXPECT_EQ(Of(a), k.a);
        EXPECT_EQ(Of(b), k.b);
        EXPECT_EQ(Of(x), (State{0, 0}));
        // A directory that is not offered has no line, and its index must say so.
        EXPECT_EQ(x->listIndex, -1);
    }
    // Rests on the case "none" being the last: it leaves A and B unselected, and D:\X was never
    // selected, while the product itself still is.
    EXPECT_FALSE(SelectionComplete(lists.directories, lists.products))
        << "no directory left selected: the Service command says message 128";
}

TEST_F(DirectoryDialog, CancelPutsBackTheDirectoriesAndDrivesTheDriveDialogChanged) {
    Lines drivesOffered, drivesSelected, afterDrives, afterDrivesSelected;
    WindowPos directoryPos{}, drivePos{};
    EXPECT_EQ(Run(DLG_SELECT_DIRECTORIES, &record,
                  [&] {
                      WindowHandle dialog = WaitShown(DLG_SELECT_DIRECTORIES);
                      WindowHandle list = DialogItem(dialog, ITEM_SELECTION_LIST);
                      // A choice made in the list before the drive dialog opens; Cancel has to
                      // drop this one as well.
                      ListSelect(list, b->listIndex, true);
                      Press(dialog, ITEM_SELECT_DRIVES);
                      WindowHandle drives = WaitShown(DLG_SELECT_DRIVES);
                      // Both positions are taken while both dialogs are open, for the comparison
                      // of their corners at the end.
                      QueryWindowPos(dialog, &directoryPos);
                      QueryWindowPos(drives, &drivePos);
                      WindowHandle driveList = DialogItem(drives, ITEM_SELECTION_LIST);
                      drivesOffered = ListLines(driveList);
                      drivesSelected = SelectedLines(driveList);
                      ListSelect(driveList, c->listIndex, false);
                      ListSelect(driveList, d->listIndex, true);
                      Press(drives, DIALOG_ID_OK);
                      // The drive dialog's OK refills the directory list behind it. Reading the
                      // list before that dialog is gone could still show C's directories.
                      Gone(DLG_SELECT_DRIVES);
                      afterDrives = ListLines(list);
                      afterDrivesSelected = SelectedLines(list);
                      Press(dialog, DIALOG_ID_CANCEL);
                  }),
              1u);
    EXPECT_EQ(drivesOffered, (Lines{"C:", "D:", "E:"}));
    EXPECT_EQ(drivesSelected, Lines{"C:"});
    // The drive dialog's OK: C's directories withdrawn, D's offered, D:\X
    // selected since the product claims it.
    EXPECT_EQ(afterDrives, Lines{"D:\\X"});
    EXPECT_EQ(afterDrivesSelected, Lines{"D:\\X"});
    // Cancel: as when the directory dialog opened.
    EXPECT_EQ(Of(a), (State{1, 1}));
    // B is back to listed but not selected, although its line was selected before the drive dialog
    // opened: Cancel goes back to the opening state and not to the state just before the drives
    // were changed.
    EXPECT_EQ(Of(b), (State{1, 0}));
    EXPECT_EQ(Of(x), (State{0, 0}));
    EXPECT_EQ(c->selected, 1);
    EXPECT_EQ(d->selected, 0);
    EXPECT_EQ(e->selected, 0);
    // Each dialog's top left corner 30 pels right of and below its owner's
    // (the directory dialog's owner is the screen here).
    EXPECT_EQ(directoryPos.x, 30);
    // Positions count upward from the bottom of the screen, so the top edge is y + cy, and 30 pels
    // lower means 30 less.
    EXPECT_EQ(directoryPos.y + directoryPos.cy, QuerySystemValue(SYSTEM_VALUE_SCREEN_HEIGHT) - 30);
    EXPECT_EQ(drivePos.x, directoryPos.x + 30);
    EXPECT_EQ(drivePos.y + drivePos.cy, directoryPos.y + directoryPos.cy - 30);
}

// What Cancel restores is the state at the latest opening. Here the first opening ends with C
// withdrawn, so restoring the flags from the fixture's setup, or selecting C:\A again because its
// product is there, would be wrong.
TEST_F(DirectoryDialog, CancelNeverSelectsADirectoryHiddenAtAnEarlierOpening) {
    // First opening: drive C is withdrawn and the choice kept.
    Run(DLG_SELECT_DIRECTORIES, &record, [&] {
        WindowHandle dialog = WaitShown(DLG_SELECT_DIRECTORIES);
        Press(dialog, ITEM_SELECT_DRIVES);
        WindowHandle drives = WaitShown(DLG_SELECT_DRIVES);
        ListSelect(DialogItem(drives, ITEM_SELECTION_LIST), c->listIndex, false);
        Press(drives, DIALOG_ID_OK);
        Gone(DLG_SELECT_DRIVES);
        Press(dialog, DIALOG_ID_OK);
    });
    // The second opening proves something only if C:\A is hidden by now, so the test stops here if
    // it is not.
    ASSERT_EQ(Of(a), (State{0, 0}));
    ASSERT_EQ(c->selected, 0);
    // Second opening, cancelled: C:\A stays withdrawn and unselected.
    Run(DLG_SELECT_DIRECTORIES, &record, [&] {
        WindowHandle dialog = WaitShown(DLG_SELECT_DIRECTORIES);
        Key("Esc", dialog);
    });
    EXPECT_EQ(Of(a), (State{0, 0}));
    EXPECT_EQ(Of(b), (State{0, 0}));
    EXPECT_EQ(c->selected, 0);
}

TEST_F(DirectoryDialog, ADriveWithoutDirectoriesIsAnsweredWithMessage33) {
    Lines boxTexts;
    WindowHandle boxOwner = NO_WINDOW, driveDialog = NO_WINDOW;
    uint32_t changed = Run(DLG_SELECT_DRIVES, &record, [&] {
        driveDialog = WaitShown(DLG_SELECT_DRIVES);
        // E has not been searched yet, so pressing OK makes the dialog search it. The search finds
        // no directory and leaves E marked inspected, empty and unselected.
        ListSelect(DialogItem(driveDialog, ITEM_SELECTION_LIST), e->listIndex, true);
        Press(driveDialog, DIALOG_ID_OK);
        WindowHandle box = WaitShown(300);
        if (!box)
            return;
        boxOwner = OwnerOf(box);
        char text[200];
        QueryWindowText(box, text, sizeof text);
        boxTexts.push_back(text);
        // Collects the title and the text of each child window, so the checks do not depend on
        // which child holds the message.
        for (WindowHandle child = FirstChild(box); child; child = NextSibling(child)) {
            QueryWindowText(child, text, sizeof text);
            boxTexts.push_back(text);
        }
        // One key is enough: it answers the box, and the drive dialog then ends by itself with 0,
        // as C is still chosen and E was dropped.
        Key("Enter");
    });
    EXPECT_EQ(changed, 0u) << "nothing changed";
    EXPECT_EQ(boxOwner, driveDialog);
    EXPECT_NE(std::find(boxTexts.begin(), boxTexts.end(),
                        "Drive E does not contain any directories with files to update."),
              boxTexts.end())
        << ::testing::PrintToString(boxTexts);
    EXPECT_NE(std::find(boxTexts.begin(), boxTexts.end(), "Restavo Service Facility"),
              boxTexts.end())
        << ::testing::PrintToString(boxTexts);
    EXPECT_EQ(e->selected, 0);
    EXPECT_EQ(e->inspected, 1);
    EXPECT_EQ(e->empty, 1);
    EXPECT_EQ(Of(a), (State{1, 1}));
}

// The lines are changed in the list box alone; the drive and directory records are not to follow
// until OK is pressed.
TEST_F(DirectoryDialog, TheDriveDialogsCancelChangesNothing) {
    uint32_t changed = Run(DLG_SELECT_DRIVES, &record, [&] {
        WindowHandle drives = WaitShown(DLG_SELECT_DRIVES);
        WindowHandle list = DialogItem(drives, ITEM_SELECTION_LIST);
        ListSelect(list, c->listIndex, false);
        ListSelect(list, d->listIndex, true);
        Press(drives, DIALOG_ID_CANCEL);
    });
    EXPECT_EQ(changed, 0u);
    EXPECT_EQ(c->selected, 1);
    EXPECT_EQ(d->selected, 0);
    EXPECT_EQ(Of(a), (State{1, 1}));
    EXPECT_EQ(Of(x), (State{0, 0}));
}

TEST_F(DirectoryDialog, OpenSelectDirectoriesAppliesTheProductListFirst) {
    WindowHandle productList = CreateWindow(DESKTOP_WINDOW, CLASS_LIST_BOX, "", LIST_MULTIPLE, 0, 0,
                                            100, 100, NO_WINDOW, PLACE_BOTTOM, 5, nullptr);
    ProductRecord* product = lists.products;
    // The index ties the product to its line. The line is not selected, so applying the product
    // list has to deselect the product, which started out selected because it has a package.
    product->listIndex = int16_t(ListInsert(productList, LIST_END, "Alpha Editor 1.30 (C:)"));
    a->preselected = 1; // the product deselected takes its default selection along
    Lines offered;
    // Person and TearDownPerson are used directly, without Run, because OpenSelectDirectories
    // opens the dialog itself.
    Person([&] {
        WindowHandle dialog = WaitShown(DLG_SELECT_DIRECTORIES);
        // Holds the selected lines, not the complete list: C:\A is still offered but must have
        // lost its selection before the dialog filled its list.
        offered = SelectedLines(DialogItem(dialog, ITEM_SELECTION_LIST));
        Press(dialog, DIALOG_ID_OK);
    });
    EXPECT_EQ(OpenSelectDirectories(productList, lists.packages, lists.products, &lists.directories,
                                    lists.drives, NO_WINDOW),
              1u);
    TearDownPerson();
    EXPECT_EQ(product->selected, 0);
    EXPECT_TRUE(offered.empty()) << ::testing::PrintToString(offered);
}

// The product list box's selected lines reach the products, the wait
// pointer up meanwhile and the arrow back after.
TEST_F(SelectionDialogs, TheProductListsSelectedLinesReachTheProducts) {
    InstallThree();
    WindowHandle productList = CreateWindow(DESKTOP_WINDOW, CLASS_LIST_BOX, "", LIST_MULTIPLE, 0, 0,
                                            100, 100, NO_WINDOW, PLACE_BOTTOM, 5, nullptr);
    ProductRecord* alpha = lists.products;
    // The unpaired product stands between the two. It gets no line in the list box and keeps its
    // index of -1.
    ProductRecord* beta = alpha->next->next;
    for (ProductRecord* p : {alpha, beta})
        p->listIndex = int16_t(ListInsert(productList, LIST_END, p->path));
    ListSelect(productList, beta->listIndex, true);
    ApplyListSelection(productList, lists.products, lists.directories);
    // Alpha started as selected through its package, so the 0 shows that the list box's state
    // replaces the product's earlier one.
    EXPECT_EQ(alpha->selected, 0);
    EXPECT_EQ(beta->selected, 1);
    EXPECT_EQ(QueryPointer(), POINTER_ARROW);

    // The list box allows several selected lines, so Beta's stays selected when Alpha's is added,
    // and applying the list a second time turns Alpha back on.
    ListSelect(productList, alpha->listIndex, true);
    ApplyListSelection(productList, lists.products, lists.directories);
    EXPECT_EQ(alpha->selected, 1);
    EXPECT_EQ(beta->selected, 1);
}

TEST_F(SelectionDialogs, SnapshotCurrentLevels) {
    InstallThree();
    ExpectDialogSnapshot(DLG_CURRENT_LEVELS, lists.products);
}

TEST_F(SelectionDialogs, SnapshotNewLevels) {
    InstallThree();
    ExpectDialogSnapshot(DLG_NEW_LEVELS, lists.packages);
}

TEST_F(DirectoryDialog, SnapshotSelectDirectories) {
    // Added after the record was taken, and still reaches the dialog because the record holds the
    // address of the list's head. Its listed flag is set by hand, as its drive D is not chosen.
    lists.Directory("D:\\A VERY LONG DIRECTORY NAME\\THAT GOES ON AND ON PAST THE EDGE", 1, 1);
    ExpectDialogSnapshot(DLG_SELECT_DIRECTORIES, &record);
}

TEST_F(DirectoryDialog, SnapshotSelectDrives) {
    ExpectDialogSnapshot(DLG_SELECT_DRIVES, &record);
}
