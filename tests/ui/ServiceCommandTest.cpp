// The Service command: its checks in order (message 128, message 76), the
// confirmation (dialog 207), and what Continue does before the worker
// gets CMD_SERVICE: the commands disabled and the log header written.

#include "tests/ui/MainWindowFixture.h"

#include "base/WindowMessages.h"
#include "log/Log.h"
#include "platform/shell/Frame.h"
#include "platform/shell/Menu.h"
#include "ui/Bridge.h"
#include "ui/HelpTable.h"
#include "ui/MainMenu.h"

#include <cstring>
#include <fstream>
#include <sstream>

using namespace qrx;

namespace {

constexpr uint16_t CONFIRMATION = 207;

// Sends the choice to the frame's menu window, not to the client window, so the menu's own
// handling of the item is under test too. The last test relies on this when it chooses the item
// again after it was disabled.
void ChooseService() {
    SendMessage(WindowFromId(serviceState.frameWindow, FRAME_ID_MENU), QM_MENU_CHOOSE,
                MAIN_ITEM_SERVICE, 0);
}

// The worker took CMD_SERVICE and its reaction has finished.
bool WorkerGotService(const StandInWorker& worker) {
    for (MessageId command : worker.Handled())
        if (command == CMD_SERVICE)
            return true;
    return false;
}

} // namespace

class ServiceCommandTest : public MainWindowTest {
  protected:
    // Brings the window to the state where the command can be chosen. Without a reaction the
    // fixture's default worker stays. With one, that worker is replaced, so the search has to be
    // played here as well. It is a void function because ASSERT_TRUE needs one.
    void BeginReady(bool atPackageLevel, StandInWorker::Reaction react = {}) {
        Options options;
        if (react) {
            // The search as by default, then what the test wants.
            options.worker = [react](MessageId command) {
                if (command == CMD_SEARCH) {
                    // Two selected lines, matching products[0] and products[1], which the last
                    // test looks at after the service has started.
                    for (int i = 0; i < 2; ++i)
                        ListSelect(serviceState.productList,
                                   ListInsert(serviceState.productList, LIST_END, "Product"), true);
                    // Posted after the list is filled, so the products are there when the window
                    // learns that the search is done.
                    PostUntilAccepted(serviceState.clientWindow, UM_REQUEST, REQ_SEARCH_DONE, 0);
                }
                // The reaction is called for CMD_SEARCH too, so it has to filter for the command
                // it wants.
                react(command);
            };
        }
        Begin(options);
        results.Install(atPackageLevel);
        ASSERT_TRUE(ReachReady());
    }

    // The log is closed and its state reset before the fixture goes down. The first test also
    // calls this after each case, so it runs once more after the last one and must bear that.
    void TearDown() override {
        CloseLog();
        ResetLogState();
        MainWindowTest::TearDown();
    }

    SearchResults results;
};

TEST_F(ServiceCommandTest, NeedsADirectoryAndAProduct) {
    struct Case {
        const char* name;
        bool products, directory;
        bool atPackageLevel; // the level check comes after this one
    };
    // The third case would fail both checks. Message 128 must come and message 76 must not, which
    // fixes their order.
    const Case cases[] = {
        {"no product selected", false, true, false},
        {"no directory selected", true, false, false},
        {"nothing selected, all at level", false, false, true},
    };
    for (const Case& c : cases) {
        BeginReady(c.atPackageLevel);
        if (!c.products)
            ListSelect(serviceState.productList, LIST_NONE, false);
        results.directory.selected = c.directory ? 1 : 0;
        std::string text;
        EXPECT_TRUE(ShowsAndAnswer(HELP_ID_NOTHING_SELECTED, "Enter", ChooseService, &text))
            << c.name;
        EXPECT_NE(text.find("at least one directory and one product must be selected"),
                  std::string::npos)
            << c.name << ": " << text;
        // Gives a wrongly started dialog or command time to appear. Without the wait the checks
        // below could pass too early.
        PumpFor(50);
        EXPECT_EQ(Shown(HELP_ID_ALREADY_AT_LEVEL), NO_WINDOW) << c.name;
        EXPECT_EQ(Shown(CONFIRMATION), NO_WINDOW) << c.name;
        EXPECT_FALSE(WorkerGotService(worker)) << c.name;
        EXPECT_TRUE(IsWindowEnabled(serviceState.serviceButton)) << c.name;
        // The next round begins a new window, so this one has to be gone first.
        TearDown();
    }
}

