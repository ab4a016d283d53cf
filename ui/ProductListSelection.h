#pragma once
// The product list's selection handed to the engine: the selected lines
// read from the list box, with the wait pointer up while the products and
// directories follow them.
//
// Interface thread only, while no phase runs.

#include "platform/shell/Types.h"

struct DirectoryNode;
struct ProductRecord;

// ApplyProductSelection with the lines selected in `listBox`.
void ApplyListSelection(qrx::WindowHandle listBox, ProductRecord* products,
                        DirectoryNode* directories);
