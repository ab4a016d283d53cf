/*
 * Builds the text block that describes a product's level, for an installed product or for one in
 * the package. Both formatters share AddHead and AddTail and differ in what they put between and
 * after them. The output goes through a TextBuilder, so a small buffer shortens the text instead
 * of being overrun.
 */
#include "ui/LevelText.h"

#include "base/MessageTable.h"
#include "products/FieldText.h"
#include "products/LevelData.h"
#include "products/PackageProduct.h"
#include "products/ProductRecord.h"
#include "products/VersionText.h"

#include <cstring>

namespace {

constexpr uint16_t MSG_ALVANE_EDITION = 43;
constexpr uint16_t MSG_BORVANE_EDITION = 44;
constexpr uint16_t MSG_VERSION = 45;
constexpr uint16_t MSG_COMPONENT_ID = 46;
constexpr uint16_t MSG_SERVICE_LEVEL = 47;
constexpr uint16_t MSG_IF_SERVICED = 69;

// Appends to a zero-terminated text in a fixed buffer, dropping what does
// not fit.
class TextBuilder {
  public:
    TextBuilder(char* text, uint16_t size) : text_(text), size_(size) {
        if (size_ > 0)
            text_[0] = '\0';
    }
    TextBuilder& Add(const char* part) { return AddField(part, std::strlen(part)); }
    // A fixed-width field up to its zero.
    TextBuilder& AddField(const char* field, size_t width) {
        size_t length = FieldLength(field, width);
        // Must come before the subtraction below, where a size of 0 would wrap around to a huge
        // room.
        if (size_ == 0)
            return *this;
        // One byte is kept for the zero, so used_ stays at or below size_ - 1. With size 10 and 7
        // used there is room for 2, and a part of 5 is cut to 2.
        size_t room = size_ - 1 - used_;
        if (length > room)
            length = room;
        std::memcpy(text_ + used_, field, length);
        used_ += length;
        text_[used_] = '\0';
        return *this;
    }
    TextBuilder& AddMessage(uint16_t id) {
        // An unknown message adds nothing, because strlen in Add cannot take a null pointer.
        const char* message = MessageText(id);
        return Add(message ? message : "");
    }

  private:
    char* text_;
    size_t size_;
    size_t used_ = 0;
};

uint16_t EditionMessage(uint8_t edition) {
    if (edition == EDITION_ALVANE)
        return MSG_ALVANE_EDITION;
    if (edition == EDITION_BORVANE)
        return MSG_BORVANE_EDITION;
    // An edition that is neither of the two gets the neutral version wording.
    return MSG_VERSION;
}

// The empty line before all but the first block, the title, the level file
// (current view) and the edition line up to its version.
void AddHead(TextBuilder& b, const LevelData& level, bool first, const char* path) {
    if (!first)
        b.Add("\r\n\r\n");
    b.AddField(level.title, TITLE_WIDTH).Add("\r\n\r\n");
    if (path)
        b.Add("\t").Add(path).Add("\r\n");
    char version[VERSION_TEXT_SIZE];
    FormatVersionText(&level, version);
    // Ends without a line break so that the caller can still add to the version.
    b.Add("\t").AddMessage(EditionMessage(level.edition)).Add("    ").Add(version);
}

void AddTail(TextBuilder& b, const LevelData& level) {
    b.Add("\t").AddMessage(MSG_COMPONENT_ID).Add("    ");
    b.AddField(level.componentId, COMPONENT_ID_WIDTH).Add("\r\n");
    b.Add("\t").AddMessage(MSG_SERVICE_LEVEL).Add("    ");
    b.AddField(level.currentLevel, LEVEL_WIDTH);
}

} // namespace

void FormatCurrentLevelText(char* text, uint16_t size, const ProductRecord* product, bool first) {
    TextBuilder b(text, size);
    AddHead(b, product->levelData, first, product->path);
    b.Add("\r\n");
    AddTail(b, product->levelData);
    // Only a product with a counterpart in the package gets this line, which shows the package's
    // level in brackets.
    if (product->packageProduct) {
        b.Add("\r\n\t(").AddMessage(MSG_IF_SERVICED).Add(":  ");
        b.AddField(product->packageProduct->levelData.currentLevel, LEVEL_WIDTH).Add(")");
    }
}

void FormatNewLevelText(char* text, uint16_t size, const PackageProduct* product, bool first) {
    TextBuilder b(text, size);
    AddHead(b, product->levelData, first, nullptr);
    // Lands directly behind the version that AddHead wrote last, before the line is closed.
    b.Add(".X\r\n");
    AddTail(b, product->levelData);
}
