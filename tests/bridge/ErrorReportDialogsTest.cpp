// The error report as the interface shows it: which dialog the flags
// choose, what it is handed, who owns it, the log written and closed
// before a fatal one shows, and Exit ending the process with the code.
// The worker reports; the client takes the dialog request as the bridge
// hands it over, notes what it carries and answers as told.

#include "tests/bridge/BridgeFixture.h"

#include "log/Log.h"
#include "platform/shell/Controls.h"
#include "tests/support/MachineFixture.h"
#include "tests/support/PoolReleaseAtEnd.h"
#include "ui/ErrorDialog.h"
#include "ui/ErrorDialogRecord.h"
#include "ui/ErrorReport.h"
#include "ui/PersonDialogs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// What the error dialog was handed, read while the worker waits for it.
struct Shown {
    uint16_t dialogId = 0;
    std::string firstText;
    std::string secondText;
    uint16_t flags = 0;
    qrx::WindowHandle owner = qrx::NO_WINDOW;
    // Starts as true so that a false in the fatal test can only come from the moment the dialog
    // was handed over.
    bool logOpen = true;
    std::string logText;
    // Counts up over successive reports, so a test that expects 1 needs a fresh record for each.
    int count = 0;
};

// Opened in binary mode so that the carriage returns the log writes are kept for the comparison. A
// file that cannot be opened gives an empty string.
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

// Adds a machine with a drive C for the log and the shell's control classes to the bridge.
// Requests are taken by the fixture, so a report gets its answer from handedAnswer without a
// dialog on screen.
class ErrorReportDialogs : public BridgeTest {
  protected:
    void SetUp() override {
        BridgeTest::SetUp();
        qrx::RegisterControlClasses(anchor);
        ResetLogState();
        machine.Drive('C');
        machine.Load();
        // This is the path as the machine sees it. Reading the file from the test needs HostPath,
        // which gives the place where it really lies.
        std::snprintf(serviceState.logPath, sizeof serviceState.logPath, "C:\\TENDRAK.LOG");
        takeRequests = true;
        handedAnswer = ANSWER_RETRY;
    }
    void TearDown() override {
        // The log is reset while the machine member still exists; it is destroyed only after
        // TearDown.
        ResetLogState();
        BridgeTest::TearDown();
    }

    // The worker reports; answers the report's answer and what its dialog
    // was handed.
    uint16_t Report(uint16_t code, uint16_t textId, uint16_t secondTextId,
                    const MessageArgument* arguments, uint16_t count, uint16_t flags,
                    qrx::WindowHandle owner, Shown* shown) {
        handed.clear();
        uint16_t answer = 0;
        std::string logPath = machine.HostPath("C:\\TENDRAK.LOG");
        // Runs while the worker waits for its answer. The record's texts are copied into strings
        // here because the pointers are not good once the report returns. The state and content of
        // the log are read at the same moment, which is what shows that the log was closed before
        // the dialog.
        onHanded = [shown, logPath](const HandedRequest& r) {
            const auto* record = qrx::ParamPointer<ErrorDialogRecord>(r.parameter);
            ++shown->count;
            shown->dialogId = r.dialogId;
            shown->firstText = record->firstText;
            shown->secondText = record->secondText;
            shown->flags = record->flags;
            shown->owner = r.owner;
            shown->logOpen = LogIsOpen();
            shown->logText = ReadAll(logPath);
        };
        RunWorker([&] {
            answer = ShowErrorReport(code, textId, secondTextId, arguments, count, flags, owner);
        });
        // The function holds a pointer to the caller's record, so it must not stay behind after
        // this report.
        onHanded = nullptr;
        EXPECT_EQ(handed.size(), 1u);
        // EXPECT_EQ does not end the function, so an empty list has to be kept from being indexed.
        if (!handed.empty()) {
            EXPECT_EQ(handed[0].procedure, ErrorDialog);
        }
        return answer;
    }

    MachineFixture machine;
};

struct FlagsCase {
    uint16_t flags;
    uint16_t dialogId;
};

// The flags are tried in the order fatal, Retry, Retry and Cancel, Yes and No. ERR_RETRY with
// ERR_YES_NO therefore shows the Retry dialog, and no flag at all counts as fatal. The dialog
// still gets the flags exactly as the caller gave them.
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
        Shown shown;
        EXPECT_EQ(Report(3, 150, 0, nullptr, 0, c.flags, qrx::DESKTOP_WINDOW, &shown),
                  ANSWER_RETRY);
        EXPECT_EQ(shown.dialogId, c.dialogId) << "flags " << c.flags;
        EXPECT_EQ(shown.flags, c.flags);
        EXPECT_EQ(shown.count, 1);
    }
}

