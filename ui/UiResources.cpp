/*
 * Runs the registration steps in turn and folds their results into one.
 */
#include "ui/UiResources.h"

#include "platform/shell/Resources.h"
#include "ui/Artwork.h"
#include "ui/DialogResources.h"
#include "ui/HelpTable.h"
#include "ui/MainMenu.h"
#include "ui/SelectionDialogs.h"

bool RegisterUiResources() {
    bool all = AddMainMenuResources(qrx::OWN_MODULE);
    // The call stands left of &&, so it runs even after an earlier failure.
    all = AddHelpTableResources(qrx::OWN_MODULE) && all;
    all = AddArtworkResources(qrx::OWN_MODULE) && all;
    all = RegisterDialogResources() && all;
    all = RegisterSelectionDialogs() && all;
    return all;
}
