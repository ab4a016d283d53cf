// A reference snapshot of every message, prompt and confirmation dialog,
// each in the state a person sees it in (README.md: how to write them
// again). Taken on the screen where the dialog centres itself.

#include "tests/ui/DialogFixture.h"

#include "base/MemoryPool.h"
#include "base/MessageTable.h"
#include "base/PersonPort.h"
#include "base/WindowMessages.h"
#include "log/Log.h"
#include "platform/kernel/Drives.h"
#include "platform/shell/Dialog.h"
#include "tests/controls/Snapshot.h"
#include "ui/ApplicationInUseDialog.h"
#include "ui/DialogTemplates.h"
#include "ui/ErrorDialog.h"
#include "ui/ErrorDialogRecord.h"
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

// The size comes from the window's position record, the place from mapping the window's own corner
// 0, 0 to the desktop. A 300 x 200 window whose corner maps to 100, 50 gives {100, 50, 400, 250}.
Rect ScreenRectOf(WindowHandle w) {
    WindowPos pos{};
    QueryWindowPos(w, &pos);
    Point corner{0, 0};
    MapWindowPoints(w, DESKTOP_WINDOW, &corner, 1);
    return {corner.x, corner.y, corner.x + pos.cx, corner.y + pos.cy};
}

std::string Message(uint16_t id) {
    char text[1024];
    LoadMessage(id, sizeof text, text, nullptr, 0);
    return text;
}

} // namespace

// Every snapshot starts from the same default machine, since SetUp already calls Begin. A test
// therefore sets service state in its body, after Begin has reset it.
class DialogSnapshot : public DialogTest {
  protected:
    void SetUp() override { Begin(); }
    // The log state is the one thing here that the base class does not reset, and the Logfile test
    // changes it.
    void TearDown() override {
        ResetLogState();
        DialogTest::TearDown();
    }

    // Loads the dialog modeless (it places and shows itself), lets `act`
    // drive it, paints and compares.
    void Snap(uint16_t id, WindowProc procedure, void* parameter,
              const std::function<void(WindowHandle)>& act = {}) {
        WindowHandle d =
            LoadDialog(DESKTOP_WINDOW, NO_WINDOW, procedure, OWN_MODULE, id, parameter);
        ASSERT_NE(d, NO_WINDOW);
        // A dialog that has not shown itself on loading is shown here, as otherwise the screen
        // would hold nothing of it to compare.
        if (!IsWindowVisible(d))
            SetWindowPos(d, PLACE_TOP, 0, 0, 0, 0, POS_SHOW | POS_ZORDER);
        // An empty function counts as false, so a test that passes no act gets the dialog as
        // loaded.
        if (act)
            act(d);
        // Painting and anything `act` has posted are finished here; the comparison reads the
        // screen, so it must come after this and before the window is destroyed.
        Drain();
        ExpectSnapshot(ScreenRectOf(d), SnapshotMatch::Text);
        DestroyWindow(d);
    }

    static void* Number(uint16_t n) { return reinterpret_cast<void*>(uintptr_t(n)); }
};

TEST_F(DialogSnapshot, ProductInformation) {
    Snap(DLG_PRODUCT_INFO, ProductInfoDialog, nullptr);
}

TEST_F(DialogSnapshot, ApplicationInUse) {
    FileInUseRecord record{"C:\\QRX\\DLL\\QXSHELL.DLL", "Quarix Base System"};
    Snap(DLG_FILE_IN_USE, ApplicationInUseDialog, &record);
}

TEST_F(DialogSnapshot, UpdatingFiles) {
    Snap(DLG_UPDATING_FILES, UpdatingFilesDialog, Number(3), [](WindowHandle d) {
        // Sent and not posted, so each message is fully handled before the next, and the picture
        // shows the state after exactly two steps.
        SendMessage(d, UM_PROGRESS, MakeParam(2, 0), MakeParam(4, 0));
        SendMessage(d, UM_STEP, 0, 0);
        SendMessage(d, UM_STEP, 0, 0);
        SendMessage(d, UM_SET_TEXT,
                    PointerParam(PoolCopyText("Updating C:\\QRX\\DLL\\QXSHELL.DLL")), 0);
    });
}

