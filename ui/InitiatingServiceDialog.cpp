/*
 * Reduces the ways out of the confirmation to two answers, so that nothing but Continue can start
 * the service.
 */
#include "ui/InitiatingServiceDialog.h"

#include "platform/shell/Dialog.h"
#include "platform/shell/Messages.h"
#include "ui/DialogFrame.h"
#include "ui/DialogPlacement.h"
#include "ui/DialogTemplates.h"

using namespace qrx;

MResult InitiatingServiceDialog(WindowHandle dialog, MessageId msg, MParam mp1, MParam mp2) {
    switch (msg) {
    case QM_INIT_DIALOG:
        SetUpDialogFrame(dialog, MENU_DIALOG_CLOSABLE);
        CenterDialog(dialog);
        return 0;
    case QM_COMMAND:
        if (LowWord(mp1) == ITEM_OK)
            DismissDialog(dialog, 1);
        else if (LowWord(mp1) == ITEM_CANCEL)
            DismissDialog(dialog, 0);
        // A command with another id is taken as handled and leaves the dialog open, since only OK
        // and Cancel dismiss it.
        return 0;
    case QM_CLOSE:
        DismissDialog(dialog, 0);
        return 0;
    default:
        return DefaultDialogProc(dialog, msg, mp1, mp2);
    }
}
