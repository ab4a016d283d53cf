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

// The package may re-apply its own level but never go back. The prefix is
// already equal without case and the country character has its own rule,
// so the order is that of the characters after them: compared from the
// first position on, "C" over "F" could never pair and letter case alone
// would decide between equal prefixes.
bool NotLower(const char* package, const char* installed) {
    return std::memcmp(package + LEVEL_DIGITS_POSITION, installed + LEVEL_DIGITS_POSITION,
                       LEVEL_WIDTH - LEVEL_DIGITS_POSITION) >= 0;
}

bool CountriesPair(char package, char installed) {
    package = FoldLetter(package);
    installed = FoldLetter(installed);
    return package == installed || (package == 'U' && installed == '0') ||
           (package == 'C' && installed == 'F');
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
