#pragma once
// The selection of products, drives and directories that the interface's
// commands and the search phase share: the product records kept in step
// with the main window's product list, the directories a product's
// directory texts name, a drive's directories shown or hidden, the checks
// the Service command makes, and the product list's line.
//
// Threading: the interface thread, and only while no phase runs (while one
// does, serviceState.listsWithWorker is 1 and the commands that call these
// refuse); the search phase on the worker uses DriveIsReferenced and
// FormatProductLine.

#include <cstdint>

struct DirectoryNode;
struct DriveRecord;
struct LevelData;
struct PackageProduct;
struct ProductRecord;

// A line of the product list: title, version, and "(C:)", or the level
// file's full path in parentheses when the product has a twin on its drive.
constexpr uint16_t PRODUCT_LINE_SIZE = 260;

// The selected lines of the product list, in ascending order (a product's
// line is its `listIndex`).
struct ListSelection {
    const int16_t* lines;
    uint16_t count;
};

// Brings the paired products' selected flags in line with the selected
// lines. When a product was deselected, the default selection of
// directories (listed and preselected) is dropped and rebuilt from the
// products still marked; directories chosen by hand stay.
void ApplyProductSelection(const ListSelection& marked, ProductRecord* products,
                           DirectoryNode* directories);

// Selects the directories of `directories` (ordered by drive) that the
// product's own and its package product's directory texts name. Selected
// directories stay selected.
void SelectProductDirectories(const ProductRecord* product, DirectoryNode* directories);

// Offers the drive's directories, searching the drive first when it has not
// been; each is selected when a selected product claims it. False when the
// drive has none. A failed search is reported as fatal (message 148).
bool ShowDriveDirectories(DriveRecord* drive, DirectoryNode** directories,
                          const PackageProduct* packageProducts, const ProductRecord* products);

// Withdraws the directories on drive `letter` from the offer and the selection.
void HideDriveDirectories(char letter, DirectoryNode* directories);

// Some directory and some product are selected.
bool SelectionComplete(const DirectoryNode* directories, const ProductRecord* products);

// Every selected product is already at its package product's level (also
// when none is selected).
bool AllAtPackageLevel(const ProductRecord* products);

// Some paired product's directory text names drive `letter` (an any-drive
// text when its path exists there).
bool DriveIsReferenced(char letter, const ProductRecord* products);

// Another paired product of the list on the same drive has the same identity.
bool ProductHasTwin(const ProductRecord* product, const ProductRecord* products);

// Equal identity: system, edition, version, revision and component id.
bool SameLevelData(const LevelData* a, const LevelData* b);

// Writes the product's line into `line` (PRODUCT_LINE_SIZE bytes, cut to fit).
void FormatProductLine(const ProductRecord* product, const ProductRecord* products, char* line);
