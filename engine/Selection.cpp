/*
 * Turns the person's choices of products and drives into flags on the shared product and directory
 * lists. Choosing a product resolves its directory texts, with the product's path as anchor,
 * against the directories found so far; showing a drive searches it once and then sets the flags
 * of its directories. The remaining functions only read those lists, to tell whether service can
 * start and to word the product lines. The directory list must stay ordered by drive letter,
 * because the matching stops early on that order.
 */
#include "engine/Selection.h"

#include "base/PersonPort.h"
#include "base/ServiceState.h"
#include "drives/DirectoryNode.h"
#include "drives/DriveRecord.h"
#include "engine/DirectoryMembership.h"
#include "platform/kernel/Country.h"
#include "platform/kernel/FileInfo.h"
#include "products/DirectorySpec.h"
#include "products/FieldText.h"
#include "products/LevelData.h"
#include "products/PackageDirectories.h"
#include "products/PackageProduct.h"
#include "products/ProductRecord.h"
#include "products/VersionText.h"

#include <cstdio>
#include <cstring>

namespace {

char Upper(char c) {
    return static_cast<char>(qrx::UpperCaseByte(static_cast<uint8_t>(c)));
}

// A negative listIndex means the product has no line in the list, so it can never count as marked.
bool MarkedInList(const ListSelection& marked, const ProductRecord* product) {
    if (product->listIndex < 0)
        return false;
    for (uint16_t i = 0; i < marked.count; ++i) {
        if (marked.lines[i] == product->listIndex)
            return true;
    }
    return false;
}

// One directory text: the directories of its drive (of every drive for an
// any-drive text) that it names become selected.
void SelectByText(const char* text, const char* anchor, DirectoryNode* directories) {
    char buffer[qrx::MAX_PATH_LENGTH];
    // The buffer receives the text in the form that DirectoryUnderSpec compares with, and `kind`
    // says how to compare. An invalid text selects nothing.
    uint16_t kind = ClassifyDirectorySpec(buffer, text, anchor);
    if (kind == SPEC_INVALID)
        return;
    bool anyDrive = buffer[0] == '+';
    char letter = Upper(buffer[0]);
    for (DirectoryNode* node = directories; node; node = node->next) {
        char nodeLetter = Upper(node->path[0]);
        if (!anyDrive && nodeLetter > letter)
            break; // ordered by drive: no later node is on this one
        // An any-drive text takes on the drive of each node in turn: the leading '+' becomes 'C'
        // for a node on C:, then 'D' for one on D:. That is why `anyDrive` is worked out before
        // the loop.
        if (anyDrive)
            buffer[0] = node->path[0];
        else if (nodeLetter != letter)
            continue;
        // Without this, a text that does not match would clear a selection made by an earlier text
        // or by hand.
        if (node->selected)
            continue;
        node->selected = DirectoryUnderSpec(node->path, buffer, kind) ? 1 : 0;
    }
}

bool TextNamesDrive(const char* text, const char* anchor, char letter) {
    char buffer[qrx::MAX_PATH_LENGTH];
    if (ClassifyDirectorySpec(buffer, text, anchor) == SPEC_INVALID)
        return false;
    // Every drive would fit an any-drive text, so the path itself has to exist on the drive in
    // question. A text with its own letter is compared by letter alone, without looking at the
    // disk.
    if (buffer[0] == '+') {
        buffer[0] = letter;
        return qrx::PathExists(buffer);
    }
    return Upper(buffer[0]) == Upper(letter);
}

bool AnyTextNamesDrive(const DirectoryNode* texts, const char* anchor, char letter) {
    for (const DirectoryNode* text = texts; text; text = text->next) {
        if (TextNamesDrive(text->path, anchor, letter))
            return true;
    }
    return false;
}

// Compares exactly, unlike the matching of directory texts, so `letter` must have the same case as
// the stored paths.
bool OnDrive(const DirectoryNode* node, char letter) {
    return node->path[0] == letter;
}

} // namespace

void ApplyProductSelection(const ListSelection& marked, ProductRecord* products,
                           DirectoryNode* directories) {
    // Works in three passes: drop unmarked products, clear the default directories if a product
    // was dropped, then select directories again. The clearing has to come between the other two,
    // or it would undo the new selections.
    bool deselected = false;
    for (ProductRecord* product = products; product; product = product->next) {
        if (product->packageProduct && product->selected && !MarkedInList(marked, product)) {
            product->selected = 0;
            deselected = true;
        }
    }
    if (deselected) {
        // The default selection is rebuilt below from the products still marked.
        for (DirectoryNode* node = directories; node; node = node->next) {
            // Directories without the preselected flag are passed over, which is how those chosen
            // by hand survive.
            if (node->listed && node->preselected)
                node->selected = 0;
        }
    }
    for (ProductRecord* product = products; product; product = product->next) {
        if (!product->packageProduct || !MarkedInList(marked, product))
            continue;
        if (!product->selected) {
            product->selected = 1;
            SelectProductDirectories(product, directories);
        } else if (deselected) {
            // A product that stays marked must claim its directories again after the clearing. If
            // two products both name C:\OS2 and one is deselected, the directory is cleared above
            // and selected again here for the other.
            SelectProductDirectories(product, directories);
        }
    }
}

