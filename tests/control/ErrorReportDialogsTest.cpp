// The error report's dialogs on the interface thread: which dialog the
// flags choose, what it is handed, who owns it, the log written and closed
// before a fatal one shows, and Exit ending the process with the code.
// The dialog here is a stand-in on the real templates that notes what it
// was given and answers as told.

#include "base/DialogProcedures.h"
#include "base/ErrorDialogRecord.h"
#include "base/ErrorReport.h"
#include "base/ServiceState.h"
#include "control/ErrorDialogs.h"
#include "log/Log.h"
#include "platform/shell/Controls.h"
#include "platform/shell/Dialog.h"
#include "tests/support/MachineFixture.h"
#include "tests/support/PoolReleaseAtEnd.h"
#include "tests/support/ShellFixture.h"
#include "ui/DialogTemplates.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Shown {
    uint16_t dialogId = 0;
    std::string firstText;
    std::string secondText;
    uint16_t flags = 0;
    qrx::WindowHandle owner = qrx::NO_WINDOW;
    // Starts as true, so only a look at the log while the dialog is up can turn it to false.
    bool logOpen = true;
    std::string logText;
    std::string logHostPath; // read while the dialog is up
    int count = 0;
};

// A dialog procedure has no place for a test's own data, so what StandIn sees and what it answers
// are kept in these two variables. SetUp puts both back for each test.
Shown shown;
uint16_t answer = 9;

// Binary mode keeps the line ends as the log wrote them. A missing file reads as empty text.
std::string ReadAll(const std::string& path) {
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[512];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            text.append(buffer, n);
        std::fclose(f);
    }
    return text;
}

// Stands in for each error dialog. When the dialog is initialised it notes the record, the owner
// and the log, then posts itself a command with the planned answer. Handling that command
// dismisses the dialog, and the answer becomes the return value of ShowErrorReport, so no test has
// to press a button.
qrx::MResult StandIn(qrx::WindowHandle dialog, qrx::MessageId msg, qrx::MParam mp1,
                     qrx::MParam mp2) {
    if (msg == qrx::QM_INIT_DIALOG) {
        const auto* record = qrx::ParamPointer<ErrorDialogRecord>(mp2);
        ++shown.count;
        shown.dialogId = qrx::WindowId(dialog);
        shown.firstText = record->firstText;
        shown.secondText = record->secondText;
        shown.flags = record->flags;
        shown.owner = qrx::OwnerOf(dialog);
        shown.logOpen = LogIsOpen();
        shown.logText = ReadAll(shown.logHostPath);
        // Posted rather than dismissed here, so the dialog finishes its initialisation and ends
        // through its message loop as it would after a button.
        qrx::PostMessage(dialog, qrx::QM_COMMAND, qrx::MakeParam(answer, 0), 0);
        return 0;
    }
    if (msg == qrx::QM_COMMAND) {
        qrx::DismissDialog(dialog, qrx::LowWord(mp1));
        return 0;
    }
    return qrx::DefaultDialogProc(dialog, msg, mp1, mp2);
}

class ErrorReportDialogs : public ShellTest {
  protected:
    // The order matters: the machine is loaded before HostPath is asked for the log, and the shell
    // is started before the control classes are registered on its anchor.
    void SetUp() override {
        ResetServiceState();
        ResetLogState();
        machine.Drive('C');
        machine.Load();
        Start(640, 480);
        qrx::RegisterControlClasses(anchor);
        AddDialogTemplates(qrx::OWN_MODULE);
        for (uint16_t id = DLG_FATAL_ERROR; id <= DLG_YES_NO_ERROR; ++id)
            SetDialogProcedure(id, StandIn);
        std::snprintf(serviceState.logPath, sizeof serviceState.logPath, "C:\\TENDRAK.LOG");
        shown = Shown{};
        // Set after the record is cleared, which would otherwise wipe the path again.
        shown.logHostPath = machine.HostPath("C:\\TENDRAK.LOG");
        answer = 9;
    }
    // Procedures, templates, the log and the service state are shared by the whole program, so
    // they are cleared here for the tests that follow.
    void TearDown() override {
        ClearDialogProcedures();
        qrx::ClearResources();
        ResetLogState();
        ResetServiceState();
        ShellTest::TearDown();
    }
    MachineFixture machine;
};

