#pragma once
// The file entries of a package product: reading them and finding one by name.

#include "platform/kernel/Files.h"
#include "platform/kernel/Result.h"

#include <cstdint>
#include <string>

struct PackageProduct;
struct PackageFile;

// Reads `count` entries at `position` of `file` into `product`: its entry
// list, alternate-name list and first-character index. Answers 0, a
// platform error, or 1 (no entries, a short entry, a name that is not a
// plain file name, entries of one first character, upper-cased, that do
// not follow one another). On failure the product holds no entries.
qrx::Result ReadPackageFiles(qrx::FileHandle file, uint16_t count, uint32_t position,
                             PackageProduct* product);
// The same; on 1, `why` (when given) says which entry and what is wrong
// with it, for the log.
qrx::Result ReadPackageFiles(qrx::FileHandle file, uint16_t count, uint32_t position,
                             PackageProduct* product, std::string* why);

// The entry of `product` named `name` (case-insensitive), found through the
// first-character index, or null.
PackageFile* FindPackageFile(const char* name, const PackageProduct* product);

// True when `name` (a field of `width` bytes) is one plain file name: not
// empty, no "\", "/" or ":", and not made of dots only.
bool IsPlainFileName(const char* name, uint16_t width);
