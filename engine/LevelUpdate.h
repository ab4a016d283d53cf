#pragma once
// Moving the serviced products to the package's level and rewriting their
// SYSLEVEL files.

#include <cstdint>

struct ProductRecord;

// For every product of `products` (the selected, paired ones): takes the
// package product's level and rewrites the level file. Every product is
// processed; answers the error of the first rewrite that failed, or 0.
uint16_t UpdateLevelFiles(ProductRecord* products);

// Writes the product's level table and its service directories into its
// level file. Answers 0 or a platform error, 112 for a short write.
uint16_t RewriteLevelFile(const ProductRecord* product, const ProductRecord* products);
