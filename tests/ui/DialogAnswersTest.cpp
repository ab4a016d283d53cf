// What the other dialogs show and answer: the file-in-use question, the
// permission questions, the confirmation, the Wait and restart notices and
// the log view. Each row acts once on a freshly loaded dialog.

#include "tests/ui/DialogFixture.h"

#include "base/MessageTable.h"
#include "base/PersonPort.h"
#include "base/WindowMessages.h"
#include "platform/shell/Dialog.h"
#include "platform/shell/Frame.h"
#include "platform/shell/Menu.h"
#include "ui/ApplicationInUseDialog.h"
#include "ui/DialogTemplates.h"
#include "ui/ErrorDialog.h"
#include "ui/InitiatingServiceDialog.h"
#include "ui/InsertDisketteDialog.h"
#include "ui/LogfileDialog.h"
#include "ui/PermissionDialog.h"
#include "ui/ProductInfoDialog.h"
#include "ui/RebootDialog.h"
#include "ui/UpdatingFilesDialog.h"
#include "ui/WaitDialog.h"

using namespace qrx;

namespace {

// A row that expects this says its act must not end the dialog.
constexpr uint32_t STAYS = DIALOG_ERROR;

// Takes the expected text from the message table instead of spelling it out, so a reworded message
// needs no change in the rows. No arguments are passed, so it suits messages that have nothing to
// fill in.
std::string Message(uint16_t id) {
    char text[1024];
    LoadMessage(id, sizeof text, text, nullptr, 0);
    return text;
}

// Carries a message number in the dialog parameter itself: Number(34) is a pointer whose value is
// 34 and which points at nothing. A procedure that is given one must turn it back into a number
// and never follow it.
void* Number(uint16_t n) {
    return reinterpret_cast<void*>(uintptr_t(n));
}

} // namespace

// Each dialog is loaded modeless, so the test's own thread can act on it and then read the answer,
// with no second thread playing the person.
TEST_F(DialogTest, DialogsAnswerTheirCommandsAndCloses) {
    FileInUseRecord inUse{"C:\\QRX\\DLL\\QXSHELL.DLL", "Quarix Base System"};
    // An array and not a pointer to the literal: the rows hold the parameter as void*, and a const
    // char* would not convert to that.
    char file[] = "C:\\QRX\\SYSTEM\\KEYBOARD.DCP";
    struct Case {
        uint16_t dialogId;
        WindowProc procedure;
        void* parameter;
        const char* act; // "command N", "close", "UM_CLOSE" or a key
        uint32_t result;
    };
    // An answer belongs to the dialog and is not simply the command number: in the log view Enter
    // and Alt+F4 both give 1, yet command 1 leaves it up. Close differs as well: the file-in-use
    // question takes it as IN_USE_RETRY, while the protected-file question stays.
    const Case cases[] = {
        {DLG_FILE_IN_USE, ApplicationInUseDialog, &inUse, "command 9", IN_USE_RETRY},
        {DLG_FILE_IN_USE, ApplicationInUseDialog, &inUse, "command 8", IN_USE_REBOOT},
        {DLG_FILE_IN_USE, ApplicationInUseDialog, &inUse, "Esc", IN_USE_RETRY},
        {DLG_FILE_IN_USE, ApplicationInUseDialog, &inUse, "Alt+B", IN_USE_REBOOT},
        {DLG_FILE_IN_USE, ApplicationInUseDialog, &inUse, "close", IN_USE_RETRY},
        {DLG_FILE_IN_USE, ApplicationInUseDialog, &inUse, "Alt+F4", IN_USE_RETRY},
        {DLG_FILE_IN_USE, ApplicationInUseDialog, &inUse, "command 1", STAYS},
        // 206's OK is item 9 and still answers 1.
        {DLG_PROTECTED_FILE, PermissionDialog, file, "Enter", 1},
        {DLG_PROTECTED_FILE, PermissionDialog, file, "command 9", 1},
        {DLG_PROTECTED_FILE, PermissionDialog, file, "Esc", 0},
        {DLG_PROTECTED_FILE, PermissionDialog, file, "close", STAYS},
        {DLG_PROTECTED_FILE, PermissionDialog, file, "command 7", STAYS},
        {DLG_KEEP_OLD_FILE, PermissionDialog, file, "Enter", 1},
        {DLG_KEEP_OLD_FILE, PermissionDialog, file, "command 2", 0},
        {DLG_KEEP_OLD_FILE, PermissionDialog, file, "Alt+F4", STAYS},
        {DLG_NEWER_FILE, PermissionDialog, file, "command 1", 1},
        {DLG_NEWER_FILE, PermissionDialog, file, "Esc", 0},
        {DLG_INITIATING_SERVICE, InitiatingServiceDialog, nullptr, "Enter", 1},
        {DLG_INITIATING_SERVICE, InitiatingServiceDialog, nullptr, "Esc", 0},
        {DLG_INITIATING_SERVICE, InitiatingServiceDialog, nullptr, "Alt+F4", 0},
        {DLG_INITIATING_SERVICE, InitiatingServiceDialog, nullptr, "command 9", STAYS},
        {DLG_LOGFILE, LogfileDialog, nullptr, "Enter", 1},
        {DLG_LOGFILE, LogfileDialog, nullptr, "Alt+F4", 1},
        {DLG_LOGFILE, LogfileDialog, nullptr, "command 1", STAYS},
        {DLG_WAIT, WaitDialog, Number(34), "UM_CLOSE", 1},
        {DLG_WAIT, WaitDialog, Number(34), "Esc", STAYS},
        {DLG_WAIT, WaitDialog, Number(34), "close", STAYS},
        {DLG_REBOOT, RebootDialog, Number(39), "Enter", STAYS},
        {DLG_REBOOT, RebootDialog, Number(39), "Esc", STAYS},
        {DLG_REBOOT, RebootDialog, Number(39), "close", STAYS},
    };
    Begin();
    for (const Case& c : cases) {
        // All rows run inside one test, so each check carries this label, such as "206, command
        // 9", to tell which row failed.
        std::string name = std::to_string(c.dialogId) + ", " + c.act;
        WindowHandle d =
            LoadDialog(DESKTOP_WINDOW, NO_WINDOW, c.procedure, OWN_MODULE, c.dialogId, c.parameter);
        ASSERT_NE(d, NO_WINDOW) << name;
        // Whatever loading the dialog has queued is handled before the act, so that it cannot be
        // mistaken for the act's effect.
        Drain();
        EXPECT_TRUE(IsWindowVisible(d)) << name;
        std::string act = c.act;
        // With a start of 0, rfind can match only at the very beginning, which makes this a prefix
        // test. "command " has 8 characters, so "command 9" leaves "9" after substr(8) and command
        // 9 is sent. A word that none of the branches knows ends up in Key as a key name, so a new
        // kind of act needs its own branch before that.
        if (act.rfind("command ", 0) == 0)
            SendMessage(d, QM_COMMAND, MakeParam(uint16_t(std::stoi(act.substr(8))), 0), 0);
        else if (act == "close")
            SendMessage(d, QM_CLOSE, 0, 0);
        else if (act == "UM_CLOSE")
            PostMessage(d, UM_CLOSE, 0, 0);
        else
            Key(c.act);
        // UM_CLOSE was only posted, so it takes effect here. Without this step the result would be
        // read before the dialog had seen the message.
        Drain();
        // An answered modeless dialog still exists as a window, which is why its result can be
        // read now. DestroyWindow has to come after this.
        EXPECT_EQ(QueryDialogResult(d), c.result) << name;
        DestroyWindow(d);
    }
}

