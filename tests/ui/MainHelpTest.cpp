// The tool's help: the instance over TENDRAK.HLP at the help path, the
// three help commands, and what becomes of help when it is missing or
// fails.

#include "tests/ui/MainWindowFixture.h"

#include "platform/shell/Frame.h"
#include "platform/shell/HelpManager.h"
#include "platform/shell/Menu.h"
#include "ui/Help.h"
#include "ui/MainMenu.h"

#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <unistd.h>

using namespace qrx;

namespace {

// The help boxes have window id 0.
constexpr uint16_t HELP_BOX = 0;
// BeginWithLibrary uses this path twice, as the place of the file on the test machine and as the
// help path in the service state.
constexpr const char* HELP_PATH = "C:\\QRX\\HELP\\TENDRAK.HLP";

// The library the build made, beside the test program.
std::vector<uint8_t> BuiltHelpLibrary() {
    char exe[4096] = "";
    // readlink adds no terminator and returns -1 on failure, so the string is built from the
    // returned length, and a failure gives an empty path.
    ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string path(exe, length > 0 ? size_t(length) : 0);
    // Keeps everything up to and including the last slash. Without a slash, rfind's npos plus 1
    // wraps to 0, which leaves the bare file name.
    path = path.substr(0, path.rfind('/') + 1) + "TENDRAK.HLP";
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields an empty vector, which BeginWithLibrary turns into a
    // test failure.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void Choose(uint16_t item) {
    SendMessage(WindowFromId(serviceState.frameWindow, FRAME_ID_MENU), QM_MENU_CHOOSE, item, 0);
}

} // namespace

class MainHelpTest : public MainWindowTest {
  protected:
    // With `ready`, on to the search reported.
    void BeginWithLibrary(bool present, bool ready = true) {
        Options options;
        options.transcript = true;
        if (present) {
            std::vector<uint8_t> library = BuiltHelpLibrary();
            ASSERT_FALSE(library.empty());
            options.layout = [library](MachineFixture& m) { m.File(HELP_PATH, library); };
        }
        Begin(options);
        std::strcpy(serviceState.helpPath, HELP_PATH);
        if (ready) {
            ASSERT_TRUE(ReachReady());
        }
    }

    // The closing quote makes the whole message text count, not just its beginning. The count runs
    // over the transcript so far, so later checks include earlier boxes.
    int Said(const char* text) const {
        return TranscriptCount("message-box #0 \"Restavo Service Facility\" \"" +
                               std::string(text) + "\"");
    }
};

TEST_F(MainHelpTest, HelpCommandsShowTheirPanels) {
    BeginWithLibrary(true);
    CreateHelp();
    ASSERT_NE(serviceState.helpInstance, 0u);
    EXPECT_EQ(QueryHelpInstance(serviceState.frameWindow), serviceState.helpInstance);
    struct Case {
        uint16_t item;
        uint16_t panel;
    };
    const Case cases[] = {
        {MAIN_ITEM_GENERAL_HELP, 500}, // the main window's extended panel
        {MAIN_ITEM_HELP_INDEX, HELP_PANEL_INDEX},
        {MAIN_ITEM_USING_HELP, 599}, // the library's own panel on using help
    };
    for (const Case& c : cases) {
        Choose(c.item);
        // The panel is polled while messages are pumped, since it need not have changed yet when
        // Choose returns.
        EXPECT_TRUE(Pump([&] { return QueryHelpPanel(serviceState.helpInstance) == c.panel; }))
            << c.item << " shows " << QueryHelpPanel(serviceState.helpInstance);
    }
    EXPECT_EQ(Said("Help is not available."), 0);
}

