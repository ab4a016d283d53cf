/*
 * Tells the user that a file is in use and by which product, and hands the choice to retry or
 * reboot back as the dialog's result. The record arrives with the init message and is read only
 * there, to build the text; later messages just end the dialog or go to the default procedure.
 */
#include "ui/ApplicationInUseDialog.h"

#include "base/MessageIds.h"
#include "base/MessageTable.h"
#include "base/PersonPort.h"
#include "platform/shell/Dialog.h"
#include "platform/shell/Messages.h"
#include "ui/DialogFrame.h"
#include "ui/DialogPlacement.h"
#include "ui/DialogTemplates.h"

using namespace qrx;

namespace {

void Initialize(WindowHandle dialog, const FileInUseRecord* record) {
    SetUpDialogFrame(dialog, MENU_DIALOG_CLOSABLE);
    CenterDialog(dialog);
    // A null record or null field becomes an empty string, so the message still loads with both
    // arguments.
    const MessageArgument arguments[] = {record && record->file ? record->file : "",
                                         record && record->product ? record->product : ""};
    char text[1024];
    LoadMessage(MSG_FILE_LOCKED, sizeof text, text, arguments, 2);
    SetDialogItemText(dialog, ITEM_MESSAGE, text);
}

} // namespace

MResult ApplicationInUseDialog(WindowHandle dialog, MessageId msg, MParam mp1, MParam mp2) {
    switch (msg) {
    case QM_INIT_DIALOG:
        Initialize(dialog, ParamPointer<const FileInUseRecord>(mp2));
        return 0;
    case QM_COMMAND:
        switch (LowWord(mp1)) {
        case ITEM_RETRY:
        case ITEM_CANCEL:
            // Cancel ends as a retry, just as closing the window does; only the reboot button
            // answers IN_USE_REBOOT.
            DismissDialog(dialog, IN_USE_RETRY);
            break;
        case ITEM_REBOOT:
            DismissDialog(dialog, IN_USE_REBOOT);
            break;
        default:
            break;
        }
        return 0;
    case QM_CLOSE:
        DismissDialog(dialog, IN_USE_RETRY);
        return 0;
    default:
        return DefaultDialogProc(dialog, msg, mp1, mp2);
    }
}
