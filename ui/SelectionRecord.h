#pragma once
// What the directory dialog and the drive dialog it opens work on: the
// run's lists, and the address of the head of `directories` (a search of a
// newly chosen drive may put its directories first).

struct DirectoryNode;
struct DriveRecord;
struct PackageProduct;
struct ProductRecord;

struct SelectionRecord {
    ProductRecord* products;
    PackageProduct* packageProducts;
    DirectoryNode** directories;
    DriveRecord* drives;
};

// dialogState of a DirectoryNode while the directory dialog is open: what
// Cancel puts back.
constexpr uint16_t DIRECTORY_DIALOG_KEEP_LISTED = 0x01;
constexpr uint16_t DIRECTORY_DIALOG_KEEP_SELECTED = 0x02;