TEST_F(MainHelpTest, WithoutTheLibraryHelpIsSaidMissingOnceAndDoesNothing) {
    BeginWithLibrary(false);
    ASSERT_TRUE(ShowsAndAnswer(HELP_BOX, "Enter", CreateHelp));
    EXPECT_EQ(serviceState.helpInstance, 0u);
    for (uint16_t item : {MAIN_ITEM_GENERAL_HELP, MAIN_ITEM_HELP_INDEX, MAIN_ITEM_USING_HELP})
        EXPECT_TRUE(ShowsNothing(
            HELP_BOX, [&] { Choose(item); }, 100))
            << item;
    EXPECT_EQ(Shown(HELP_WINDOW_ID), NO_WINDOW);
    // The one box is the one CreateHelp showed; the three menu commands after it have added none.
    EXPECT_EQ(Said("Help is not available."), 1) << Transcript();
}

// Start-up makes help while the frame is still hidden, before the logo: the
// box waits for the main window, owned by it and in front of it, so that it
// is not left behind the logo and the main window for the whole run. The
// phases start once it is answered, so no Wait dialog covers it.
TEST_F(MainHelpTest, HelpMissingAtStartUpIsSaidInFrontOfTheShownMainWindow) {
    BeginWithLibrary(false, false);
    std::atomic<bool> answered{false};
    WindowHandle owner = NO_WINDOW, active = NO_WINDOW;
    bool frameShown = false;
    size_t commandsMeanwhile = 0;
    Person([&] {
        WindowHandle box = WaitShown(HELP_BOX);
        owner = OwnerOf(box);
        frameShown = IsWindowVisible(serviceState.frameWindow);
        commandsMeanwhile = worker.Commands().size();
        WaitUntil([&] { return QueryActiveWindow() == box; });
        active = QueryActiveWindow();
        if (box != NO_WINDOW)
            Answer(box, "Enter");
        answered = true;
    });
    CreateHelp();
    EXPECT_EQ(serviceState.helpInstance, 0u);
    ASSERT_TRUE(Pump([&] { return answered.load(); }));
    TearDownPerson();
    EXPECT_EQ(owner, serviceState.frameWindow);
    EXPECT_TRUE(frameShown);
    EXPECT_NE(active, NO_WINDOW);
    EXPECT_EQ(commandsMeanwhile, 0u);
    ASSERT_TRUE(ReachReady());
    EXPECT_EQ(Said("Help is not available."), 1) << Transcript();
}

TEST_F(MainHelpTest, HelpErrorsAreSaidAndALibraryErrorEndsHelp) {
    BeginWithLibrary(true);
    CreateHelp();
    HelpInstance help = serviceState.helpInstance;
    ASSERT_NE(help, 0u);
    // The inner function keeps its own copy of the code, because it runs after report has
    // returned.
    auto report = [](uint32_t code) {
        return [code] { PostMessage(serviceState.clientWindow, QM_HELP_ERROR, code, 0); };
    };
    ASSERT_TRUE(ShowsAndAnswer(HELP_BOX, "Enter", report(HELP_ERROR_NO_PANEL)));
    EXPECT_EQ(Said("A help error occurred."), 1);
    EXPECT_EQ(serviceState.helpInstance, help) << "help stays";

    // With an instance present, a library error has its own message, and help is both dropped from
    // the service state and detached from the frame.
    ASSERT_TRUE(ShowsAndAnswer(HELP_BOX, "Enter", report(HELP_ERROR_LIBRARY)));
    EXPECT_EQ(Said("Help has been disabled due to an error."), 1);
    EXPECT_EQ(serviceState.helpInstance, 0u);
    EXPECT_EQ(QueryHelpInstance(serviceState.frameWindow), 0u);
    EXPECT_TRUE(ShowsNothing(
        HELP_WINDOW_ID, [] { Choose(MAIN_ITEM_GENERAL_HELP); }, 100));

    // Without an instance, even the library error is only reported.
    ASSERT_TRUE(ShowsAndAnswer(HELP_BOX, "Enter", report(HELP_ERROR_LIBRARY)));
    // The total is 2: one box from the missing panel above and one from this report.
    EXPECT_EQ(Said("A help error occurred."), 2);
}