// Text 152 takes both arguments, the line number first and then the file. With text id 0 the first
// argument is itself the text, and a second id of 0 gives an empty string rather than a null
// pointer.
TEST_F(ErrorReportDialogs, TheDialogGetsBothTextsOrTheGivenText) {
    Shown shown;
    MessageArgument arguments[] = {"7", "C:\\R.RSP"};
    Report(1, 152, 53, arguments, 2, ERR_RETRY, qrx::DESKTOP_WINDOW, &shown);
    EXPECT_EQ(shown.firstText, "Syntax error on line 7 of response file C:\\R.RSP.");
    EXPECT_EQ(shown.secondText, "From an Quarix Command prompt, free up the required space.  Then "
                                "select Retry to continue.");

    MessageArgument given("a text of the caller's own");
    Report(1, 0, 0, &given, 1, ERR_RETRY, qrx::DESKTOP_WINDOW, &shown);
    EXPECT_EQ(shown.firstText, "a text of the caller's own");
    EXPECT_EQ(shown.secondText, "");
}

TEST_F(ErrorReportDialogs, AFatalReportIsInTheClosedLogBeforeItsDialogShows) {
    Shown shown;
    ASSERT_EQ(OpenLog(), 0);
    (void)WriteLogText("an earlier line");
    // The log as read during the request already holds both lines, each ended by a carriage return
    // and line feed. The answer still comes back, since Retry does not end the process.
    EXPECT_EQ(Report(5, 143, 0, nullptr, 0, ERR_FATAL, qrx::DESKTOP_WINDOW, &shown), ANSWER_RETRY);
    EXPECT_FALSE(shown.logOpen);
    EXPECT_EQ(shown.logText,
              "an earlier line\r\nAn unexpected fatal error occurred while inspecting the current "
              "system.\r\n");

    // A report that is not fatal leaves the log as it was.
    ASSERT_EQ(OpenLog(), 0);
    Report(8, 129, 0, nullptr, 0, ERR_RETRY, qrx::DESKTOP_WINDOW, &shown);
    EXPECT_TRUE(shown.logOpen);
    EXPECT_TRUE(LogIsOpen());
}

// The same owner is passed three times. It is ignored while mainWindowReady is 0, used once that
// is 1, and replaced by the desktop again when its window has been destroyed. A dialog is thus
// never given a dead owner.
TEST_F(ErrorReportDialogs, TheDesktopOwnsItUntilTheMainWindowIsReadyOrWhenTheOwnerIsGone) {
    Shown shown;
    qrx::WindowHandle owner = qrx::CreateWindow(qrx::DESKTOP_WINDOW, qrx::CLASS_STATIC, "", 0, 0, 0,
                                                10, 10, qrx::NO_WINDOW, qrx::PLACE_TOP, 1, nullptr);
    ASSERT_NE(owner, qrx::NO_WINDOW);
    Report(1, 150, 0, nullptr, 0, ERR_RETRY, owner, &shown);
    EXPECT_EQ(shown.owner, qrx::DESKTOP_WINDOW);

    serviceState.mainWindowReady.store(1);
    Report(1, 150, 0, nullptr, 0, ERR_RETRY, owner, &shown);
    EXPECT_EQ(shown.owner, owner);

    qrx::DestroyWindow(owner);
    Report(1, 150, 0, nullptr, 0, ERR_RETRY, owner, &shown);
    EXPECT_EQ(shown.owner, qrx::DESKTOP_WINDOW);
}

// The first report shows that an ordinary one leaves exitAllowed at 0, so the change to 1 comes
// from ERR_ALLOW_EXIT.
TEST_F(ErrorReportDialogs, OfferingExitAllowsTheToolToEnd) {
    Shown shown;
    serviceState.exitAllowed.store(0);
    Report(1, 150, 0, nullptr, 0, ERR_RETRY, qrx::DESKTOP_WINDOW, &shown);
    EXPECT_EQ(serviceState.exitAllowed.load(), 0);
    Report(1, 150, 0, nullptr, 0, ERR_RETRY | ERR_ALLOW_EXIT, qrx::DESKTOP_WINDOW, &shown);
    EXPECT_EQ(serviceState.exitAllowed.load(), 1);
}

// Goes through ReportError, not the Report helper, because the helper calls ShowErrorReport
// directly and would not use the port. ANSWER_NO differs from the fixture's usual answer, so it
// must have come from the dialog.
TEST_F(ErrorReportDialogs, ConnectedItIsWhatReportErrorShowsAndOtherAnswersComeBack) {
    ConnectPersonPort(InterfacePort());
    handedAnswer = ANSWER_NO;
    uint16_t answer = 0;
    RunWorker([&] { answer = ReportError(1, 150, 0, nullptr, 0, ERR_YES_NO, 0); });
    EXPECT_EQ(answer, ANSWER_NO);
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].dialogId, DLG_YES_NO_ERROR);
}

TEST_F(ErrorReportDialogs, ExitEndsTheProcessWithTheCallersCode) {
    // In this style the child runs the test program afresh up to the statement, which matters here
    // because a worker thread is started inside it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    handedAnswer = ANSWER_EXIT;
    // Exit must end the process from within the report. If the report came back instead, the child
    // would go on to exit with 0 and not match the expected 42, the code passed as the first
    // argument.
    EXPECT_EXIT(
        {
            RunWorker([] {
                ShowErrorReport(42, 143, 0, nullptr, 0, ERR_FATAL | ERR_ALLOW_EXIT,
                                qrx::DESKTOP_WINDOW);
            });
            std::exit(0);
        },
        ::testing::ExitedWithCode(42), "");
}

} // namespace
