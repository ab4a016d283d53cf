#include "ui/SelectDirectoriesDialog.h"

#include "drives/DirectoryNode.h"
#include "drives/DriveRecord.h"
#include "engine/Selection.h"
#include "platform/shell/Controls.h"
#include "platform/shell/Dialog.h"
#include "platform/shell/Messages.h"
#include "platform/shell/Resources.h"
#include "ui/DialogFrame.h"
#include "ui/DialogPlacement.h"
#include "ui/ProductListSelection.h"
#include "ui/SelectDrivesDialog.h"
#include "ui/SelectionRecord.h"
#include "ui/SelectionTemplates.h"

using namespace qrx;

namespace {

constexpr int32_t OWNER_OFFSET_X = 30, OWNER_OFFSET_Y = -30;

SelectionRecord* RecordOf(WindowHandle dialog) {
    return static_cast<SelectionRecord*>(QueryDialogCreateParam(dialog));
}

// One line per listed directory, selected when the directory is; the
// others get no line.
void ListDirectories(WindowHandle list, DirectoryNode* directories) {
    for (DirectoryNode* node = directories; node; node = node->next) {
        if (!node->listed) {
            // Marks the node as having no line, so that an index from an earlier filling is not
            // taken for a present one.
            node->listIndex = -1;
            continue;
        }
        node->listIndex = int16_t(ListInsert(list, LIST_END, node->path));
        if (node->selected)
            ListSelect(list, node->listIndex, true);
    }
}

// What Cancel puts back. Every directory keeps its selection, listed or
// not: Cancel must not select one the drive dialog hid before.
void KeepOpeningState(const SelectionRecord& record) {
    for (DirectoryNode* node = *record.directories; node; node = node->next) {
        node->dialogState = uint16_t((node->listed ? DIRECTORY_DIALOG_KEEP_LISTED : 0) |
                                     (node->selected ? DIRECTORY_DIALOG_KEEP_SELECTED : 0));
    }
    for (DriveRecord* drive = record.drives; drive; drive = drive->next)
        drive->dialogState = drive->selected ? DRIVE_DIALOG_KEEP_SELECTED : 0;
}

// The state is saved before the user can change anything, including through the drive dialog.
void Initialize(WindowHandle dialog) {
    SelectionRecord* record = RecordOf(dialog);
    KeepOpeningState(*record);
    ListDirectories(DialogItem(dialog, ITEM_SELECTION_LIST), *record->directories);
    SetUpDialogFrame(dialog, MENU_DIALOG_CLOSABLE);
    PlaceDialogAtOwner(dialog, OWNER_OFFSET_X, OWNER_OFFSET_Y);
}

void SelectDrives(WindowHandle dialog) {
    SelectionRecord* record = RecordOf(dialog);
    uint32_t changed = DialogBox(DESKTOP_WINDOW, dialog, SelectDrivesDialog, OWN_MODULE,
                                 DLG_SELECT_DRIVES, record);
    // Nothing was changed in the records, so the lines and their indexes still hold.
    if (changed == 0)
        return;
    WindowHandle list = DialogItem(dialog, ITEM_SELECTION_LIST);
    // Updates stay off while the list is emptied and refilled, so the steps between are not drawn.
    EnableUpdates(list, false);
    ListDeleteAll(list);
    // The head is read again through its address, as a drive search may have put new nodes in
    // front.
    ListDirectories(list, *record->directories);
    EnableUpdates(list, true);
}

void KeepChoice(WindowHandle dialog) {
    WindowHandle list = DialogItem(dialog, ITEM_SELECTION_LIST);
    for (DirectoryNode* node = *RecordOf(dialog)->directories; node; node = node->next) {
        if (node->listed && node->listIndex >= 0)
            node->selected = ListNextSelected(list, node->listIndex - 1) == node->listIndex;
    }
    DismissDialog(dialog, 1);
}

// Restores only the flags; the list is left alone because the dialog closes right after.
void PutBack(WindowHandle dialog) {
    SelectionRecord* record = RecordOf(dialog);
    for (DirectoryNode* node = *record->directories; node; node = node->next) {
        node->listed = (node->dialogState & DIRECTORY_DIALOG_KEEP_LISTED) ? 1 : 0;
        node->selected = (node->dialogState & DIRECTORY_DIALOG_KEEP_SELECTED) ? 1 : 0;
    }
    for (DriveRecord* drive = record->drives; drive; drive = drive->next)
        drive->selected = (drive->dialogState & DRIVE_DIALOG_KEEP_SELECTED) ? 1 : 0;
    DismissDialog(dialog, 1);
}

} // namespace

MResult SelectDirectoriesDialog(WindowHandle dialog, MessageId msg, MParam mp1, MParam mp2) {
    switch (msg) {
    case QM_INIT_DIALOG:
        Initialize(dialog);
        return 0;
    case QM_COMMAND:
        switch (LowWord(mp1)) {
        case DIALOG_ID_OK:
            KeepChoice(dialog);
            break;
        case DIALOG_ID_CANCEL:
            PutBack(dialog);
            break;
        case ITEM_SELECT_DRIVES:
            SelectDrives(dialog);
            break;
        default:
            break;
        }
        return 0;
    default:
        return DefaultDialogProc(dialog, msg, mp1, mp2);
    }
}

uint32_t OpenSelectDirectories(WindowHandle productList, PackageProduct* packageProducts,
                               ProductRecord* products, DirectoryNode** directories,
                               DriveRecord* drives, WindowHandle owner) {
    ApplyListSelection(productList, products, *directories);
    SelectionRecord record{products, packageProducts, directories, drives};
    return DialogBox(DESKTOP_WINDOW, owner, SelectDirectoriesDialog, OWN_MODULE,
                     DLG_SELECT_DIRECTORIES, &record);
}
