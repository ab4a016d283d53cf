#pragma once
// Whether a directory belongs to a product by its directory specifications.

#include <cstdint>

struct ProductRecord;

// `ownFirst` non-zero: the product's own default directories are tried
// before its package product's specifications. A product without a package
// product owns nothing.
bool DirectoryBelongsToProduct(const char* directory, const ProductRecord* product,
                               uint16_t ownFirst);

// True when the directory belongs to some selected, paired product of the list.
bool DirectoryClaimedByAnyProduct(const char* directory, const ProductRecord* products,
                                  uint16_t ownFirst);
