#pragma once
// "Select Directories" (template 221): the directories found on the chosen
// drives, the selected ones to be serviced. "Select drives" opens the
// drive dialog and shows the list again after a change; OK keeps the
// selection; Cancel puts back the directories and drives as they were when
// the dialog opened, also what the drive dialog changed.
//
// Interface thread; modal, owned by the frame. Creation parameter: a
// SelectionRecord (ui/SelectionRecord.h). Answers 1 for OK and Cancel.

#include "platform/shell/Types.h"

#include <cstdint>

struct DirectoryNode;
struct DriveRecord;
struct PackageProduct;
struct ProductRecord;

qrx::MResult SelectDirectoriesDialog(qrx::WindowHandle dialog, qrx::MessageId msg, qrx::MParam mp1,
                                     qrx::MParam mp2);

// The Select Directories command: the product list's selection goes to the
// products and their directories first, then the dialog runs.
uint32_t OpenSelectDirectories(qrx::WindowHandle productList, PackageProduct* packageProducts,
                               ProductRecord* products, DirectoryNode** directories,
                               DriveRecord* drives, qrx::WindowHandle owner);
