/*
 * Loads the notice's text once at initialization, and from then on answers commands and close
 * requests without acting on them.
 */
#include "ui/RebootDialog.h"

#include "base/MessageTable.h"
#include "platform/shell/Dialog.h"
#include "platform/shell/Messages.h"
#include "ui/DialogPlacement.h"
#include "ui/DialogTemplates.h"

using namespace qrx;

MResult RebootDialog(WindowHandle dialog, MessageId msg, MParam mp1, MParam mp2) {
    switch (msg) {
    case QM_INIT_DIALOG: {
        char text[1024];
        if (LoadMessage(LowWord(mp2), sizeof text, text, nullptr, 0) != 0) {
            SetDialogItemText(dialog, ITEM_MESSAGE, text);
            CenterDialog(dialog);
        }
        return 0;
    }
    // Kept from DefaultDialogProc, so that neither a key that acts as a command nor a close
    // request can dismiss the notice.
    case QM_COMMAND:
    case QM_CLOSE:
        return 0;
    default:
        return DefaultDialogProc(dialog, msg, mp1, mp2);
    }
}