TEST_F(DialogSnapshot, InsertDisketteWrongOneIn) {
    // The default machine has two media for drive A and starts with none inserted. Putting in
    // medium 2 must succeed, or the picture would show the empty drive instead of a wrong
    // diskette.
    ASSERT_EQ(InsertMedium('A', 2), RC_OK);
    DisketteRequest request{24, DSK_CHECK_LABEL, 1, ""};
    // The package name is not part of the request but of the shared service state, so it must be
    // there before the dialog loads. snprintf cuts a name that is too long and still ends it with
    // a zero.
    std::snprintf(serviceState.packageLabel.name, sizeof serviceState.packageLabel.name, "%s",
                  "Restavo Service");
    Snap(DLG_INSERT_DISKETTE, InsertDisketteDialog, &request);
}

TEST_F(DialogSnapshot, InsertDiskette525DriveEmpty) {
    // No medium is inserted in this test, so drive A is still empty as Begin left it.
    DisketteRequest request{24, DSK_CHECK_LABEL, 2, ""};
    std::snprintf(serviceState.packageLabel.name, sizeof serviceState.packageLabel.name, "%s",
                  "Quarix XR0C004");
    Snap(DLG_INSERT_DISKETTE_525, InsertDisketteDialog, &request);
}

TEST_F(DialogSnapshot, Reboot) {
    Snap(DLG_REBOOT, RebootDialog, Number(39));
}

TEST_F(DialogSnapshot, ServicePermission) {
    // The cast only serves the void* parameter. The text is still a literal, so the procedure may
    // read it but must not write to it.
    Snap(DLG_PROTECTED_FILE, PermissionDialog, const_cast<char*>("C:\\QRX\\SYSTEM\\KEYBOARD.DCP"));
}

TEST_F(DialogSnapshot, InitiatingService) {
    Snap(DLG_INITIATING_SERVICE, InitiatingServiceDialog, nullptr);
}

TEST_F(DialogSnapshot, ServicePermissionVerification) {
    Snap(DLG_KEEP_OLD_FILE, PermissionDialog, const_cast<char*>("C:\\QRX\\SYSTEM\\KEYBOARD.DCP"));
}

TEST_F(DialogSnapshot, NewerFileServicePermission) {
    Snap(DLG_NEWER_FILE, PermissionDialog, const_cast<char*>("C:\\QRX\\DLL\\QXSHELL.DLL"));
}

TEST_F(DialogSnapshot, Logfile) {
    // The path is set before OpenLog, and the log is written and closed before the dialog loads,
    // so that the view finds a complete file.
    std::snprintf(serviceState.logPath, sizeof serviceState.logPath, "%s", "C:\\TENDRAK.LOG");
    ASSERT_EQ(OpenLog(), 0);
    (void)WriteLogText("Initiating service on 12-24-2026 at 8:57:00.");
    (void)WriteLogText("Inspecting drive C:");
    (void)WriteLogText("Updating C:\\QRX\\DLL\\QXSHELL.DLL");
    (void)WriteLogText("An unexpected fatal error occurred while inspecting the current system.");
    CloseLog();
    Snap(DLG_LOGFILE, LogfileDialog, nullptr);
}

TEST_F(DialogSnapshot, FatalErrorWithExit) {
    // The record keeps only a pointer to the text, so the string needs a name that lives until
    // Snap returns; a temporary would be gone before the dialog reads it.
    std::string first = Message(143);
    ErrorDialogRecord record{first.c_str(), "", ERR_FATAL | ERR_ALLOW_EXIT};
    Snap(DLG_FATAL_ERROR, ErrorDialog, &record);
}

TEST_F(DialogSnapshot, RetryError) {
    std::string first = Message(129);
    ErrorDialogRecord record{first.c_str(), "", ERR_RETRY | ERR_ALLOW_EXIT};
    Snap(DLG_RETRY_ERROR, ErrorDialog, &record);
}

TEST_F(DialogSnapshot, RetryCancelError) {
    // Here the table's message is the second text, and the first is written out with its amount
    // and drive already filled in.
    std::string second = Message(131);
    ErrorDialogRecord record{"An additional 1200KB is needed on drive C: to proceed with service.",
                             second.c_str(), ERR_RETRY_CANCEL};
    Snap(DLG_RETRY_CANCEL_ERROR, ErrorDialog, &record);
}

TEST_F(DialogSnapshot, YesNoError) {
    ErrorDialogRecord record{"The file C:\\QRX\\DLL\\QXSHELL.DLL could not be replaced.",
                             "Do you want to go on with the other files?", ERR_YES_NO};
    Snap(DLG_YES_NO_ERROR, ErrorDialog, &record);
}

TEST_F(DialogSnapshot, Wait) {
    Snap(DLG_WAIT, WaitDialog, Number(34));
}
