/*
 * Shows the message whose id arrives at creation and stays up until UM_CLOSE dismisses it.
 */
#include "ui/WaitDialog.h"

#include "base/MessageTable.h"
#include "base/WindowMessages.h"
#include "platform/shell/Dialog.h"
#include "platform/shell/Messages.h"
#include "ui/DialogPlacement.h"
#include "ui/DialogTemplates.h"

using namespace qrx;

MResult WaitDialog(WindowHandle dialog, MessageId msg, MParam mp1, MParam mp2) {
    switch (msg) {
    case QM_INIT_DIALOG: {
        char text[1024];
        LoadMessage(LowWord(mp2), sizeof text, text, nullptr, 0);
        SetDialogItemText(dialog, ITEM_MESSAGE, text);
        CenterDialog(dialog);
        return 0;
    }
    // Answered here instead of by DefaultDialogProc, so neither a command nor a close request ends
    // the wait.
    case QM_COMMAND:
    case QM_CLOSE:
        return 0;
    case UM_CLOSE:
        DismissDialog(dialog, 1);
        return 0;
    default:
        return DefaultDialogProc(dialog, msg, mp1, mp2);
    }
}
