#pragma once
// Pairing installed products with the package products that service them.

struct PackageProduct;
struct ProductRecord;

// Sets the package product of every installed product: the first package
// product that matches, or null.
void PairProducts(PackageProduct* packageProducts, ProductRecord* products);

// True when `packageProduct` can service `product`: same identity, level
// prefix equal without case, the package's level not lower, and the country
// characters equal or related ("U" over "0", "C" over "F").
bool ProductsMatch(const PackageProduct* packageProduct, const ProductRecord* product);
