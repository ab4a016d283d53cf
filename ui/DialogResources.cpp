/*
 * Registers what the dialogs need in one call: the templates, the two system menus, and then the
 * window procedure for each dialog number in a fixed table.
 */
#include "ui/DialogResources.h"

#include "base/DialogProcedures.h"
#include "ui/ApplicationInUseDialog.h"
#include "ui/DialogFrame.h"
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

namespace {

struct Procedure {
    uint16_t dialogId;
    qrx::WindowProc procedure;
};

// One procedure may serve several numbers, as PermissionDialog and ErrorDialog do. A new dialog
// needs its line here to have its procedure set.
constexpr Procedure PROCEDURES[] = {
    {DLG_PRODUCT_INFO, ProductInfoDialog},
    {DLG_FILE_IN_USE, ApplicationInUseDialog},
    {DLG_UPDATING_FILES, UpdatingFilesDialog},
    {DLG_INSERT_DISKETTE, InsertDisketteDialog},
    {DLG_INSERT_DISKETTE_525, InsertDisketteDialog},
    {DLG_REBOOT, RebootDialog},
    {DLG_PROTECTED_FILE, PermissionDialog},
    {DLG_INITIATING_SERVICE, InitiatingServiceDialog},
    {DLG_KEEP_OLD_FILE, PermissionDialog},
    {DLG_NEWER_FILE, PermissionDialog},
    {DLG_LOGFILE, LogfileDialog},
    {DLG_FATAL_ERROR, ErrorDialog},
    {DLG_RETRY_ERROR, ErrorDialog},
    {DLG_RETRY_CANCEL_ERROR, ErrorDialog},
    {DLG_YES_NO_ERROR, ErrorDialog},
    {DLG_WAIT, WaitDialog},
};

} // namespace

bool RegisterDialogResources() {
    bool all = AddDialogTemplates(qrx::OWN_MODULE);
    // The call stands before "&& all" so that it runs even after an earlier failure; the other way
    // round, one false would skip everything that follows.
    all = AddDialogFrameMenus(qrx::OWN_MODULE) && all;
    for (const Procedure& p : PROCEDURES)
        all = SetDialogProcedure(p.dialogId, p.procedure) && all;
    return all;
}
