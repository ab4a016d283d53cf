#include "products/Pairing.h"

#include "products/PackageProduct.h"
#include "products/ProductRecord.h"

#include <cstring>

namespace {

// Level prefixes fold only the letters A to Z.
char FoldLetter(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool SameIdentity(const LevelData& a, const LevelData& b) {
    return a.systemId == b.systemId && a.edition == b.edition && a.version == b.version &&
           a.revision == b.revision &&
           std::memcmp(a.componentId, b.componentId, COMPONENT_ID_WIDTH) == 0;
}

bool SamePrefix(const char* a, const char* b) {
    return FoldLetter(a[0]) == FoldLetter(b[0]) && FoldLetter(a[1]) == FoldLetter(b[1]);
}

// Country characters of a package and an installed level that belong
// together: "U" over "0", "C" over "F".
bool RelatedCountries(char package, char installed) {
    return (package == 'U' && installed == '0') || (package == 'C' && installed == 'F');
}

// The package may re-apply its own level but never go back. The prefix is
// compared without case; at the country character a related pair decides
// for the package (byte order alone would refuse "C" over "F"), and equal
// characters go on to the digits.
bool NotLower(const char* package, const char* installed) {
    for (uint16_t i = 0; i < LEVEL_DIGITS_POSITION; ++i) {
        char p = FoldLetter(package[i]);
        char n = FoldLetter(installed[i]);
        if (p == n)
            continue;
        if (i == LEVEL_COUNTRY_POSITION && RelatedCountries(p, n))
            return true;
        return static_cast<uint8_t>(p) > static_cast<uint8_t>(n);
    }
    return std::memcmp(package + LEVEL_DIGITS_POSITION, installed + LEVEL_DIGITS_POSITION,
                       LEVEL_WIDTH - LEVEL_DIGITS_POSITION) >= 0;
}

bool CountriesPair(char package, char installed) {
    package = FoldLetter(package);
    installed = FoldLetter(installed);
    return package == installed || RelatedCountries(package, installed);
}

} // namespace

bool ProductsMatch(const PackageProduct* packageProduct, const ProductRecord* product) {
    const LevelData& p = packageProduct->levelData;
    const LevelData& i = product->levelData;
    return SameIdentity(p, i) && SamePrefix(p.currentLevel, i.currentLevel) &&
           NotLower(p.currentLevel, i.currentLevel) &&
           CountriesPair(p.currentLevel[LEVEL_COUNTRY_POSITION],
                         i.currentLevel[LEVEL_COUNTRY_POSITION]);
}

void PairProducts(PackageProduct* packageProducts, ProductRecord* products) {
    for (ProductRecord* product = products; product; product = product->next) {
        product->packageProduct = nullptr;
        for (PackageProduct* candidate = packageProducts; candidate; candidate = candidate->next) {
            if (ProductsMatch(candidate, product)) {
                product->packageProduct = candidate;
                break;
            }
        }
    }
}
