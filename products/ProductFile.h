#pragma once
// The package's product files: one "KVT$PROD.*" in each subdirectory of
// FIX, a 129-byte header naming where the level table, the directory list
// and the 68-byte file entries lie.

#include "platform/kernel/Files.h"
#include "platform/kernel/Result.h"

#include <cstdint>

struct PackageProduct;

#pragma pack(push, 1)
struct ProductFileHeader {
    uint8_t unused1[15];
    uint16_t formatVersion; // PRODUCT_FORMAT_VERSION
    uint8_t unused2[96];
    uint32_t levelTableOffset;
    uint16_t directoryListLength;
    uint32_t directoryListOffset;
    uint16_t fileEntryCount; // at least 1
    uint32_t fileEntryOffset;
};
#pragma pack(pop)

static_assert(sizeof(ProductFileHeader) == 129, "the product file header is 129 bytes");

constexpr uint16_t PRODUCT_FORMAT_VERSION = 1;
constexpr const char* PRODUCT_FILE_PATTERN = "KVT$PROD.*";

// Reads the product file of every subdirectory of `source`\FIX, in listing
// order, appending a PackageProduct for each to `list`. A subdirectory
// without a product file ends the scan with 0; any other failure ends it and
// is answered.
qrx::Result ReadPackageProducts(PackageProduct** list, const char* source);

// Reads the product file of one subdirectory of FIX and appends one
// PackageProduct on success. Answers 0, a platform error (18: no product
// file), or 1 for a file that is short, of another format version, or whose
// entries name files that are not plain file names.
qrx::Result ReadProductFile(PackageProduct** list, const char* directory);
