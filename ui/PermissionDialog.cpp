/*
 * Asks a yes-or-no question about the file whose path arrives in mp2, and closes with 1 for either
 * OK id or 0 for Cancel.
 */
#include "ui/PermissionDialog.h"

#include "platform/shell/Dialog.h"
#include "platform/shell/Messages.h"
#include "ui/DialogFrame.h"
#include "ui/DialogPlacement.h"
#include "ui/DialogTemplates.h"

using namespace qrx;

MResult PermissionDialog(WindowHandle dialog, MessageId msg, MParam mp1, MParam mp2) {
    switch (msg) {
    case QM_INIT_DIALOG:
        SetUpDialogFrame(dialog, MENU_DIALOG_FIXED);
        CenterDialog(dialog);
        SetDialogItemText(dialog, ITEM_PERMISSION_FILE, ParamPointer<const char>(mp2));
        return 0;
    case QM_COMMAND:
        switch (LowWord(mp1)) {
        case ITEM_OK:
        case ITEM_PERMISSION_OK:
            DismissDialog(dialog, 1);
            break;
        case ITEM_CANCEL:
            DismissDialog(dialog, 0);
            break;
        default:
            break;
        }
        return 0;
    // Answered here so that the default procedure does not see it: the person has to choose OK or
    // Cancel.
    case QM_CLOSE:
        return 0;
    default:
        return DefaultDialogProc(dialog, msg, mp1, mp2);
    }
}
