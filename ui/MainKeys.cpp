/*
 * Turns key messages that reach the client into focus moves or commands. No command is run
 * directly: it is posted to the client as QM_COMMAND, and HandleCommand decides on arrival whether
 * it may run.
 */
#include "base/ServiceState.h"
#include "platform/shell/Input.h"
#include "platform/shell/Messages.h"
#include "platform/shell/Queue.h"
#include "ui/MainMenu.h"
#include "ui/MainWindow.h"

using namespace qrx;

namespace {

void PostCommand(uint16_t command) {
    PostMessage(serviceState.clientWindow, QM_COMMAND, command, 0);
}

// Enter starts the Service command from anywhere but the Select button.
void Enter() {
    WindowHandle focus = QueryFocus();
    // A button can keep the focus after DisableCommands, and then Enter only sounds the alarm.
    // With the focus on the product list the command is posted all the same, and HandleCommand
    // drops it while the Service button is disabled.
    if (!IsWindowEnabled(focus)) {
        Alarm(ALARM_WARNING);
        return;
    }
    PostCommand(focus == serviceState.selectButton ? MAIN_ITEM_SELECT_DIRECTORIES
                                                   : MAIN_ITEM_SERVICE);
}

// Tab never reaches the Select button: the arrows move between the buttons.
void Tab() {
    WindowHandle focus = QueryFocus();
    bool onButton = focus == serviceState.serviceButton || focus == serviceState.selectButton;
    SetFocus(onButton ? serviceState.productList : serviceState.serviceButton);
}

// With two buttons, Left and Right both mean the other one. With the focus elsewhere nothing
// moves.
void Arrow() {
    WindowHandle focus = QueryFocus();
    if (focus == serviceState.serviceButton)
        SetFocus(serviceState.selectButton);
    else if (focus == serviceState.selectButton)
        SetFocus(serviceState.serviceButton);
}

bool MatchesMnemonic(WindowHandle button, MParam key) {
    return SendMessage(button, QM_MATCH_MNEMONIC, key, 0) != 0;
}

} // namespace

void HandleKey(MParam mp1, MParam mp2) {
    uint16_t flags = LowWord(mp1);
    // Acting on the press alone keeps one keystroke from running a command twice.
    if ((flags & KEY_UP) != 0)
        return;
    if ((flags & KEY_VIRTUAL) != 0) {
        switch (HighWord(mp2)) {
        case VKEY_ENTER:
        case VKEY_NEWLINE:
            Enter();
            return;
        case VKEY_TAB:
        case VKEY_BACKTAB:
            Tab();
            return;
        case VKEY_LEFT:
        case VKEY_RIGHT:
            Arrow();
            return;
        default:
            return;
        }
    }
    if ((flags & KEY_ALT) == 0)
        return;
    // Service is tried first, so it wins if both buttons match the key.
    if (MatchesMnemonic(serviceState.serviceButton, mp2))
        PostCommand(MAIN_ITEM_SERVICE);
    else if (MatchesMnemonic(serviceState.selectButton, mp2))
        PostCommand(MAIN_ITEM_SELECT_DIRECTORIES);
}
