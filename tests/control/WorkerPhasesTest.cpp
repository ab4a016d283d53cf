// The worker's inspect and search phases on a machine of three fixed
// drives and a package in drive A, run on the test's thread with a list
// box standing in for the main window's product list.

#include "base/ServiceState.h"
#include "control/Worker.h"
#include "drives/DirectoryNode.h"
#include "drives/DriveRecord.h"
#include "platform/shell/Controls.h"
#include "products/LevelData.h"
#include "products/ProductRecord.h"
#include "tests/support/MachineFixture.h"
#include "tests/support/PoolReleaseAtEnd.h"
#include "tests/support/ShellFixture.h"
#include "tools/mkpkg/LabelFileWriter.h"
#include "tools/mkpkg/LevelFileWriter.h"
#include "tools/mkpkg/ProductFileWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The tests build level, product and label files in memory, lay them out on a simulated machine,
// and run the two phases in order over the lists in serviceState. Inspect fills the drive and
// product lists; Search reads those, pairs products with the package, fills the list box and
// collects the directories to offer. Load must come first, because it starts the shell and creates
// the list box, and Search needs a successful Inspect before it.
LevelTableFields Level(const char* title, const char* componentId, const char* level) {
    LevelTableFields fields;
    fields.systemId = 0x2000;
    fields.currentLevel = level;
    fields.previousLevel = level;
    fields.title = title;
    fields.componentId = componentId;
    return fields;
}

std::vector<uint8_t> LevelFile(const char* title, const char* componentId,
                               std::vector<std::string> directories) {
    LevelFileLayout layout;
    layout.level = Level(title, componentId, "AP000100");
    layout.directories = std::move(directories);
    return BuildLevelFile(layout);
}

// Describes a package product with a single file whose name on the medium equals its installed
// name. That name is what the search looks for on the drives.
std::vector<uint8_t> ProductFile(const char* title, const char* componentId,
                                 std::vector<std::string> directories, const char* fileName) {
    FileEntryFields file;
    file.name = fileName;
    file.mediaName = fileName;
    ProductFileLayout layout;
    layout.level = Level(title, componentId, "APU00200");
    layout.directories = std::move(directories);
    layout.entries = {file};
    return BuildProductFile(layout);
}

// Gives nullptr when the letter is not listed, which is the case for every letter until Inspect
// has built the list.
DriveRecord* DriveOf(char letter) {
    for (DriveRecord* d = serviceState.drives; d; d = d->next)
        if (d->letter == letter)
            return d;
    return nullptr;
}

// Keeps the list's order, so comparing the result checks order as well as content; an empty list
// gives an empty vector.
std::vector<std::string> Paths(const DirectoryNode* list) {
    std::vector<std::string> paths;
    for (; list; list = list->next)
        paths.push_back(list->path);
    return paths;
}

class WorkerPhases : public ShellTest {
  protected:
    // The shell is not started here but in Load, which leaves a test room to change
    // packageComponent before the package is written.
    void SetUp() override { ResetServiceState(); }
    void TearDown() override {
        ResetServiceState();
        ShellTest::TearDown();
    }

    // Lays the machine out, starts the shell and makes the product list.
    void Load() {
        // Editor on C, with its files under any drive's \APPS; a tool on E
        // the package does not service.
        machine.Drive('C').Drive('D').Drive('E').Diskette('A', {"DISK 0"}, 1);
        machine.File("C:\\QRX\\INSTALL\\SYSLEVEL.EDT",
                     LevelFile("Editor", "560300007", {"+:\\APPS"}));
        // C has the folder that the Editor's text names but no EDIT.EXE in it, so the drive is
        // walked and found empty.
        machine.Folder("C:\\APPS").File("C:\\APPS\\README.TXT", "");
        // Both folders hold the package's file, but only \APPS is covered by "+:\APPS"; \OTHER is
        // there to be found and left unselected.
        machine.File("E:\\APPS\\EDIT.EXE", "old").File("E:\\OTHER\\EDIT.EXE", "old");
        machine.File("E:\\TOOLS\\SYSLEVEL.TLS", LevelFile("Tool", "560400001", {"E:\\TOOLS"}));
        machine.MediumFile('A', 1, "KVT$DISK", BuildLabelFile({1, 1, 1, "APU00200", "Package"}));
        // The component id is what pairs this product with an installed one: by default it equals
        // the Editor's on C, and no package product carries the Tool's.
        machine.MediumFile('A', 1, "FIX\\EDIT\\KVT$PROD.001",
                           ProductFile("Editor", packageComponent, {"+:\\APPS"}, "EDIT.EXE"));
        machine.Load();
        Start(640, 480);
        qrx::RegisterControlClasses(anchor);
        serviceState.productList = qrx::CreateWindow(
            qrx::DESKTOP_WINDOW, qrx::CLASS_LIST_BOX, "", qrx::WIN_VISIBLE | qrx::LIST_MULTIPLE, 0,
            0, 400, 200, qrx::NO_WINDOW, qrx::PLACE_TOP, 0, nullptr);
        ASSERT_NE(serviceState.productList, qrx::NO_WINDOW);
    }

