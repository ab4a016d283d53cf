// The error report's dialogs: which buttons each shows, what each button,
// Esc and Close answer, and the log view opened from the fatal one.

#include "tests/support/FakePerson.h"
#include "tests/ui/DialogFixture.h"

#include "base/MemoryPool.h"
#include "base/PersonPort.h"
#include "log/Log.h"
#include "log/LogDisplay.h"
#include "platform/kernel/Segments.h"
#include "platform/shell/Dialog.h"
#include "ui/DialogTemplates.h"
#include "ui/ErrorDialog.h"
#include "ui/ErrorDialogRecord.h"

#include <cstdio>
#include <string>
#include <vector>

using namespace qrx;

namespace {

constexpr uint32_t STAYS = DIALOG_ERROR; // the dialog is still up

std::atomic<int> g_memoryReports{0};

// The memory dialog answered Retry, with memory back so that it is asked once.
uint16_t RetryWithMemoryBack(uint16_t, uint16_t, uint16_t, const MessageArgument*, uint16_t,
                             uint16_t, uint32_t) {
    g_memoryReports.fetch_add(1);
    qrx::SetSegmentLimit(0);
    return 9;
}

// Every segment the pool holds gets a block no log view fits beside, and
// the host gives no more: the view's text (the largest request) cannot be had.
std::vector<void*> HoldThePoolFull() {
    std::vector<void*> held{PoolAlloc(16)};
    for (uint16_t n = PoolSegmentCount(); n > 0; --n)
        held.push_back(PoolAlloc(POOL_LARGEST_REQUEST));
    qrx::SetSegmentLimit(1);
    return held;
}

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
    (void)WriteLogText("Inspecting drive C:");
    (void)WriteLogText("An unexpected fatal error occurred while inspecting the current system.");
    CloseLog();
    std::atomic<bool> logShown{false}, errorStayed{false};
    std::string logText;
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
        WaitUntil([] { return Shown(DLG_LOGFILE) == NO_WINDOW; });
        errorStayed = Shown(DLG_FATAL_ERROR) == error;
        InjectClickOn(DialogItem(error, ITEM_EXIT));
    });
    ErrorDialogRecord record{"An unexpected fatal error occurred.", "", ERR_FATAL | ERR_ALLOW_EXIT};
    EXPECT_EQ(
        DialogBox(DESKTOP_WINDOW, NO_WINDOW, ErrorDialog, OWN_MODULE, DLG_FATAL_ERROR, &record),
        15u);
    TearDownPerson();
    EXPECT_TRUE(logShown);
    EXPECT_TRUE(errorStayed);
    EXPECT_NE(logText.find("Inspecting drive C:"), std::string::npos) << logText;
    EXPECT_NE(logText.find("while inspecting the current system."), std::string::npos) << logText;
    ResetLogState();
}

// Display Logfile when the log's text cannot be had (the host has no memory
// for it): one message says the log could not be opened, no memory dialog
// and no second error dialog appears, and the error dialog stays. Once this
// nested without end: the view's allocation reported a fatal error whose
// dialog offered Display Logfile again.
TEST_F(DialogTest, ALogViewThatCannotBeOpenedSaysSoOnceAndTheErrorStays) {
    Options options;
    options.transcript = true;
    Begin(options);
    std::snprintf(serviceState.logPath, sizeof serviceState.logPath, "%s", "C:\\TENDRAK.LOG");
    ASSERT_EQ(OpenLog(), 0);
    for (int i = 0; i < 900; ++i) // more than the view's tail
        (void)WriteLogText(
            ("Updating C:\\FONTS\\F" + std::to_string(i) + std::string(60, '.')).c_str());
    CloseLog();
    g_memoryReports = 0;
    ConnectFakePerson(RetryWithMemoryBack);
    std::vector<void*> held = HoldThePoolFull();

    const std::string said = "Could not open logfile C:\\TENDRAK.LOG.";
    std::atomic<bool> errorStayed{false}, viewShown{false};
    Person([&] {
        WindowHandle error = WaitShown(DLG_FATAL_ERROR);
        if (!error)
            return;
        Key("Enter"); // Display Logfile
        WaitUntil([&] {
            return Shown(DLG_LOGFILE) != NO_WINDOW || Transcript().find(said) != std::string::npos;
        });
        if (WindowHandle view = Shown(DLG_LOGFILE)) {
            viewShown = true;
            InjectClickOn(DialogItem(view, ITEM_CANCEL));
        } else {
            Key("Enter"); // OK in the message box
        }
        WaitUntil([&] { return qrx::QueryActiveWindow() == error; });
        errorStayed = Shown(DLG_FATAL_ERROR) == error && qrx::QueryActiveWindow() == error;
        InjectClickOn(DialogItem(error, ITEM_EXIT));
    });
    ErrorDialogRecord record{"A memory allocation error occurred.", "", ERR_FATAL | ERR_ALLOW_EXIT};
    EXPECT_EQ(
        DialogBox(DESKTOP_WINDOW, NO_WINDOW, ErrorDialog, OWN_MODULE, DLG_FATAL_ERROR, &record),
        15u);
    TearDownPerson();
    qrx::SetSegmentLimit(0);
    ConnectPersonPort(nullptr);
    for (void* block : held)
        PoolFree(block);

    EXPECT_EQ(g_memoryReports.load(), 0);
    EXPECT_FALSE(viewShown);
    EXPECT_TRUE(errorStayed);
    const std::string transcript = Transcript();
    size_t first = transcript.find(said);
    ASSERT_NE(first, std::string::npos) << transcript;
    EXPECT_EQ(transcript.find(said, first + 1), std::string::npos) << "said once\n" << transcript;
    // The one error dialog of the test, and never a log view.
    size_t errors = 0;
    for (size_t at = transcript.find("window #217 "); at != std::string::npos;
         at = transcript.find("window #217 ", at + 1))
        ++errors;
    EXPECT_EQ(errors, 1u) << transcript;
    EXPECT_EQ(transcript.find("window #213 "), std::string::npos) << transcript;
    ResetLogState();
}
