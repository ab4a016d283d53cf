/*
 * Drives the help manager through real windows, with a help library on disk, help tables that map
 * window and item ids to panels, and a frame whose client records what it is told. HelpTest builds
 * all of this before each test; CreateHelp then makes the help instance and ties it to the frame
 * if the library loaded. Requests come from buttons, keys or messages, and the tests read back the
 * panel shown, the text of the help window and the errors that reached the client. Tests that open
 * a modal box pass their clicks to Person before they open it.
 */
#include "ControlsFixture.h"
#include "Snapshot.h"

#include "platform/shell/Dialog.h"
#include "platform/shell/Frame.h"
#include "platform/shell/HelpLibrary.h"
#include "platform/shell/HelpManager.h"
#include "platform/shell/MessageBox.h"

#include <atomic>
#include <cstdio>
#include <unistd.h>

using namespace qrx;

namespace {

// There is no panel 599 and no :using panel, so a request for 599 has to fail and using help has
// to be answered without one from the library.
const char* SOURCE = ":title Tool Help\n"
                     ":panel 500 General help\nThe main window.\n:index Main window\n"
                     ":panel 507 Initiating service\nContinue starts the service.\n"
                     ":index Service, starting\n"
                     ":panel 591 The Service item\nStarts the service.\n";

// Each row holds a window id, the id of its subtable and the panel for the window as a whole. The
// frame has id 1, so its items are looked up in subtable 410 and its general help is panel 500.
const HelpTableEntry ENTRIES[] = {{1, 410, 500}, {207, 411, 507}, {208, 411, 599}, {306, 411, 591}};
const HelpTable TABLE{ENTRIES, 4};
// Item 101 has its own panel, 591. An item missing here, such as 102, falls back to the window's
// panel, 500.
const HelpSubtableEntry MAIN_ITEMS[] = {{101, 591}};
const HelpSubtable MAIN_SUBTABLE{MAIN_ITEMS, 1};
const HelpSubtable EMPTY_SUBTABLE{nullptr, 0};

const DialogItemTemplate ITEMS[] = {
    {CLASS_BUTTON, 1, "~Continue", 10, 10, 50, 13, WIN_VISIBLE | WIN_TAB_STOP | BUTTON_DEFAULT},
    {CLASS_BUTTON, 2, "Cancel", 70, 10, 50, 13, WIN_VISIBLE | WIN_TAB_STOP},
    {CLASS_BUTTON, 3, "Help", 130, 10, 50, 13, WIN_VISIBLE | WIN_TAB_STOP | BUTTON_HELP},
};
// SetUp registers this one template under 207 and 208, so the id that picks the help table row is
// the one given to DialogBox.
const DialogTemplate CONFIRM{
    "Initiating Service", 0, 0, 200, 40, FRAME_TITLE_BAR | FRAME_DIALOG_BORDER, 0, ITEMS, 3};

// Holds the error codes in order of arrival. It is emptied in SetUp and before each case of the
// request table, so a comparison sees the errors of one case alone.
std::vector<uint32_t> g_errors;
std::atomic<int> g_commands{0};

// Notes help errors and commands and still passes every message on to the default procedure. The
// counters are globals because a window procedure is a plain function with no access to the
// fixture.
MResult ClientProc(WindowHandle window, MessageId msg, MParam mp1, MParam mp2) {
    if (msg == QM_HELP_ERROR)
        g_errors.push_back(uint32_t(mp1));
    if (msg == QM_COMMAND)
        ++g_commands;
    return DefaultWindowProc(window, msg, mp1, mp2);
}

} // namespace

class HelpTest : public ControlsTest {
  protected:
    void SetUp() override {
        // The base fixture has to be set up first, since the calls below use its anchor and its
        // running shell.
        ControlsTest::SetUp();
        g_errors.clear();
        g_commands = 0;
        library = ::testing::TempDir() + "/help" + std::to_string(getpid()) + ".hlp";
        HelpLibrary compiled;
        std::string error;
        ASSERT_TRUE(CompileHelpSource(SOURCE, &compiled, &error)) << error;
        ASSERT_TRUE(WriteHelpLibrary(library, compiled, &error)) << error;
        // The resources are registered by address. The tables are constants at namespace scope, so
        // they outlive every window that looks them up.
        AddHelpTableResource(OWN_MODULE, 400, &TABLE);
        AddHelpSubtableResource(OWN_MODULE, 410, &MAIN_SUBTABLE);
        AddHelpSubtableResource(OWN_MODULE, 411, &EMPTY_SUBTABLE);
        AddDialogResource(OWN_MODULE, 207, &CONFIRM);
        AddDialogResource(OWN_MODULE, 208, &CONFIRM);
        RegisterClass(anchor, "HelpClient", ClientProc, 0, 0);
        frame =
            CreateStandardFrame(DESKTOP_WINDOW, WIN_VISIBLE, FRAME_TITLE_BAR | FRAME_SIZE_BORDER,
                                "HelpClient", "Main", 0, OWN_MODULE, 1, &client);
        ASSERT_NE(frame, NO_WINDOW);
    }
    void TearDown() override {
        // The help instance goes first, while the shell that the base class takes down is still
        // there.
        if (help)
            DestroyHelpInstance(help);
        std::remove(library.c_str());
        ControlsTest::TearDown();
    }

