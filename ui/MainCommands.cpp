#include "base/ServiceState.h"
#include "platform/shell/Dialog.h"
#include "platform/shell/Frame.h"
#include "platform/shell/Menu.h"
#include "platform/shell/Messages.h"
#include "platform/shell/Queue.h"
#include "ui/DialogTemplates.h"
#include "ui/LevelViews.h"
#include "ui/MainMenu.h"
#include "ui/MainWindow.h"
#include "ui/ProductInfoDialog.h"
#include "ui/SelectDirectoriesDialog.h"
#include "ui/SelectionTemplates.h"
#include "ui/ServiceCommand.h"

using namespace qrx;

namespace {

// The items and buttons EnableCommands and DisableCommands switch.
constexpr uint16_t SWITCHED_ITEMS[] = {MAIN_ITEM_SERVICE, MAIN_ITEM_SELECT_DIRECTORIES,
                                       MAIN_ITEM_SHOW_CURRENT, MAIN_ITEM_SHOW_NEW};

// The second parameter is a mask and a value: MENU_ATTR_DISABLED picks the bit, and the other half
// sets it or, as 0, clears it.
void SetItemsDisabled(bool disabled) {
    WindowHandle menu = WindowFromId(serviceState.frameWindow, FRAME_ID_MENU);
    for (uint16_t item : SWITCHED_ITEMS)
        SendMessage(menu, QM_MENU_SET_ATTRIBUTE, MakeParam(item, 1),
                    MakeParam(MENU_ATTR_DISABLED, disabled ? MENU_ATTR_DISABLED : 0));
}

// A key in the list, a mnemonic or a command posted before DisableCommands
// must not touch the lists while the worker owns them.
bool ListCommandsEnabled() {
    return serviceState.listsWithWorker == 0;
}

// `parameter` is what the dialog procedure finds in mp2 at QM_INIT_DIALOG: the head of a list for
// the level views, null for the product information.
void RunFrameDialog(WindowProc procedure, uint16_t dialogId, void* parameter) {
    DialogBox(DESKTOP_WINDOW, serviceState.frameWindow, procedure, OWN_MODULE, dialogId, parameter);
}

// Without a help instance the help commands do nothing.
void AskHelp(MessageId request) {
    if (serviceState.helpInstance != 0)
        SendMessage(serviceState.helpInstance, request, 0, 0);
}

} // namespace

void HandleCommand(uint16_t command) {
    switch (command) {
    case MAIN_ITEM_SERVICE:
        if (ListCommandsEnabled())
            RunServiceCommand();
        return;
    case MAIN_ITEM_SELECT_DIRECTORIES:
        if (ListCommandsEnabled())
            OpenSelectDirectories(serviceState.productList, serviceState.packageProducts,
                                  serviceState.products, &serviceState.directories,
                                  serviceState.drives, serviceState.frameWindow);
        return;
    case MAIN_ITEM_EXIT:
        // QuitHook decides whether the quit is honoured.
        PostMessage(serviceState.frameWindow, QM_QUIT, 0, 0);
        return;
    case MAIN_ITEM_SHOW_CURRENT:
        if (ListCommandsEnabled())
            RunFrameDialog(CurrentLevelsDialog, DLG_CURRENT_LEVELS, serviceState.products);
        return;
    case MAIN_ITEM_SHOW_NEW:
        if (ListCommandsEnabled())
            RunFrameDialog(NewLevelsDialog, DLG_NEW_LEVELS, serviceState.packageProducts);
        return;
    case MAIN_ITEM_USING_HELP:
        AskHelp(QM_HELP_DISPLAY);
        return;
    case MAIN_ITEM_GENERAL_HELP:
        AskHelp(QM_HELP_EXTENDED);
        return;
    case MAIN_ITEM_HELP_INDEX:
        AskHelp(QM_HELP_INDEX);
        return;
    // Not tested with ListCommandsEnabled: MAINWNDPROC posts this command at creation, before the
    // Service button exists.
    case MAIN_ITEM_PRODUCT_INFORMATION:
        RunFrameDialog(ProductInfoDialog, DLG_PRODUCT_INFO, nullptr);
        return;
    default:
        return;
    }
}

void EnableCommands() {
    serviceState.listsWithWorker = 0;
    SetItemsDisabled(false);
    EnableWindow(serviceState.serviceButton, true);
    EnableWindow(serviceState.selectButton, true);
    SetFocus(serviceState.serviceButton);
}

void DisableCommands() {
    serviceState.listsWithWorker = 1;
    SetItemsDisabled(true);
    EnableWindow(serviceState.serviceButton, false);
    EnableWindow(serviceState.selectButton, false);
}
