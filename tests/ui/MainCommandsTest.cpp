// The main window's commands: which are on before and after the search
// has reported, and the dialogs the menu items open.

#include "tests/ui/MainWindowFixture.h"

#include "base/WindowMessages.h"
#include "platform/shell/Frame.h"
#include "platform/shell/Menu.h"
#include "ui/Bridge.h"
#include "ui/MainMenu.h"

using namespace qrx;

namespace {

// The commands that read the lists, and those that are always there.
constexpr uint16_t LIST_COMMANDS[] = {MAIN_ITEM_SERVICE, MAIN_ITEM_SELECT_DIRECTORIES,
                                      MAIN_ITEM_SHOW_CURRENT, MAIN_ITEM_SHOW_NEW};
constexpr uint16_t ALWAYS_ON[] = {MAIN_ITEM_EXIT, MAIN_ITEM_HELP_INDEX, MAIN_ITEM_GENERAL_HELP,
                                  MAIN_ITEM_USING_HELP, MAIN_ITEM_PRODUCT_INFORMATION};

// Lets the stand-in search report; static, so the worker never waits on a
// flag that is gone, and set again on the way out of a test that failed.
std::atomic<bool> g_report{false};

struct ReportOnExit {
    ~ReportOnExit() { g_report = true; }
};

MResult Choose(uint16_t item) {
    return SendMessage(WindowFromId(serviceState.frameWindow, FRAME_ID_MENU), QM_MENU_CHOOSE, item,
                       0);
}

} // namespace

TEST_F(MainWindowTest, ListCommandsComeOnWhenTheSearchReports) {
    g_report = false;
    ReportOnExit release;
    Options options;
    options.worker = [](MessageId command) {
        if (command != CMD_SEARCH)
            return;
        while (!g_report)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        PostUntilAccepted(serviceState.clientWindow, UM_REQUEST, REQ_SEARCH_DONE, 0);
    };
    Begin(options);
    ASSERT_TRUE(Pump([&] { return worker.Commands().size() == 2; }));
    // Inspecting: only what never reads the lists.
    for (uint16_t item : LIST_COMMANDS) {
        EXPECT_FALSE(ItemEnabled(item)) << item;
        EXPECT_EQ(Choose(item), SCRIPT_MENU_DISABLED) << item;
    }
    for (uint16_t item : ALWAYS_ON)
        EXPECT_TRUE(ItemEnabled(item)) << item;
    EXPECT_FALSE(IsWindowEnabled(serviceState.serviceButton));
    EXPECT_FALSE(IsWindowEnabled(serviceState.selectButton));

    g_report = true;
    ASSERT_TRUE(ReachReady());
    for (uint16_t item : LIST_COMMANDS)
        EXPECT_TRUE(ItemEnabled(item)) << item;
    EXPECT_TRUE(IsWindowEnabled(serviceState.selectButton));
    EXPECT_EQ(QueryFocus(), serviceState.serviceButton);
}

TEST_F(MainWindowTest, MenuItemsOpenTheirDialogs) {
    Begin();
    SearchResults results;
    results.Install(false);
    ASSERT_TRUE(ReachReady());
    struct Case {
        uint16_t item;
        uint16_t dialog;
        const char* shows; // a text the dialog holds
    };
    const Case cases[] = {
        {MAIN_ITEM_SHOW_CURRENT, 215, "C:\\QRX\\INSTALL\\SYSLEVEL.QRX"},
        {MAIN_ITEM_SHOW_NEW, 216, "New Service Levels"},
        {MAIN_ITEM_SELECT_DIRECTORIES, 221, "C:\\QRX\\DLL"},
        {MAIN_ITEM_PRODUCT_INFORMATION, 200, "Quarix Restavo Service Facility"},
    };
    for (const Case& c : cases) {
        std::string text;
        EXPECT_TRUE(ShowsAndAnswer(
            c.dialog, "Esc", [&] { Choose(c.item); }, &text))
            << c.item;
        EXPECT_NE(text.find(c.shows), std::string::npos) << c.item << ": " << text;
    }
}