    // A library that cannot be loaded still yields a help instance, and the failure shows in
    // returnCode alone. The frame is associated only when that code is 0, so after a failure the
    // frame has no help instance.
    void CreateHelp(const std::string& path) {
        HelpInit init;
        init.helpTableId = 400;
        init.title = "Tool Help";
        init.library = path.c_str();
        help = CreateHelpInstance(&init);
        ASSERT_NE(help, NO_WINDOW);
        returnCode = init.returnCode;
        if (returnCode == 0)
            AssociateHelpInstance(help, frame);
    }

    std::string library;
    WindowHandle frame = NO_WINDOW, client = NO_WINDOW;
    HelpInstance help = NO_WINDOW;
    uint32_t returnCode = 0;
};

TEST_F(HelpTest, HelpButtonOpensThePanelItsHelpTableNames) {
    CreateHelp(library);
    ASSERT_EQ(returnCode, 0u);
    std::atomic<uint16_t> shown{0};
    std::atomic<bool> stillUp{false};
    // DialogBox returns when the dialog ends, so the clicks must be arranged beforehand.
    Person([&] {
        WindowHandle dialog = WaitShown(207);
        InjectClickOn(DialogItem(dialog, 3));
        WaitShown(HELP_WINDOW_ID);
        // Both values are taken while the dialog is still up; the click on button 2 that follows
        // ends it.
        shown = QueryHelpPanel(help);
        stillUp = Shown(207) != NO_WINDOW;
        InjectClickOn(DialogItem(dialog, 2));
    });
    uint32_t result = DialogBox(DESKTOP_WINDOW, frame, nullptr, OWN_MODULE, 207, nullptr);
    // The result is 2, the id of Cancel, although button 3 was clicked first.
    EXPECT_EQ(result, 2u); // the help button sent no command
    EXPECT_EQ(shown.load(), 507);
    EXPECT_TRUE(stillUp);
    std::string text;
    SendMessage(WindowFromId(QueryHelpWindow(help), FRAME_ID_CLIENT), QM_SCRIPT_TEXT,
                PointerParam(&text), 0);
    // The client's text is the panel title followed by the panel text.
    EXPECT_EQ(text, "Initiating service\nContinue starts the service.");
    EXPECT_TRUE(g_errors.empty());
}

TEST_F(HelpTest, RequestsByItemIndexUsingAndErrors) {
    CreateHelp(library);
    ASSERT_EQ(returnCode, 0u);
    struct Case {
        const char* name;
        std::function<void()> ask;
        uint16_t panel; // shown afterwards (0: unchanged)
        uint32_t error; // reported (0: none)
    };
    // The cases run in this order on one help instance, and those with panel 0 depend on it. Using
    // help leaves HELP_PANEL_USING on show, and the failed request for 599 must leave it there.
    const Case cases[] = {
        {"an item of the main window's subtable", [&] { RequestHelp(frame, 101); }, 591, 0},
        {"an item without its own panel: the window's", [&] { RequestHelp(frame, 102); }, 500, 0},
        {"general help of the active frame", [&] { SendMessage(help, QM_HELP_EXTENDED, 0, 0); },
         500, 0},
        {"the help index", [&] { SendMessage(help, QM_HELP_INDEX, 0, 0); }, HELP_PANEL_INDEX, 0},
        {"using help", [&] { SendMessage(help, QM_HELP_DISPLAY, 0, 0); }, HELP_PANEL_USING, 0},
        {"a panel the library lacks", [&] { SendMessage(help, QM_HELP_SHOW_PANEL, 599, 0); }, 0,
         HELP_ERROR_NO_PANEL},
        {"a window without a help table entry",
         [&] {
             // Id 77 has no row in ENTRIES. The window is owned by the frame, which is associated
             // with the help instance, so the request gets far enough to report the missing entry.
             WindowHandle other = CreateWindow(DESKTOP_WINDOW, "HelpClient", "", WIN_VISIBLE, 0, 0,
                                               10, 10, frame, PLACE_TOP, 77, nullptr);
             RequestHelp(other, 1);
             DestroyWindow(other);
         },
         0, HELP_ERROR_NO_ENTRY},
    };
    for (const Case& c : cases) {
        g_errors.clear();
        uint16_t before = QueryHelpPanel(help);
        // The earlier case may have left the help window active, while general help is asked for
        // the active frame.
        SetActiveWindow(frame);
        c.ask();
        Drain();
        EXPECT_EQ(QueryHelpPanel(help), c.panel ? c.panel : before) << c.name;
        // The whole list is compared, so an error reported twice fails as well as a missing one.
        EXPECT_EQ(g_errors, c.error ? std::vector<uint32_t>{c.error} : std::vector<uint32_t>{})
            << c.name;
    }
    std::string text;
    SendMessage(help, QM_HELP_INDEX, 0, 0);
    SendMessage(WindowFromId(QueryHelpWindow(help), FRAME_ID_CLIENT), QM_SCRIPT_TEXT,
                PointerParam(&text), 0);
    EXPECT_EQ(text, "Help index\nMain window\nService, starting");
    EXPECT_EQ(WindowId(QueryHelpWindow(help)), HELP_WINDOW_ID);
    EXPECT_EQ(g_commands.load(), 0);
}

