#include "ui/ErrorDialog.h"

#include "base/ErrorDialogRecord.h"
#include "base/ErrorReport.h"
#include "platform/shell/Dialog.h"
#include "platform/shell/Input.h"
#include "platform/shell/Messages.h"
#include "platform/shell/Window.h"
#include "ui/DialogFrame.h"
#include "ui/DialogPlacement.h"
#include "ui/DialogTemplates.h"
#include "ui/LogfileDialog.h"

using namespace qrx;

namespace {

void Initialize(WindowHandle dialog, const ErrorDialogRecord* record) {
    if (record->flags & ERR_ALLOW_EXIT)
        ShowWindow(DialogItem(dialog, ITEM_EXIT), true);
    SetDialogItemText(dialog, ITEM_ERROR_FIRST_TEXT, record->firstText);
    SetDialogItemText(dialog, ITEM_ERROR_SECOND_TEXT, record->secondText);
    SetUpDialogFrame(dialog, MENU_DIALOG_FIXED);
    CenterDialog(dialog);
}

void Command(WindowHandle dialog, const ErrorDialogRecord* record, uint16_t id) {
    switch (id) {
    case ITEM_CANCEL:
        if (record->flags & ERR_RETRY_CANCEL)
            DismissDialog(dialog, id);
        break;
    case ITEM_YES:
    case ITEM_NO:
    case ITEM_RETRY:
    case ITEM_EXIT:
        DismissDialog(dialog, id);
        break;
    case ITEM_DISPLAY_LOGFILE:
        DialogBox(DESKTOP_WINDOW, dialog, LogfileDialog, OWN_MODULE, DLG_LOGFILE, nullptr);
        break;
    default:
        Alarm(ALARM_WARNING);
        break;
    }
}

} // namespace

MResult ErrorDialog(WindowHandle dialog, MessageId msg, MParam mp1, MParam mp2) {
    auto* record = static_cast<const ErrorDialogRecord*>(QueryDialogCreateParam(dialog));
    if (record == nullptr)
        return DefaultDialogProc(dialog, msg, mp1, mp2);
    switch (msg) {
    case QM_INIT_DIALOG:
        Initialize(dialog, record);
        return 0;
    case QM_COMMAND:
        Command(dialog, record, LowWord(mp1));
        return 0;
    case QM_CLOSE:
        return 0;
    case QM_SCRIPT_AUTO_BUTTON:
        // Display Logfile, the default, would only show the report again.
        return WindowId(dialog) == DLG_FATAL_ERROR && (record->flags & ERR_ALLOW_EXIT) ? ITEM_EXIT
                                                                                       : 0;
    default:
        return DefaultDialogProc(dialog, msg, mp1, mp2);
    }
}
