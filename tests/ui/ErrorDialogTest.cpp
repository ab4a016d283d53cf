// The error report's dialogs: which buttons each shows, what each button,
// Esc and Close answer, and the log view opened from the fatal one.

#include "tests/ui/DialogFixture.h"

#include "base/ErrorDialogRecord.h"
#include "base/ErrorReport.h"
#include "log/Log.h"
#include "platform/shell/Dialog.h"
#include "ui/DialogTemplates.h"
#include "ui/ErrorDialog.h"

#include <cstdio>

using namespace qrx;

namespace {

constexpr uint32_t STAYS = DIALOG_ERROR; // the dialog is still up

} // namespace

TEST_F(DialogTest, ErrorDialogButtonsAndAnswers) {
    struct Case {
        uint16_t dialogId;
        uint16_t flags;
        const char* act; // a key, "close" or "command 1"
        uint32_t result;
    };
    const uint16_t FATAL = ERR_FATAL | ERR_ALLOW_EXIT, RETRY = ERR_RETRY | ERR_ALLOW_EXIT;
    // The answer depends on the template and on the flags. Alt+X on the fatal dialog gives 15 with
    // ERR_ALLOW_EXIT and nothing without it, and the same pair of rows exists for Retry/Cancel.
    // Esc answers 2 on Retry/Cancel, the dialog with a Cancel button, and leaves the others up.
    const Case cases[] = {
        {DLG_FATAL_ERROR, FATAL, "Alt+X", 15},
        {DLG_FATAL_ERROR, FATAL, "Esc", STAYS},
        {DLG_FATAL_ERROR, FATAL, "close", STAYS},
        {DLG_FATAL_ERROR, FATAL, "command 1", STAYS},
        {DLG_FATAL_ERROR, ERR_FATAL, "Alt+X", STAYS}, // no Exit without ERR_ALLOW_EXIT
        {DLG_RETRY_ERROR, RETRY, "Enter", 9},
        {DLG_RETRY_ERROR, RETRY, "Alt+X", 15},
        {DLG_RETRY_ERROR, RETRY, "Esc", STAYS},
        {DLG_RETRY_ERROR, RETRY, "Alt+F4", STAYS},
        {DLG_RETRY_CANCEL_ERROR, ERR_RETRY_CANCEL, "Esc", 2},
        {DLG_RETRY_CANCEL_ERROR, ERR_RETRY_CANCEL, "Alt+R", 9},
        {DLG_RETRY_CANCEL_ERROR, ERR_RETRY_CANCEL, "Alt+X", STAYS},
        {DLG_RETRY_CANCEL_ERROR, ERR_RETRY_CANCEL | ERR_ALLOW_EXIT, "Alt+X", 15},
        {DLG_YES_NO_ERROR, ERR_YES_NO, "Enter", 6},
        {DLG_YES_NO_ERROR, ERR_YES_NO, "Alt+N", 7},
        {DLG_YES_NO_ERROR, ERR_YES_NO, "Esc", STAYS},
        {DLG_YES_NO_ERROR, ERR_YES_NO, "command 1", STAYS},
    };
    Options options;
    // Has to be set before Begin, which decides there whether the shell writes the transcript that
    // the alarms are counted in.
    options.transcript = true;
    Begin(options);
    for (const Case& c : cases) {
        std::string name =
            std::to_string(c.dialogId) + " flags " + std::to_string(c.flags) + ", " + c.act;
        ErrorDialogRecord record{"The first text.", "The second text.", c.flags};
        WindowHandle d =
            LoadDialog(DESKTOP_WINDOW, NO_WINDOW, ErrorDialog, OWN_MODULE, c.dialogId, &record);
        ASSERT_NE(d, NO_WINDOW) << name;
        Drain();
        EXPECT_TRUE(IsWindowVisible(d)) << name;
        // The Exit item is looked up in each dialog and only its visibility follows the flag, so a
        // hidden one must not answer Alt+X either.
        EXPECT_EQ(IsWindowVisible(DialogItem(d, ITEM_EXIT)), (c.flags & ERR_ALLOW_EXIT) != 0)
            << name;
        EXPECT_EQ(ItemText(d, ITEM_ERROR_FIRST_TEXT), "The first text.") << name;
        EXPECT_EQ(ItemText(d, ITEM_ERROR_SECOND_TEXT), "The second text.") << name;
        // The transcript keeps growing over the rows, so the alarms of this row are the difference
        // from the count taken here.
        int alarms = TranscriptCount("alarm warning");
        std::string act = c.act;
        if (act == "close")
            SendMessage(d, QM_CLOSE, 0, 0);
        else if (act == "command 1")
            SendMessage(d, QM_COMMAND, MakeParam(1, 0), 0);
        else
            Key(c.act);
        Drain();
        EXPECT_EQ(QueryDialogResult(d), c.result) << name;
        // An unexpected command sounds exactly one alarm. Esc and close are refused silently, even
        // where the dialog stays up.
        EXPECT_EQ(TranscriptCount("alarm warning") - alarms, act == "command 1" ? 1 : 0) << name;
        DestroyWindow(d);
    }
}

TEST_F(DialogTest, DisplayLogfileShowsTheLogAndTheErrorStays) {
    Begin();
    std::snprintf(serviceState.logPath, sizeof serviceState.logPath, "%s", "C:\\TENDRAK.LOG");
    ASSERT_EQ(OpenLog(), 0);
    WriteLogText("Inspecting drive C:");
    WriteLogText("An unexpected fatal error occurred while inspecting the current system.");
    CloseLog();
    // Atomic because the person thread sets them while this thread runs the dialog. The plain
    // string is read after TearDownPerson.
    std::atomic<bool> logShown{false}, errorStayed{false};
    std::string logText;
    // Must be started before DialogBox, which blocks this thread until the dialog is dismissed;
    // the person's clicks are what ends it.
    Person([&] {
        WindowHandle error = WaitShown(DLG_FATAL_ERROR);
        if (!error)
            return;
        Key("Enter"); // the default button: Display Logfile
        WindowHandle view = WaitShown(DLG_LOGFILE);
        if (!view)
            return;
        logShown = true;
        logText = EditQueryText(DialogItem(view, ITEM_LOG_TEXT));
        InjectClickOn(DialogItem(view, ITEM_CANCEL));
        // Waits until the log view is gone, so that the next check tells whether the error dialog
        // outlived it.
        WaitUntil([] { return Shown(DLG_LOGFILE) == NO_WINDOW; });
        // Compares handles: it must be the same dialog as before, not a new one put up in its
        // place.
        errorStayed = Shown(DLG_FATAL_ERROR) == error;
        // Exit ends the modal loop with 15, the answer Alt+X gives in the table above.
        InjectClickOn(DialogItem(error, ITEM_EXIT));
    });
    ErrorDialogRecord record{"An unexpected fatal error occurred.", "", ERR_FATAL | ERR_ALLOW_EXIT};
    EXPECT_EQ(
        DialogBox(DESKTOP_WINDOW, NO_WINDOW, ErrorDialog, OWN_MODULE, DLG_FATAL_ERROR, &record),
        15u);
    TearDownPerson();
    EXPECT_TRUE(logShown);
    EXPECT_TRUE(errorStayed);
    // Looks for the first and the last line written, so a log cut off at either end fails. A
    // substring search leaves room for whatever else the view holds.
    EXPECT_NE(logText.find("Inspecting drive C:"), std::string::npos) << logText;
    EXPECT_NE(logText.find("while inspecting the current system."), std::string::npos) << logText;
    ResetLogState();
}