TEST_F(DialogTest, DialogsShowWhatTheyAreGiven) {
    Begin();
    FileInUseRecord inUse{"C:\\QRX\\DLL\\QXSHELL.DLL", "Quarix Base System"};
    char file[] = "C:\\QRX\\SYSTEM\\KEYBOARD.DCP";
    struct Case {
        uint16_t dialogId;
        WindowProc procedure;
        void* parameter;
        uint16_t item;
        std::string text;
    };
    // The file-in-use row expects both strings of its record within one sentence; the permission
    // rows expect the bare path they were given.
    const Case cases[] = {
        {DLG_FILE_IN_USE, ApplicationInUseDialog, &inUse, ITEM_MESSAGE,
         "File C:\\QRX\\DLL\\QXSHELL.DLL in Quarix Base System is locked."},
        {DLG_PROTECTED_FILE, PermissionDialog, file, ITEM_PERMISSION_FILE, file},
        {DLG_KEEP_OLD_FILE, PermissionDialog, file, ITEM_PERMISSION_FILE, file},
        {DLG_NEWER_FILE, PermissionDialog, file, ITEM_PERMISSION_FILE, file},
        {DLG_WAIT, WaitDialog, Number(35), ITEM_MESSAGE, Message(35)},
        {DLG_REBOOT, RebootDialog, Number(39), ITEM_MESSAGE, Message(39)},
    };
    for (const Case& c : cases) {
        WindowHandle d =
            LoadDialog(DESKTOP_WINDOW, NO_WINDOW, c.procedure, OWN_MODULE, c.dialogId, c.parameter);
        ASSERT_NE(d, NO_WINDOW) << c.dialogId;
        // There is no Drain before these checks, so the procedure must have set the text and shown
        // the window by the time LoadDialog returns.
        EXPECT_EQ(ItemText(d, c.item), c.text) << c.dialogId;
        EXPECT_TRUE(IsWindowVisible(d)) << c.dialogId;
        DestroyWindow(d);
    }
}