// Adds to the selection and never clears. The package product's texts are resolved against the
// installed product's path, just like the product's own.
void SelectProductDirectories(const ProductRecord* product, DirectoryNode* directories) {
    for (const DirectoryNode* text = product->defaultDirectories; text; text = text->next)
        SelectByText(text->path, product->path, directories);
    if (!product->packageProduct)
        return;
    for (const DirectoryNode* text = product->packageProduct->defaultDirectories; text;
         text = text->next)
        SelectByText(text->path, product->path, directories);
}

bool ShowDriveDirectories(DriveRecord* drive, DirectoryNode** directories,
                          const PackageProduct* packageProducts, const ProductRecord* products) {
    if (!drive->inspected) {
        char root[4] = {drive->letter, ':', '\\', '\0'};
        uint16_t error = SearchPackageDirectories(root, directories, packageProducts);
        if (error != 0) {
            char letter[2] = {drive->letter, '\0'};
            MessageArgument argument(letter);
            ReportError(error, 148, 0, &argument, 1, ERR_FATAL | ERR_ALLOW_EXIT,
                        serviceState.frameWindow);
        }
        // The search and the test for emptiness happen once for each drive record; later calls
        // rely on these two flags and go straight to the offer.
        drive->inspected = 1;
        drive->empty = 1;
        for (const DirectoryNode* node = *directories; node; node = node->next) {
            if (OnDrive(node, drive->letter)) {
                drive->empty = 0;
                break;
            }
        }
    }
    if (drive->empty)
        return false;
    for (DirectoryNode* node = *directories; node; node = node->next) {
        if (!OnDrive(node, drive->letter))
            continue;
        node->listed = 1;
        // Sets the flag outright, so showing a drive again replaces choices made by hand on it
        // with what the products claim.
        node->selected = DirectoryClaimedByAnyProduct(node->path, products, 1) ? 1 : 0;
    }
    return true;
}

void HideDriveDirectories(char letter, DirectoryNode* directories) {
    for (DirectoryNode* node = directories; node; node = node->next) {
        if (OnDrive(node, letter)) {
            node->listed = 0;
            node->selected = 0;
        }
    }
}

bool SelectionComplete(const DirectoryNode* directories, const ProductRecord* products) {
    bool directory = false;
    for (const DirectoryNode* node = directories; node && !directory; node = node->next)
        directory = node->selected != 0;
    bool product = false;
    for (const ProductRecord* record = products; record && !product; record = record->next)
        product = record->selected != 0;
    return directory && product;
}

bool AllAtPackageLevel(const ProductRecord* products) {
    for (const ProductRecord* product = products; product; product = product->next) {
        if (!product->selected || !product->packageProduct)
            continue;
        const char* installed = product->levelData.currentLevel;
        const char* offered = product->packageProduct->levelData.currentLevel;
        // Compares the full width of both fields without regard to case and without looking for a
        // terminator, so a difference in the padding counts as a different level.
        for (uint16_t i = 0; i < LEVEL_WIDTH; ++i) {
            if (Upper(installed[i]) != Upper(offered[i]))
                return false;
        }
    }
    return true;
}

bool DriveIsReferenced(char letter, const ProductRecord* products) {
    for (const ProductRecord* product = products; product; product = product->next) {
        if (!product->packageProduct)
            continue;
        // Whether the product is selected plays no part: being paired with a package product is
        // enough.
        if (AnyTextNamesDrive(product->defaultDirectories, product->path, letter) ||
            AnyTextNamesDrive(product->packageProduct->defaultDirectories, product->path, letter))
            return true;
    }
    return false;
}

bool ProductHasTwin(const ProductRecord* product, const ProductRecord* products) {
    for (const ProductRecord* other = products; other; other = other->next) {
        // The address test keeps a product from being its own twin. The drive letters are compared
        // exactly, so both paths must write them in the same case.
        if (other != product && other->packageProduct && other->path[0] == product->path[0] &&
            SameLevelData(&other->levelData, &product->levelData))
            return true;
    }
    return false;
}

// The level and the title are left out on purpose of identity: two copies at different levels are
// still the same product. The component id is compared as fixed-width bytes, not as a text.
bool SameLevelData(const LevelData* a, const LevelData* b) {
    return a->systemId == b->systemId && a->edition == b->edition && a->version == b->version &&
           a->revision == b->revision &&
           std::memcmp(a->componentId, b->componentId, COMPONENT_ID_WIDTH) == 0;
}

void FormatProductLine(const ProductRecord* product, const ProductRecord* products, char* line) {
    char title[TITLE_WIDTH + 1];
    CopyFieldText(title, sizeof title, product->levelData.title, TITLE_WIDTH);
    char version[VERSION_TEXT_SIZE];
    FormatVersionText(&product->levelData, version);
    // Twins share a drive and a version, so the drive letter alone could leave two lines reading
    // the same; the path tells them apart.
    if (ProductHasTwin(product, products))
        std::snprintf(line, PRODUCT_LINE_SIZE, "%s %s (%s)", title, version, product->path);
    else
        std::snprintf(line, PRODUCT_LINE_SIZE, "%s %s (%c:)", title, version, product->path[0]);
}
