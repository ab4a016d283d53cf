// The worker's requests, carried out by the main window on the interface
// thread: the bridged dialogs and message boxes answered back to the
// worker, the notices of the search, and the restart from diskette 1.

#include "tests/ui/MainWindowFixture.h"

#include "base/PersonPort.h"
#include "base/WindowMessages.h"
#include "log/Log.h"
#include "platform/shell/Dialog.h"
#include "platform/shell/MessageBox.h"
#include "ui/Bridge.h"
#include "ui/DialogTemplates.h"
#include "ui/HelpTable.h"

#include <cstring>
#include <future>

using namespace qrx;

TEST_F(MainWindowTest, NoProductsSaysSoAndStaysReady) {
    Begin({.productLines = {}});
    ASSERT_TRUE(ReachReady());
    std::string text;
    ASSERT_TRUE(ShowsAndAnswer(
        HELP_ID_NO_PRODUCTS, "Enter", [] { PostRequest(REQ_NO_PRODUCTS); }, &text));
    EXPECT_NE(text.find("No products were found on the target system to service."),
              std::string::npos)
        << text;
    EXPECT_EQ(ListCount(serviceState.productList), 0);
    EXPECT_TRUE(IsWindowEnabled(serviceState.serviceButton));
}

// Sub-codes 6, 7 and 8: what the worker asks for shows here, and the
// answer goes back to the worker.
TEST_F(MainWindowTest, WorkerRequestsAreAnsweredToTheWorker) {
    Begin();
    ASSERT_TRUE(ReachReady());
    struct Case {
        const char* name;
        uint16_t shows;
        const char* key;
        std::function<uint32_t()> ask; // on the worker
        uint32_t answer;
    };
    const Case cases[] = {
        {"message box", HELP_ID_USER_EXIT_FAILED, "Esc",
         [] {
             return RequestMessageBox(serviceState.frameWindow, HELP_ID_USER_EXIT_FAILED,
                                      "The user exit failed.", serviceState.caption,
                                      MESSAGE_OK_CANCEL | MESSAGE_ICON_WARNING);
         },
         MESSAGE_RESULT_CANCEL},
        {"modal dialog", DLG_PROTECTED_FILE, "Enter",
         [] { return uint32_t(AskProtectedFile("C:\\QRX\\DLL\\X.DLL", serviceState.frameWindow)); },
         1},
        {"modal dialog cancelled", DLG_PROTECTED_FILE, "Esc",
         [] { return uint32_t(AskProtectedFile("C:\\QRX\\DLL\\X.DLL", serviceState.frameWindow)); },
         0},
    };
    for (const Case& c : cases) {
        std::promise<uint32_t> answer;
        std::future<uint32_t> answered = answer.get_future();
        EXPECT_TRUE(ShowsAndAnswer(c.shows, c.key, [&] {
            worker.Do([&] { answer.set_value(c.ask()); });
        })) << c.name;
        ASSERT_TRUE(Pump([&] {
            return answered.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        })) << c.name;
        EXPECT_EQ(answered.get(), c.answer) << c.name;
    }

    // Sub-code 6: the worker has the Wait dialog's handle while it is open,
    // and closes it.
    std::atomic<WindowHandle> wait{NO_WINDOW};
    worker.Do([&] { wait = OpenWaitDialog(35, serviceState.frameWindow); });
    ASSERT_TRUE(Pump([&] { return wait != NO_WINDOW && Shown(DLG_WAIT) == wait; }));
    EXPECT_NE(WindowTexts(wait).find("prepares the system for service"), std::string::npos);
    worker.Do([&] { SendCloseRequest(wait); });
    EXPECT_TRUE(Pump([&] { return Shown(DLG_WAIT) == NO_WINDOW && worker.Idle(); }));
}

// The log is closed, diskette 1 asked for, and the restart notice stays:
// neither Enter nor Esc closes it.
TEST_F(MainWindowTest, RestartFromDisketteClosesTheLogAndLeavesTheNotice) {
    Begin();
    ASSERT_TRUE(ReachReady());
    std::strcpy(serviceState.logPath, "C:\\TENDRAK.LOG");
    ASSERT_EQ(OpenLog(), 0);
    serviceState.packageLabel.disketteNumber = 3;
    std::atomic<bool> stayed{false};
    std::string text;
    Person([&] {
        WindowHandle notice = WaitShown(DLG_REBOOT);
        if (notice == NO_WINDOW)
            return;
        text = WindowTexts(notice);
        Key("Enter", notice);
        Key("Esc", notice);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stayed = Shown(DLG_REBOOT) == notice;
        DismissDialog(notice, 0); // the machine restarts; the test has to end
    });
    PostRequest(REQ_RESTART_FROM_DISKETTE);
    Pump([&] { return !text.empty() && Shown(DLG_REBOOT) == NO_WINDOW; });
    TearDownPerson();
    EXPECT_TRUE(stayed);
    EXPECT_NE(text.find("re-starting the system from drive A.  Leave diskette 1 in drive A."),
              std::string::npos)
        << text;
    EXPECT_FALSE(LogIsOpen());
    // From a directory the prompt only records the diskette.
    uint16_t diskette = serviceState.packageLabel.disketteNumber; // a packed field
    EXPECT_EQ(diskette, 1);
    ResetLogState();
}
