#include "ui/SelectDrivesDialog.h"

#include "base/MessageIds.h"
#include "base/MessageTable.h"
#include "base/ServiceState.h"
#include "drives/DriveRecord.h"
#include "engine/Selection.h"
#include "platform/shell/Controls.h"
#include "platform/shell/Dialog.h"
#include "platform/shell/Input.h"
#include "platform/shell/MessageBox.h"
#include "platform/shell/Messages.h"
#include "ui/DialogFrame.h"
#include "ui/DialogPlacement.h"
#include "ui/HelpTable.h"
#include "ui/SelectionRecord.h"
#include "ui/SelectionTemplates.h"

using namespace qrx;

namespace {

constexpr int32_t OWNER_OFFSET_X = 30, OWNER_OFFSET_Y = -30;
constexpr uint16_t MSG_NO_DIRECTORIES_ON_DRIVE = 33;

SelectionRecord* RecordOf(WindowHandle dialog) {
    return static_cast<SelectionRecord*>(QueryDialogCreateParam(dialog));
}

// Uses the tool's own pointer when one is loaded, else the system's.
void ShowWaitPointer() {
    SetPointer(serviceState.waitPointer ? uint16_t(serviceState.waitPointer) : POINTER_WAIT);
}

void ShowArrowPointer() {
    SetPointer(serviceState.arrowPointer ? uint16_t(serviceState.arrowPointer) : POINTER_ARROW);
}

void Initialize(WindowHandle dialog) {
    WindowHandle list = DialogItem(dialog, ITEM_SELECTION_LIST);
    for (DriveRecord* drive = RecordOf(dialog)->drives; drive; drive = drive->next) {
        char name[3] = {drive->letter, ':', '\0'};
        // The index ties the line to its drive until OK reads the selection back.
        drive->listIndex = int16_t(ListInsert(list, LIST_END, name));
        if (drive->selected)
            ListSelect(list, drive->listIndex, true);
    }
    SetUpDialogFrame(dialog, MENU_DIALOG_CLOSABLE);
    PlaceDialogAtOwner(dialog, OWNER_OFFSET_X, OWNER_OFFSET_Y);
}

void SayDriveHasNoDirectories(WindowHandle dialog, char letter) {
    // Goes through unsigned char so that a code above 127 is not sign-extended: 0xC4 must become
    // 0x00C4, not 0xFFC4.
    MessageArgument argument(static_cast<uint16_t>(static_cast<unsigned char>(letter)));
    char text[200], caption[80];
    LoadMessage(MSG_NO_DIRECTORIES_ON_DRIVE, sizeof text, text, &argument, 1);
    LoadMessage(MSG_CAPTION, sizeof caption, caption, nullptr, 0);
    MessageBox(DESKTOP_WINDOW, dialog, text, caption, HELP_ID_NO_DIRECTORIES_ON_DRIVE,
               MESSAGE_OK | MESSAGE_ICON_WARNING | MESSAGE_MOVABLE);
}

// Withdraws the drives no longer chosen and offers the newly chosen ones;
// answers whether any drive changed.
bool ApplyDriveChoice(WindowHandle dialog) {
    // Chosen and selected give four cases, and the two in which they agree need nothing. If A was
    // selected and only C is chosen now, A is withdrawn, C is offered and the answer is true.
    SelectionRecord* record = RecordOf(dialog);
    WindowHandle list = DialogItem(dialog, ITEM_SELECTION_LIST);
    bool changed = false;
    for (DriveRecord* drive = record->drives; drive; drive = drive->next) {
        // The search starts one line earlier, so it answers this very index only if the line is
        // selected. A drive whose line could not be inserted has a negative index and counts as
        // not chosen.
        bool chosen = drive->listIndex >= 0 &&
                      ListNextSelected(list, drive->listIndex - 1) == drive->listIndex;
        if (!chosen && drive->selected) {
            HideDriveDirectories(drive->letter, *record->directories);
            drive->selected = 0;
            changed = true;
        } else if (chosen && !drive->selected) {
            // The flag is set only after directories were really offered. A drive without them
            // stays unselected and does not count as a change, and the loop goes on to the next
            // drive.
            if (ShowDriveDirectories(drive, record->directories, record->packageProducts,
                                     record->products)) {
                drive->selected = 1;
                changed = true;
            } else {
                SayDriveHasNoDirectories(dialog, drive->letter);
                // The user has just answered a message box, and the remaining drives may still
                // take time to search.
                ShowWaitPointer();
            }
        }
    }
    return changed;
}

} // namespace

MResult SelectDrivesDialog(WindowHandle dialog, MessageId msg, MParam mp1, MParam mp2) {
    switch (msg) {
    case QM_INIT_DIALOG:
        Initialize(dialog);
        return 0;
    case QM_COMMAND:
        switch (LowWord(mp1)) {
        case DIALOG_ID_OK: {
            ShowWaitPointer();
            // Runs before the dismissal because it still reads the list, and under the wait
            // pointer because showing a drive's directories can involve a search.
            bool changed = ApplyDriveChoice(dialog);
            ShowArrowPointer();
            DismissDialog(dialog, changed ? 1 : 0);
            break;
        }
        case DIALOG_ID_CANCEL:
            DismissDialog(dialog, 0);
            break;
        default:
            break;
        }
        return 0;
    default:
        return DefaultDialogProc(dialog, msg, mp1, mp2);
    }
}
