#pragma once
// Moving the serviced products to the package's level and rewriting their
// SYSLEVEL files.

#include "platform/kernel/Result.h"
#include <cstdint>

struct ProductRecord;

// For every product of `products` (the selected, paired ones): takes the
// package product's level and rewrites the level file. Every product is
// processed; answers the error of the first rewrite that failed, or 0.
qrx::Result UpdateLevelFiles(ProductRecord* products);

// The new level file is written beside the old one under this name, then
// takes its place in one step.
constexpr const char* LEVEL_TEMP_NAME = "KVT$_LVL";

// Writes the product's level table and its service directories into a new
// level file (the header and the bytes before the table copied unchanged),
// flushes it and moves it over the old one, which keeps its extended
// attributes, creation stamp and attributes, read-only added: a process
// killed at any instant leaves the old file or the new one whole. Answers
// 0 or a platform error, 112 for a short write. A file whose table was
// written still takes the old one's place when a directory did not fit;
// without the table the old file stays as it was, made read-only.
qrx::Result RewriteLevelFile(const ProductRecord* product, const ProductRecord* products);