TEST_F(HelpTest, MissingOrDamagedLibraryIsReportedAtCreation) {
    CreateHelp(library + ".missing");
    EXPECT_EQ(returnCode, HELP_ERROR_LIBRARY);
    // CreateHelp overwrites the handle and TearDown destroys just the last one, so the first
    // instance has to go here.
    DestroyHelpInstance(help);
    help = NO_WINDOW;
    // Opening with "wb" empties the library written by SetUp. Seven bytes remain, so the file can
    // be opened and it is the decoding that must fail.
    FILE* f = std::fopen(library.c_str(), "wb");
    std::fputs("TDKHELP", f);
    std::fclose(f);
    CreateHelp(library);
    EXPECT_EQ(returnCode, HELP_ERROR_LIBRARY);
    // Not associated: nothing answers for the frame and nothing is shown.
    EXPECT_EQ(QueryHelpInstance(frame), NO_WINDOW);
    EXPECT_FALSE(RequestHelp(frame, 101));
}

TEST_F(HelpTest, MessageBoxHelpButtonShowsThePanelOfItsWindowId) {
    CreateHelp(library);
    ASSERT_EQ(returnCode, 0u);
    std::atomic<uint16_t> shown{0};
    Person([&] {
        // Row 306 of ENTRIES names panel 591, and its subtable 411 is empty, so the panel can only
        // come from the window's own row.
        WindowHandle box = WaitShown(306);
        InjectClickOn(WindowFromId(box, MESSAGE_BUTTON_HELP_ID));
        WaitShown(HELP_WINDOW_ID);
        shown = QueryHelpPanel(help);
        // The box is still up after its Help button was clicked, and OK is what ends it.
        InjectClickOn(WindowFromId(box, MESSAGE_RESULT_OK));
    });
    EXPECT_EQ(MessageBox(DESKTOP_WINDOW, frame, "Select 'OK' to re-apply service.", "Caption", 306,
                         MESSAGE_OK_CANCEL | MESSAGE_ICON_WARNING | MESSAGE_HELP),
              MESSAGE_RESULT_OK); // the Help button answered nothing
    EXPECT_EQ(shown.load(), 591);
}

TEST_F(HelpTest, TheIndexOpensTheChosenEntry) {
    CreateHelp(library);
    ASSERT_EQ(returnCode, 0u);
    struct Case {
        std::vector<const char*> keys;
        uint16_t panel;
    };
    // Each case starts on a fresh index with the first entry chosen. There are two entries, so the
    // second Down in the third case has nowhere to go and Enter opens 507 again.
    const Case cases[] = {
        {{"Enter"}, 500},                 // "Main window"
        {{"Down", "Enter"}, 507},         // "Service, starting"
        {{"Down", "Down", "Enter"}, 507}, // the last line stays chosen
        {{"End", "Up", "Enter"}, 500},
    };
    for (const Case& c : cases) {
        SendMessage(help, QM_HELP_INDEX, 0, 0);
        ASSERT_EQ(QueryHelpPanel(help), HELP_PANEL_INDEX);
        for (const char* key : c.keys)
            Key(key);
        Drain();
        EXPECT_EQ(QueryHelpPanel(help), c.panel) << c.keys.size();
    }
    // The last case left panel 500 on show, so Esc is tried on a panel and not on the index.
    Key("Esc");
    Drain();
    EXPECT_FALSE(IsWindowVisible(QueryHelpWindow(help)));
}

TEST_F(HelpTest, HelpWindowSnapshot) {
    CreateHelp(library);
    ASSERT_EQ(returnCode, 0u);
    SendMessage(help, QM_HELP_SHOW_PANEL, 507, 0);
    Drain();
    WindowHandle window = QueryHelpWindow(help);
    WindowPos pos;
    QueryWindowPos(window, &pos);
    // The position holds a corner and a size, while the snapshot takes two corners, hence the
    // sums.
    ExpectSnapshot({pos.x, pos.y, pos.x + pos.cx, pos.y + pos.cy}, SnapshotMatch::Text);
}