struct FlagsCase {
    uint16_t flags;
    uint16_t dialogId;
};

// The first match wins in the order fatal, Retry, Retry and Cancel, Yes and No, with fatal for no
// flag. For example, ERR_RETRY_CANCEL with ERR_YES_NO gives the Retry and Cancel dialog, while the
// record keeps both flags.
TEST_F(ErrorReportDialogs, TheFirstFlagSetChoosesTheDialog) {
    const FlagsCase cases[] = {
        {ERR_FATAL, DLG_FATAL_ERROR},
        {ERR_RETRY, DLG_RETRY_ERROR},
        {ERR_RETRY_CANCEL, DLG_RETRY_CANCEL_ERROR},
        {ERR_YES_NO, DLG_YES_NO_ERROR},
        {0, DLG_FATAL_ERROR},
        {ERR_RETRY | ERR_YES_NO, DLG_RETRY_ERROR},
        {ERR_RETRY_CANCEL | ERR_YES_NO, DLG_RETRY_CANCEL_ERROR},
        {ERR_FATAL | ERR_RETRY, DLG_FATAL_ERROR},
    };
    for (const FlagsCase& c : cases) {
        // Brings the count back to 0 for the row. It also clears logHostPath, so logText cannot be
        // used in this loop.
        shown = Shown{};
        EXPECT_EQ(ShowErrorReport(3, 150, 0, nullptr, 0, c.flags, qrx::DESKTOP_WINDOW), 9);
        EXPECT_EQ(shown.dialogId, c.dialogId) << "flags " << c.flags;
        EXPECT_EQ(shown.flags, c.flags);
        EXPECT_EQ(shown.count, 1);
    }
}

// The arguments fill their places in the order given: "7" is the line and the path is the file.
// With both text ids 0, the single argument becomes the first text and the second is empty.
TEST_F(ErrorReportDialogs, TheDialogGetsBothTextsOrTheGivenText) {
    MessageArgument arguments[] = {"7", "C:\\R.RSP"};
    ShowErrorReport(1, 152, 53, arguments, 2, ERR_RETRY, qrx::DESKTOP_WINDOW);
    EXPECT_EQ(shown.firstText, "Syntax error on line 7 of response file C:\\R.RSP.");
    EXPECT_EQ(shown.secondText, "From an Quarix Command prompt, free up the required space.  Then "
                                "select Retry to continue.");

    MessageArgument given("a text of the caller's own");
    ShowErrorReport(1, 0, 0, &given, 1, ERR_RETRY, qrx::DESKTOP_WINDOW);
    EXPECT_EQ(shown.firstText, "a text of the caller's own");
    EXPECT_EQ(shown.secondText, "");
}

TEST_F(ErrorReportDialogs, AFatalReportIsInTheClosedLogBeforeItsDialogShows) {
    ASSERT_EQ(OpenLog(), 0);
    (void)WriteLogText("an earlier line");
    // StandIn reads the file during initialisation, so finding both lines there and the log closed
    // proves that writing and closing came before the dialog.
    EXPECT_EQ(ShowErrorReport(5, 143, 0, nullptr, 0, ERR_FATAL, qrx::DESKTOP_WINDOW), 9);
    EXPECT_FALSE(shown.logOpen);
    EXPECT_EQ(shown.logText,
              "an earlier line\r\nAn unexpected fatal error occurred while inspecting the current "
              "system.\r\n");

    // A report that is not fatal leaves the log as it was.
    ASSERT_EQ(OpenLog(), 0);
    ShowErrorReport(8, 129, 0, nullptr, 0, ERR_RETRY, qrx::DESKTOP_WINDOW);
    EXPECT_TRUE(shown.logOpen);
    EXPECT_TRUE(LogIsOpen());
}

