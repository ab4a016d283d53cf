#pragma once
// The block of text one product gets in the level views: its title, for
// the current view its level file, its edition and version, component id
// and service level, and for an installed product the package updates the
// level it will have once serviced. Lines end in CR LF; the labels follow
// a tab.

#include <cstdint>

struct PackageProduct;
struct ProductRecord;

// Room for one block: the longest title, path and message texts fit.
constexpr uint16_t LEVEL_TEXT_SIZE = 1040;

// `first`: the view's first block, without the empty line before it.
// Each writes at most `size` bytes with the zero, cutting a block that
// would not fit.
void FormatCurrentLevelText(char* text, uint16_t size, const ProductRecord* product, bool first);
void FormatNewLevelText(char* text, uint16_t size, const PackageProduct* product, bool first);
