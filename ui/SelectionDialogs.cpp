/*
 * Adds the templates first and then ties a procedure to each of the four dialog ids, gathering the
 * results into one answer.
 */
#include "ui/SelectionDialogs.h"

#include "base/DialogProcedures.h"
#include "platform/shell/Resources.h"
#include "ui/LevelViews.h"
#include "ui/SelectDirectoriesDialog.h"
#include "ui/SelectDrivesDialog.h"
#include "ui/SelectionTemplates.h"

bool RegisterSelectionDialogs() {
    bool all = AddSelectionTemplates(qrx::OWN_MODULE);
    // The call stands left of &&, so it runs even after an earlier failure.
    all = SetDialogProcedure(DLG_CURRENT_LEVELS, CurrentLevelsDialog) && all;
    all = SetDialogProcedure(DLG_NEW_LEVELS, NewLevelsDialog) && all;
    all = SetDialogProcedure(DLG_SELECT_DIRECTORIES, SelectDirectoriesDialog) && all;
    all = SetDialogProcedure(DLG_SELECT_DRIVES, SelectDrivesDialog) && all;
    return all;
}
