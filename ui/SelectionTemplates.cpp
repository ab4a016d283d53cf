/*
 * Describes four dialogs as constant tables and hands their addresses to the resource registry
 * under their ids. Each has a row of buttons along the bottom and one large text field or list
 * above it. The Dialog helper joins an item array to its title and size, and the two level views
 * share one array.
 */
#include "ui/SelectionTemplates.h"

#include "platform/shell/Controls.h"
#include "platform/shell/Dialog.h"
#include "platform/shell/Frame.h"
#include "platform/shell/Window.h"

using namespace qrx;

namespace {

constexpr uint16_t ITEM_HELP = 3;

// Title bar and dialog border; the system menu comes at initialization.
// Hidden until placed.
constexpr uint32_t DIALOG_FRAME = FRAME_TITLE_BAR | FRAME_DIALOG_BORDER;

constexpr uint32_t BUTTON = WIN_VISIBLE | WIN_TAB_STOP;
// The button that Enter presses: OK in the selection dialogs, Cancel in the level views, which
// have nothing to confirm.
constexpr uint32_t DEFAULT_BUTTON = BUTTON | BUTTON_DEFAULT;
constexpr uint32_t HELP_BUTTON = BUTTON | BUTTON_HELP;
// Read-only, both scroll bars, no border; lines are never wrapped.
constexpr uint32_t LEVEL_TEXT =
    WIN_VISIBLE | WIN_TAB_STOP | EDIT_READ_ONLY | EDIT_VERTICAL_SCROLL | EDIT_HORIZONTAL_SCROLL;
constexpr uint32_t LIST = WIN_VISIBLE | WIN_TAB_STOP | LIST_MULTIPLE;

// N is deduced from the array, so the item count follows when an item is added or removed. Only
// the array's address is kept, so the array must last as long as the template.
template <size_t N>
constexpr DialogTemplate Dialog(const char* title, int16_t cx, int16_t cy,
                                const DialogItemTemplate (&items)[N]) {
    return {title, 0, 0, cx, cy, DIALOG_FRAME, 0, items, int32_t(N)};
}

// 215 and 216 differ only in their titles.
constexpr DialogItemTemplate LEVEL_VIEW_ITEMS[] = {
    {CLASS_EDIT, ITEM_LEVEL_TEXT, "", 1, 33, 298, 166, LEVEL_TEXT},
    {CLASS_BUTTON, DIALOG_ID_CANCEL, "Cancel", 10, 10, 60, 13, DEFAULT_BUTTON},
    {CLASS_BUTTON, ITEM_COPY_TO_CLIPBOARD, "~Copy to Clipboard", 80, 10, 140, 13, BUTTON},
    {CLASS_BUTTON, ITEM_HELP, "Help", 230, 10, 60, 13, HELP_BUTTON},
};

// The buttons are spaced evenly: 14 units at both ends and between neighbours, adding up to the
// width of 300. A changed button width means moving those after it. The list ends at 199 of 200,
// one unit below the top.
constexpr DialogItemTemplate SELECT_DIRECTORIES_ITEMS[] = {
    {CLASS_LIST_BOX, ITEM_SELECTION_LIST, "", 1, 33, 298, 166, LIST | LIST_HORIZONTAL_SCROLL},
    {CLASS_BUTTON, DIALOG_ID_OK, "~OK", 14, 10, 50, 13, DEFAULT_BUTTON},
    {CLASS_BUTTON, ITEM_SELECT_DRIVES, "~Select drives", 78, 10, 80, 13, BUTTON},
    {CLASS_BUTTON, DIALOG_ID_CANCEL, "Cancel", 172, 10, 50, 13, BUTTON},
    {CLASS_BUTTON, ITEM_HELP, "Help", 236, 10, 50, 13, HELP_BUTTON},
};

// The same layout in a width of 210, with gaps of 15 units.
constexpr DialogItemTemplate SELECT_DRIVES_ITEMS[] = {
    {CLASS_LIST_BOX, ITEM_SELECTION_LIST, "", 1, 33, 208, 99, LIST},
    {CLASS_BUTTON, DIALOG_ID_OK, "~OK", 15, 10, 50, 13, DEFAULT_BUTTON},
    {CLASS_BUTTON, DIALOG_ID_CANCEL, "Cancel", 80, 10, 50, 13, BUTTON},
    {CLASS_BUTTON, ITEM_HELP, "Help", 145, 10, 50, 13, HELP_BUTTON},
};

constexpr DialogTemplate CURRENT_LEVELS =
    Dialog("Current Service Levels", 300, 200, LEVEL_VIEW_ITEMS);
constexpr DialogTemplate NEW_LEVELS = Dialog("New Service Levels", 300, 200, LEVEL_VIEW_ITEMS);
constexpr DialogTemplate SELECT_DIRECTORIES =
    Dialog("Select Directories", 300, 200, SELECT_DIRECTORIES_ITEMS);
constexpr DialogTemplate SELECT_DRIVES = Dialog("Select Drives", 210, 133, SELECT_DRIVES_ITEMS);

} // namespace

// Each later call stands before && all, so one refused template does not keep the others from
// being added.
bool AddSelectionTemplates(ModuleHandle module) {
    bool all = AddDialogResource(module, DLG_CURRENT_LEVELS, &CURRENT_LEVELS);
    all = AddDialogResource(module, DLG_NEW_LEVELS, &NEW_LEVELS) && all;
    all = AddDialogResource(module, DLG_SELECT_DIRECTORIES, &SELECT_DIRECTORIES) && all;
    all = AddDialogResource(module, DLG_SELECT_DRIVES, &SELECT_DRIVES) && all;
    return all;
}
