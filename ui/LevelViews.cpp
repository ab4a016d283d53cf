/*
 * Fills the text field of two modal dialogs with one block per product and answers their commands.
 * At QM_INIT_DIALOG each procedure takes the head of a linked list from mp2; its fill function
 * walks the list, formats a block into the field's buffer and imports it before the next block
 * overwrites it. The frame is set up and the dialog centred once the text is in.
 */
#include "ui/LevelViews.h"

#include "base/MemoryPool.h"
#include "platform/shell/Controls.h"
#include "platform/shell/Dialog.h"
#include "platform/shell/Messages.h"
#include "products/PackageProduct.h"
#include "products/ProductRecord.h"
#include "ui/DialogFrame.h"
#include "ui/DialogPlacement.h"
#include "ui/LevelText.h"
#include "ui/SelectionTemplates.h"

#include <cstring>

using namespace qrx;

namespace {

constexpr int32_t LEVEL_TAB_PELS = 40;
constexpr size_t SEPARATOR_HYPHENS = 80;

// The field's import buffer, position and screen updates while it is filled.
struct LevelField {
    WindowHandle edit;
    char* buffer;
    // Where the next import goes. It starts at 0 and carries over from block to block, so the text
    // keeps the order of the list.
    int32_t position = 0;

    explicit LevelField(WindowHandle dialog)
        : edit(DialogItem(dialog, ITEM_LEVEL_TEXT)),
          buffer(static_cast<char*>(PoolAlloc(LEVEL_TEXT_SIZE))) {
        // Updates stay off from here to the destructor, so the field is not redrawn for each
        // product.
        EnableUpdates(edit, false);
        EditSetImportBuffer(edit, buffer, LEVEL_TEXT_SIZE);
        EditSetTabStop(edit, LEVEL_TAB_PELS);
    }
    ~LevelField() {
        EnableUpdates(edit, true);
        EditSetImportBuffer(edit, nullptr, 0); // the field must not keep the block
        PoolFree(buffer);
    }
    // Imports what the buffer holds at the position, which moves past it.
    void Import() { EditImport(edit, &position, int32_t(std::strlen(buffer))); }
};

// Writes 4 + 80 + 1 = 85 bytes, well inside LEVEL_TEXT_SIZE. The zero is needed because Import
// measures the buffer with strlen. A larger SEPARATOR_HYPHENS must still leave room for the other
// five bytes.
void ImportSeparator(LevelField& field) {
    char* at = field.buffer;
    std::memcpy(at, "\r\n\r\n", 4);
    std::memset(at + 4, '-', SEPARATOR_HYPHENS);
    at[4 + SEPARATOR_HYPHENS] = '\0';
    field.Import();
}

// Walks the same list twice: products with a packageProduct first, the rest after the hyphens. The
// separator goes in even when one of the groups is empty.
void FillCurrentLevels(WindowHandle dialog, const ProductRecord* products) {
    LevelField field(dialog);
    bool first = true;
    for (const ProductRecord* p = products; p; p = p->next) {
        if (!p->packageProduct)
            continue;
        FormatCurrentLevelText(field.buffer, LEVEL_TEXT_SIZE, p, first);
        field.Import();
        first = false;
    }
    ImportSeparator(field);
    for (const ProductRecord* p = products; p; p = p->next) {
        if (p->packageProduct)
            continue;
        // Never marked as the first block, even if the first pass found nothing, because the
        // separator already stands above it.
        FormatCurrentLevelText(field.buffer, LEVEL_TEXT_SIZE, p, false);
        field.Import();
    }
}

void FillNewLevels(WindowHandle dialog, const PackageProduct* products) {
    LevelField field(dialog);
    bool first = true;
    for (const PackageProduct* p = products; p; p = p->next) {
        FormatNewLevelText(field.buffer, LEVEL_TEXT_SIZE, p, first);
        field.Import();
        first = false;
    }
}

void PlaceLevelView(WindowHandle dialog) {
    SetUpDialogFrame(dialog, MENU_DIALOG_CLOSABLE);
    CenterDialog(dialog);
}

// Cancel closes, Copy to Clipboard copies the selection (nothing when
// nothing is selected); other commands are ignored.
MResult LevelViewCommand(WindowHandle dialog, uint16_t command) {
    if (command == DIALOG_ID_CANCEL)
        DismissDialog(dialog, 1);
    else if (command == ITEM_COPY_TO_CLIPBOARD)
        EditCopy(DialogItem(dialog, ITEM_LEVEL_TEXT));
    return 0;
}

} // namespace

MResult CurrentLevelsDialog(WindowHandle dialog, MessageId msg, MParam mp1, MParam mp2) {
    switch (msg) {
    case QM_INIT_DIALOG:
        FillCurrentLevels(dialog, ParamPointer<const ProductRecord>(mp2));
        PlaceLevelView(dialog);
        return 0;
    case QM_COMMAND:
        return LevelViewCommand(dialog, LowWord(mp1));
    default:
        return DefaultDialogProc(dialog, msg, mp1, mp2);
    }
}

MResult NewLevelsDialog(WindowHandle dialog, MessageId msg, MParam mp1, MParam mp2) {
    switch (msg) {
    case QM_INIT_DIALOG:
        FillNewLevels(dialog, ParamPointer<const PackageProduct>(mp2));
        PlaceLevelView(dialog);
        return 0;
    case QM_COMMAND:
        return LevelViewCommand(dialog, LowWord(mp1));
    default:
        return DefaultDialogProc(dialog, msg, mp1, mp2);
    }
}
