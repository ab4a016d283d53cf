#include "ui/LogfileDialog.h"

#include "base/MemoryPool.h"
#include "log/LogDisplay.h"
#include "platform/shell/Controls.h"
#include "platform/shell/Dialog.h"
#include "platform/shell/Messages.h"
#include "ui/DialogFrame.h"
#include "ui/DialogPlacement.h"
#include "ui/DialogTemplates.h"

using namespace qrx;

namespace {

// The log goes in as one import with the field's updates off, so it is
// drawn once. False when there is no text to show.
bool FillWithLog(WindowHandle edit) {
    char* text = nullptr;
    uint32_t size = ReadLogForDisplay(&text);
    if (text == nullptr)
        return false;
    EnableUpdates(edit, false);
    EditSetImportBuffer(edit, text, int32_t(size));
    int32_t offset = 0;
    EditImport(edit, &offset, int32_t(size));
    EditSetImportBuffer(edit, nullptr, 0); // the text goes back to the pool
    EnableUpdates(edit, true);
    PoolFree(text);
    return true;
}

} // namespace

MResult LogfileDialog(WindowHandle dialog, MessageId msg, MParam mp1, MParam mp2) {
    switch (msg) {
    case QM_INIT_DIALOG:
        if (!FillWithLog(DialogItem(dialog, ITEM_LOG_TEXT))) {
            DismissDialog(dialog, LOGFILE_NOT_SHOWN); // before it is ever shown
            return 0;
        }
        SetUpDialogFrame(dialog, MENU_DIALOG_CLOSABLE);
        CenterDialog(dialog);
        return 0;
    case QM_COMMAND:
        if (LowWord(mp1) == ITEM_CANCEL)
            DismissDialog(dialog, 1);
        return 0;
    default:
        return DefaultDialogProc(dialog, msg, mp1, mp2);
    }
}