TEST_F(ErrorReportDialogs, TheDesktopOwnsItUntilTheMainWindowIsReadyOrWhenTheOwnerIsGone) {
    qrx::WindowHandle owner = qrx::CreateWindow(qrx::DESKTOP_WINDOW, qrx::CLASS_STATIC, "", 0, 0, 0,
                                                10, 10, qrx::NO_WINDOW, qrx::PLACE_TOP, 1, nullptr);
    ASSERT_NE(owner, qrx::NO_WINDOW);
    ShowErrorReport(1, 150, 0, nullptr, 0, ERR_RETRY, owner);
    EXPECT_EQ(shown.owner, qrx::DESKTOP_WINDOW);

    // From here on the flag stays 1, so the return to the desktop at the end is due to the
    // destroyed owner alone.
    serviceState.mainWindowReady.store(1);
    ShowErrorReport(1, 150, 0, nullptr, 0, ERR_RETRY, owner);
    EXPECT_EQ(shown.owner, owner);

    qrx::DestroyWindow(owner);
    ShowErrorReport(1, 150, 0, nullptr, 0, ERR_RETRY, owner);
    EXPECT_EQ(shown.owner, qrx::DESKTOP_WINDOW);
}

// Both reports offer Retry and differ only in ERR_ALLOW_EXIT, so that flag is what sets
// exitAllowed. It is still set after the dialog has gone.
TEST_F(ErrorReportDialogs, OfferingExitAllowsTheToolToEnd) {
    serviceState.exitAllowed.store(0);
    ShowErrorReport(1, 150, 0, nullptr, 0, ERR_RETRY, qrx::DESKTOP_WINDOW);
    EXPECT_EQ(serviceState.exitAllowed.load(), 0);
    ShowErrorReport(1, 150, 0, nullptr, 0, ERR_RETRY | ERR_ALLOW_EXIT, qrx::DESKTOP_WINDOW);
    EXPECT_EQ(serviceState.exitAllowed.load(), 1);
}

TEST_F(ErrorReportDialogs, InstalledItIsWhatReportErrorShowsAndOtherAnswersComeBack) {
    InstallRunReports();
    // Differs from the 9 that SetUp plans, so the value returned must have passed through the
    // dialog.
    answer = 7;
    EXPECT_EQ(ReportError(1, 150, 0, nullptr, 0, ERR_YES_NO, qrx::DESKTOP_WINDOW), 7);
    EXPECT_EQ(shown.dialogId, DLG_YES_NO_ERROR);
    // InstallRunReports sets hooks that outlast the test, and TearDown does not remove them, so
    // both are taken out here.
    SetReportErrorHook(nullptr);
    SetLogStatusHook(nullptr);
}

// Without a machine: the child runs the test again and leaves nothing.
class ErrorReportDialogsDeathTest : public ShellTest {
  protected:
    void SetUp() override {
        ResetServiceState();
        Start(640, 480);
        AddDialogTemplates(qrx::OWN_MODULE);
        // ERR_FATAL selects this dialog and the test shows no other, so one procedure is enough.
        SetDialogProcedure(DLG_FATAL_ERROR, StandIn);
    }
    void TearDown() override {
        ClearDialogProcedures();
        qrx::ClearResources();
        ShellTest::TearDown();
    }
};

TEST_F(ErrorReportDialogsDeathTest, ExitEndsTheProcessWithTheCallersCode) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Set before the death statement because the child runs the test body from its start and needs
    // the planned answer too.
    answer = ERROR_EXIT;
    // The dialog is shown only in the child. ERROR_EXIT makes the report end that process with its
    // own first argument, 42; a report that returned would not satisfy the match.
    EXPECT_EXIT(
        ShowErrorReport(42, 143, 0, nullptr, 0, ERR_FATAL | ERR_ALLOW_EXIT, qrx::DESKTOP_WINDOW),
        ::testing::ExitedWithCode(42), "");
}

} // namespace