    // Passes the addresses of the list heads, as this phase creates the lists.
    uint16_t Inspect() {
        return InspectSystem(&serviceState.drives, &serviceState.directories,
                             &serviceState.products, &serviceState.packageProducts);
    }
    // The drive and product heads go in by value, read at the time of the call, so before Inspect
    // they would still be empty. Directories and package products go by address.
    uint16_t Search() {
        return SearchForUpdates(serviceState.drives, &serviceState.directories,
                                serviceState.products, &serviceState.packageProducts);
    }

    MachineFixture machine;
    // Read when Load builds the package, so a change after that has no effect.
    const char* packageComponent = "560300007"; // the editor's
};

// Drive A holds the package but is not listed. The products follow the drives, so the Editor on C
// comes before the Tool on E.
TEST_F(WorkerPhases, InspectionListsTheEligibleDrivesAndTheirProductsInDriveOrder) {
    Load();
    EXPECT_EQ(Inspect(), 0);
    std::string letters;
    for (DriveRecord* d = serviceState.drives; d; d = d->next)
        letters += d->letter;
    EXPECT_EQ(letters, "CDE");
    std::vector<std::string> found;
    for (ProductRecord* p = serviceState.products; p; p = p->next)
        found.push_back(p->path);
    EXPECT_EQ(found, (std::vector<std::string>{"C:\\QRX\\INSTALL\\SYSLEVEL.EDT",
                                               "E:\\TOOLS\\SYSLEVEL.TLS"}));
}

TEST_F(WorkerPhases, SearchListsThePairedProductAndWalksOnlyTheDrivesItNames) {
    Load();
    ASSERT_EQ(Inspect(), 0);
    ASSERT_EQ(Search(), 0);

    // One line, selected, for the paired product only.
    ASSERT_EQ(qrx::ListCount(serviceState.productList), 1);
    // rfind with position 0 can match only at the start, so this asks whether the line begins with
    // the title.
    EXPECT_EQ(qrx::ListText(serviceState.productList, 0).rfind("Editor ", 0), 0u);
    EXPECT_EQ(qrx::ListNextSelected(serviceState.productList, qrx::LIST_FIRST), 0);
    // The Editor is first because products are listed in drive order; the Tool on E follows it.
    ProductRecord* editor = serviceState.products;
    ProductRecord* tool = editor->next;
    EXPECT_EQ(editor->listIndex, 0);
    EXPECT_EQ(editor->selected, 1);
    // -1 marks a product without a line in the list box, while the Editor's 0 is the index of its
    // line.
    EXPECT_EQ(tool->listIndex, -1);
    EXPECT_EQ(tool->selected, 0);

    // \APPS exists on C and E, not on D: D is never walked; C holds no
    // package file; E does, in \APPS and in \OTHER.
    DriveRecord* c = DriveOf('C');
    DriveRecord* d = DriveOf('D');
    DriveRecord* e = DriveOf('E');
    EXPECT_EQ(d->inspected, 0);
    EXPECT_EQ(c->inspected, 1);
    EXPECT_EQ(c->empty, 1);
    EXPECT_EQ(c->selected, 0);
    EXPECT_EQ(e->inspected, 1);
    EXPECT_EQ(e->empty, 0);
    EXPECT_EQ(e->selected, 1);

    // E:\TOOLS is missing because it holds no package file, and C:\APPS for the same reason,
    // although C was walked.
    ASSERT_EQ(Paths(serviceState.directories), (std::vector<std::string>{"E:\\APPS", "E:\\OTHER"}));
    const DirectoryNode* apps = serviceState.directories;
    const DirectoryNode* other = apps->next;
    // Offered both; selected by default only where the product's
    // directory texts claim it.
    EXPECT_EQ(apps->listed, 1);
    // "+:\APPS" with the drive filled in is E:\APPS, so this one starts selected; nothing in the
    // product's texts matches E:\OTHER.
    EXPECT_EQ(apps->selected, 1);
    EXPECT_EQ(apps->preselected, 1);
    EXPECT_EQ(other->listed, 1);
    EXPECT_EQ(other->selected, 0);
    EXPECT_EQ(other->preselected, 0);
}

// Pairing comes before walking: with no installed product to service, the search stops with
// NOTHING_TO_SERVICE and leaves the drives and the directory list untouched.
TEST_F(WorkerPhases, APackageForNoInstalledProductFindsNothingAndWalksNoDrive) {
    packageComponent = "569999999"; // a product not installed
    Load();
    ASSERT_EQ(Inspect(), 0);
    EXPECT_EQ(Search(), NOTHING_TO_SERVICE);
    EXPECT_EQ(qrx::ListCount(serviceState.productList), 0);
    for (DriveRecord* d = serviceState.drives; d; d = d->next)
        EXPECT_EQ(d->inspected, 0) << d->letter;
    EXPECT_EQ(serviceState.directories, nullptr);
}

TEST_F(WorkerPhases, APackageThatCannotBeReadEndsTheSearchWithItsError) {
    Load();
    ASSERT_EQ(Inspect(), 0);
    // Changed only after Load and Inspect, so both run on the normal machine and the search alone
    // meets a source folder that does not exist.
    std::snprintf(serviceState.sourcePath, sizeof serviceState.sourcePath, "C:\\NOPACKAGE\\");
    // Only a non-zero result is required, not a particular code.
    EXPECT_NE(Search(), 0);
    EXPECT_EQ(qrx::ListCount(serviceState.productList), 0);
}

} // namespace
