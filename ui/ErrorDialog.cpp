#include "ui/ErrorDialog.h"

#include "base/MessageIds.h"
#include "base/MessageTable.h"
#include "base/PersonPort.h"
#include "base/ServiceState.h"
#include "platform/shell/Dialog.h"
#include "platform/shell/Input.h"
#include "platform/shell/MessageBox.h"
#include "platform/shell/Messages.h"
#include "platform/shell/Window.h"
#include "ui/DialogFrame.h"
#include "ui/DialogPlacement.h"
#include "ui/DialogTemplates.h"
#include "ui/ErrorDialogRecord.h"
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

constexpr uint16_t LOG_PATH_TEXT_SIZE = 320; // message 149 with a 260-byte path

// One message, "Could not open logfile %s.", and back to the error dialog.
void SayLogNotShown(WindowHandle dialog) {
    char text[LOG_PATH_TEXT_SIZE];
    MessageArgument path(serviceState.logPath);
    LoadMessage(MSG_CANNOT_OPEN_LOG, sizeof text, text, &path, 1);
    MessageBox(DESKTOP_WINDOW, dialog, text, serviceState.caption, 0,
               MESSAGE_OK | MESSAGE_ICON_WARNING | MESSAGE_MOVABLE);
}

// The log view, one at a time: while one is being opened or is up, an
// error dialog reported meanwhile (its own Display Logfile) only beeps, so
// a report raised by the view cannot open views without end. A view that
// cannot be opened says so once, and the error dialog stays.
void DisplayLogfile(WindowHandle dialog) {
    static bool viewOpen = false; // interface thread only
    if (viewOpen) {
        Alarm(ALARM_WARNING);
        return;
    }
    viewOpen = true;
    WindowHandle view =
        LoadDialog(DESKTOP_WINDOW, dialog, LogfileDialog, OWN_MODULE, DLG_LOGFILE, nullptr);
    uint32_t result = LOGFILE_NOT_SHOWN;
    if (view != NO_WINDOW) {
        result = ProcessDialog(view);
        DestroyWindow(view);
    }
    viewOpen = false;
    if (result == LOGFILE_NOT_SHOWN)
        SayLogNotShown(dialog);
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
        DisplayLogfile(dialog);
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
