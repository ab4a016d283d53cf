#pragma once
// Releasing product records and what they own.

struct PackageProduct;
struct ProductRecord;

// Frees the path, the default directories and the record; the package
// product and the service directories are references and stay.
void ReleaseProductRecord(ProductRecord* record);

// Frees the path, the file entries, the default directories and the
// product; the target directories are not released with it.
void ReleasePackageProduct(PackageProduct* product);

// Frees every entry of the product and empties its entry list, its
// alternate-name list and its index.
void ReleasePackageFiles(PackageProduct* product);