TEST_F(DialogTest, RestartNoticeWithoutItsMessageStaysEmptyAndUnplaced) {
    Begin();
    // 999 is a message number expected to yield no text. The dialog must load all the same, but
    // without a text it neither centres nor shows itself.
    WindowHandle d =
        LoadDialog(DESKTOP_WINDOW, NO_WINDOW, RebootDialog, OWN_MODULE, DLG_REBOOT, Number(999));
    ASSERT_NE(d, NO_WINDOW);
    EXPECT_EQ(ItemText(d, ITEM_MESSAGE), "");
    EXPECT_FALSE(IsWindowVisible(d)); // not centred, so not shown either
    WindowPos pos{};
    QueryWindowPos(d, &pos);
    // Together with the hidden window, the corner at 0, 0 tells that the centring was left out.
    EXPECT_EQ(pos.x, 0);
    EXPECT_EQ(pos.y, 0);
    DestroyWindow(d);
}

// Each template with the procedure the interface runs it under, and the
// system menus the dialogs get.
TEST_F(DialogTest, EveryTemplateLoadsWithItsProcedure) {
    Begin();
    struct Case {
        uint16_t dialogId;
        WindowProc procedure;
        bool closable; // system menu 192 (with Close); else 193, or none
        bool systemMenu;
    };
    // In a row where systemMenu is false, closable is not tested: with no menu window the checks
    // for Move and Close are skipped.
    const Case cases[] = {
        {DLG_PRODUCT_INFO, ProductInfoDialog, false, false},
        {DLG_FILE_IN_USE, ApplicationInUseDialog, true, true},
        {DLG_UPDATING_FILES, UpdatingFilesDialog, false, false},
        {DLG_INSERT_DISKETTE, InsertDisketteDialog, false, true},
        {DLG_INSERT_DISKETTE_525, InsertDisketteDialog, false, true},
        {DLG_REBOOT, RebootDialog, false, false},
        {DLG_PROTECTED_FILE, PermissionDialog, false, true},
        {DLG_INITIATING_SERVICE, InitiatingServiceDialog, true, true},
        {DLG_KEEP_OLD_FILE, PermissionDialog, false, true},
        {DLG_NEWER_FILE, PermissionDialog, false, true},
        {DLG_LOGFILE, LogfileDialog, true, true},
        {DLG_FATAL_ERROR, ErrorDialog, false, true},
        {DLG_RETRY_ERROR, ErrorDialog, false, true},
        {DLG_RETRY_CANCEL_ERROR, ErrorDialog, false, true},
        {DLG_YES_NO_ERROR, ErrorDialog, false, true},
        {DLG_WAIT, WaitDialog, false, false},
    };
    // These live outside the loop because each dialog gets only the address of its record, which
    // must stay valid until the dialog is destroyed.
    FileInUseRecord inUse{"C:\\A", "P"};
    DisketteRequest diskette{24, DSK_CHECK_LABEL, 1, ""};
    ErrorDialogRecord error{"first", "", ERR_FATAL};
    char file[] = "C:\\A";
    for (const Case& c : cases) {
        WindowProc procedure = c.procedure;
        void* parameter = nullptr;
        // Hands each dialog the kind of parameter its procedure expects; a dialog without a branch
        // keeps nullptr. The range test relies on the ids of the four error dialogs lying between
        // DLG_FATAL_ERROR and DLG_YES_NO_ERROR with no other dialog's id among them.
        if (c.dialogId == DLG_FILE_IN_USE)
            parameter = &inUse;
        else if (c.dialogId == DLG_INSERT_DISKETTE || c.dialogId == DLG_INSERT_DISKETTE_525)
            parameter = &diskette;
        else if (c.dialogId >= DLG_FATAL_ERROR && c.dialogId <= DLG_YES_NO_ERROR)
            parameter = &error;
        else if (c.dialogId == DLG_PROTECTED_FILE || c.dialogId == DLG_KEEP_OLD_FILE ||
                 c.dialogId == DLG_NEWER_FILE)
            parameter = file;
        else if (c.dialogId == DLG_WAIT || c.dialogId == DLG_REBOOT)
            parameter = Number(34);
        WindowHandle d =
            LoadDialog(DESKTOP_WINDOW, NO_WINDOW, procedure, OWN_MODULE, c.dialogId, parameter);
        ASSERT_NE(d, NO_WINDOW) << c.dialogId;
        WindowHandle menu = WindowFromId(d, FRAME_ID_SYSTEM_MENU);
        // Compared in both directions, so a system menu that turns up where none belongs fails as
        // well as a missing one.
        EXPECT_EQ(menu != NO_WINDOW, c.systemMenu) << c.dialogId;
        if (menu != NO_WINDOW) {
            EXPECT_EQ(SendMessage(menu, QM_MENU_ITEM_EXISTS, MakeParam(SYSTEM_COMMAND_MOVE, 1), 0),
                      1u)
                << c.dialogId;
            // Move must be there in both kinds of menu; Close is what tells them apart, so the
            // expected answer follows the row: 1 with closable, 0 without.
            EXPECT_EQ(SendMessage(menu, QM_MENU_ITEM_EXISTS, MakeParam(SYSTEM_COMMAND_CLOSE, 1), 0),
                      c.closable ? 1u : 0u)
                << c.dialogId;
        }
        DestroyWindow(d);
    }
}
