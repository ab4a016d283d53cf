/*
 * Registers dialog templates, then their system menus.
 */
#include "ui/DialogResources.h"

#include "ui/DialogFrame.h"
#include "ui/DialogTemplates.h"

bool RegisterDialogResources() {
    bool all = AddDialogTemplates(qrx::OWN_MODULE);
    // Call first: a false `all` would skip it.
    all = AddDialogFrameMenus(qrx::OWN_MODULE) && all;
    return all;
}