TEST_F(ServiceCommandTest, AllAtLevelAsksBeforeTheConfirmation) {
    BeginReady(true);
    std::string text;
    // Cancel: no confirmation.
    ASSERT_TRUE(ShowsAndAnswer(HELP_ID_ALREADY_AT_LEVEL, "Esc", ChooseService, &text));
    EXPECT_NE(text.find("already at the new levels"), std::string::npos) << text;
    EXPECT_TRUE(ShowsNothing(
        CONFIRMATION, [] {}, 100));
    // OK: the confirmation follows (here cancelled).
    std::atomic<bool> confirmationShown{false};
    // Two dialogs follow one another here, so their answers are lined up before the command is
    // chosen.
    Person([&] {
        Answer(WaitShown(HELP_ID_ALREADY_AT_LEVEL), "Enter");
        WindowHandle confirmation = WaitShown(CONFIRMATION);
        confirmationShown = confirmation != NO_WINDOW;
        Answer(confirmation, "Esc");
    });
    ChooseService();
    // Both conditions are needed: that no confirmation is shown is also true before it has come
    // up.
    ASSERT_TRUE(Pump([&] { return confirmationShown && Shown(CONFIRMATION) == NO_WINDOW; }));
    TearDownPerson();
    PumpFor(50);
    EXPECT_FALSE(WorkerGotService(worker));
}

TEST_F(ServiceCommandTest, CancelInTheConfirmationStartsNothing) {
    BeginReady(false);
    ASSERT_TRUE(ShowsAndAnswer(CONFIRMATION, "Esc", ChooseService));
    PumpFor(50);
    EXPECT_FALSE(WorkerGotService(worker));
    EXPECT_TRUE(IsWindowEnabled(serviceState.serviceButton));
    EXPECT_TRUE(ItemEnabled(MAIN_ITEM_SERVICE));
}

// By the time the worker has CMD_SERVICE, the commands are off and the
// log has its header.
TEST_F(ServiceCommandTest, ContinueDisablesLogsAndThenStartsTheService) {
    std::atomic<bool> disabledFirst{false};
    std::string logAtService;
    std::string logHost;
    // logHost is still empty when this is captured by reference. It is read at CMD_SERVICE, which
    // comes after it has been filled below.
    BeginReady(false, [&](MessageId command) {
        if (command != CMD_SERVICE)
            return;
        disabledFirst = !IsWindowEnabled(serviceState.serviceButton) &&
                        !IsWindowEnabled(serviceState.selectButton);
        // Reads the file while the log is still open, so the header must have reached the file by
        // then. Binary mode keeps the carriage returns.
        std::ifstream in(logHost, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        logAtService = all.str();
    });
    std::strcpy(serviceState.logPath, "C:\\TENDRAK.LOG");
    logHost = machine->HostPath("C:\\TENDRAK.LOG");
    ASSERT_EQ(OpenLog(), 0);

    ASSERT_TRUE(ShowsAndAnswer(CONFIRMATION, "Enter", ChooseService));
    // WorkerGotService turns true after the reaction has ended, so logAtService is complete when
    // it is read below.
    ASSERT_TRUE(Pump([&] { return WorkerGotService(worker); }));
    EXPECT_TRUE(disabledFirst);
    EXPECT_NE(logAtService.find("\r\n" + std::string(78, '-') + "\r\nInitiating service on "),
              std::string::npos)
        << logAtService;
    // The products in the list are those to be serviced.
    EXPECT_NE(results.products[0].selected, 0);
    EXPECT_NE(results.products[1].selected, 0);

    // Commands that would open or change something the running service depends on are off; leaving
    // and help, in the next loop, stay on.
    for (uint16_t item : {MAIN_ITEM_SERVICE, MAIN_ITEM_SELECT_DIRECTORIES, MAIN_ITEM_SHOW_CURRENT,
                          MAIN_ITEM_SHOW_NEW})
        EXPECT_FALSE(ItemEnabled(item)) << item;
    for (uint16_t item : {MAIN_ITEM_EXIT, MAIN_ITEM_HELP_INDEX, MAIN_ITEM_GENERAL_HELP,
                          MAIN_ITEM_USING_HELP, MAIN_ITEM_PRODUCT_INFORMATION})
        EXPECT_TRUE(ItemEnabled(item)) << item;
    // Once begun, the command is not there to run a second time.
    EXPECT_TRUE(ShowsNothing(CONFIRMATION, ChooseService, 100));
}
