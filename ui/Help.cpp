#include "ui/Help.h"

#include "base/MessageTable.h"
#include "base/ServiceState.h"
#include "platform/shell/HelpManager.h"
#include "platform/shell/MessageBox.h"
#include "platform/shell/Window.h"
#include "ui/HelpTable.h"
#include "ui/ToolMessage.h"

using namespace qrx;

namespace {

constexpr uint16_t MSG_HELP_NOT_AVAILABLE = 40;
constexpr uint16_t MSG_HELP_ERROR = 41;
constexpr uint16_t MSG_HELP_DISABLED = 42;
constexpr uint16_t MSG_HELP_TITLE = 61;

constexpr uint32_t HELP_BOX_STYLE = MESSAGE_OK | MESSAGE_ICON_WARNING | MESSAGE_MOVABLE;

// Help could not be had while the frame was hidden: message 40 is still to
// be said, once the main window is shown.
bool helpMissingUntold = false;

void SayHelpMissing() {
    helpMissingUntold = false;
    ShowToolMessage(MSG_HELP_NOT_AVAILABLE, 0, HELP_BOX_STYLE, serviceState.frameWindow);
}

} // namespace

void CreateHelp() {
    helpMissingUntold = false;
    char title[1024];
    LoadMessage(MSG_HELP_TITLE, sizeof title, title, nullptr, 0);
    HelpInit init;
    init.module = OWN_MODULE;
    init.helpTableId = HELP_TABLE_ID;
    init.title = title;
    init.targetLibrary = serviceState.helpPath;
    HelpInstance help = CreateHelpInstance(&init);
    if (help != NO_WINDOW && init.returnCode == 0 &&
        AssociateHelpInstance(help, serviceState.frameWindow)) {
        serviceState.helpInstance = help;
        return;
    }
    if (help != NO_WINDOW)
        DestroyHelpInstance(help);
    serviceState.helpInstance = 0;
    // Said now, the box would open before the logo, and the logo and the
    // main window would cover it for the whole run.
    if (serviceState.frameWindow != NO_WINDOW && IsWindowVisible(serviceState.frameWindow))
        SayHelpMissing();
    else
        helpMissingUntold = true;
}

void SayHelpMissingOnceShown() {
    if (helpMissingUntold)
        SayHelpMissing();
}

void HandleHelpError(uint32_t code) {
    // Without an instance there is nothing to destroy, so even a library error then gets the
    // general message 41.
    if (serviceState.helpInstance != 0 && code == HELP_ERROR_LIBRARY) {
        ShowToolMessage(MSG_HELP_DISABLED, 0, HELP_BOX_STYLE, serviceState.frameWindow);
        DestroyHelpInstance(serviceState.helpInstance);
        serviceState.helpInstance = 0;
        return;
    }
    ShowToolMessage(MSG_HELP_ERROR, 0, HELP_BOX_STYLE, serviceState.frameWindow);
}
