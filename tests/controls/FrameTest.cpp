/*
 * Exercises a standard frame with a menu, accelerator and icon, and then runs dialogs through the
 * automation script. SetUp registers the resources, creates the frame with a client of class
 * FrameClient, and shows it. Commands and close requests that reach ClientProc are appended to
 * g_seen, and a test compares that list with what its keys, mouse clicks or script messages should
 * have caused. Input and posted commands wait in the queue, so a test drains it before it reads
 * the list.
 */
#include "ControlsFixture.h"

#include "platform/shell/Dialog.h"
#include "platform/shell/Frame.h"
#include "platform/shell/Menu.h"
#include "platform/shell/MessageBox.h"

#include <fstream>
#include <unistd.h>
#include <vector>

using namespace qrx;

namespace {

// The first item is disabled and a separator follows it, so 102 is the first item that can be
// chosen; the keyboard tests rely on this.
const MenuItemTemplate OPTIONS[] = {
    {101, MENU_STYLE_TEXT, MENU_ATTR_DISABLED, "~Service", nullptr},
    {0, MENU_STYLE_SEPARATOR, MENU_ATTR_DISABLED, "", nullptr},
    {102, MENU_STYLE_TEXT, 0, "Select ~directories", nullptr},
    {0, MENU_STYLE_SEPARATOR, MENU_ATTR_DISABLED, "", nullptr},
    {103, MENU_STYLE_TEXT, 0, "E~xit\tF3", nullptr},
};
// The count includes the separators.
const MenuTemplate OPTIONS_MENU{OPTIONS, 5};
// Item 112 is enabled in itself, but its parent 110 in the bar is disabled. That makes it the case
// for an item blocked by its submenu.
const MenuItemTemplate LEVELS[] = {
    {111, MENU_STYLE_TEXT, MENU_ATTR_DISABLED, "Show ~current", nullptr},
    {112, MENU_STYLE_TEXT, 0, "Show ~new", nullptr},
};
const MenuTemplate LEVELS_MENU{LEVELS, 2};
const MenuItemTemplate BAR[] = {
    {100, MENU_STYLE_TEXT | MENU_STYLE_SUBMENU, 0, "~Options", &OPTIONS_MENU},
    {110, MENU_STYLE_TEXT | MENU_STYLE_SUBMENU, MENU_ATTR_DISABLED, "~Levels", &LEVELS_MENU},
};
const MenuTemplate MENU{BAR, 2};
// The accelerator and the "E~xit" item share command 103, so a test that sees 103 must know from
// its keys which way it came.
const AccelEntry KEYS[] = {{ACCEL_VIRTUAL, VKEY_F3, 103}};
const AccelTable ACCEL{KEYS, 1};
const uint32_t ICON_PIXELS[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
const BitmapResource ICON{2, 2, ICON_PIXELS, nullptr};

std::vector<std::pair<MessageId, uint16_t>> g_seen;

// Notes the message and still passes it to the default processing, which the Alt+F4 case needs:
// the quit is posted from there.
MResult ClientProc(WindowHandle window, MessageId msg, MParam mp1, MParam mp2) {
    if (msg == QM_COMMAND || msg == QM_CLOSE || msg == QM_HELP)
        g_seen.push_back({msg, LowWord(mp1)});
    return DefaultWindowProc(window, msg, mp1, mp2);
}

} // namespace

class FrameTest : public ControlsTest {
  protected:
    void SetUp() override {
        ControlsTest::SetUp();
        // The list is global and would otherwise still hold the commands of the test before.
        g_seen.clear();
        // The menu, the accelerator table and the icon all have id 1, the single id given to
        // CreateStandardFrame. They must be registered before that call, since a resource that is
        // asked for and missing gives no frame.
        AddMenuResource(OWN_MODULE, 1, &MENU);
        AddAccelResource(OWN_MODULE, 1, &ACCEL);
        AddPointerResource(OWN_MODULE, 1, &ICON);
        RegisterClass(anchor, "FrameClient", ClientProc, CLASS_SIZE_REDRAW, 0);
        frame = CreateStandardFrame(DESKTOP_WINDOW, 0, FRAME_STANDARD, "FrameClient", "Main", 0,
                                    OWN_MODULE, 1, &client);
        ASSERT_NE(frame, NO_WINDOW);
        // Activated here because typed keys go to the active window.
        SetWindowPos(frame, PLACE_TOP, 20, 20, 400, 300,
                     POS_MOVE | POS_SIZE | POS_SHOW | POS_ACTIVATE);
        Drain();
        menu = WindowFromId(frame, FRAME_ID_MENU);
    }

    // Gets and dispatches until a quit is taken or nothing is waiting.
    bool DrainUntilQuit() {
        // PeekMessage does not wait, so the loop ends as soon as the queue is empty. A quit ends
        // it at once and is not dispatched; messages queued behind it stay there.
        QueueMessage m;
        while (PeekMessage(anchor, &m, PEEK_REMOVE)) {
            if (m.msg == QM_QUIT)
                return true;
            DispatchMessage(anchor, &m);
        }
        return false;
    }

    WindowHandle frame = NO_WINDOW, client = NO_WINDOW, menu = NO_WINDOW;
};

TEST_F(FrameTest, FrameHasItsControlsIconAndTaskEntry) {
    for (uint16_t id : {FRAME_ID_TITLE_BAR, FRAME_ID_SYSTEM_MENU, FRAME_ID_MENU, FRAME_ID_CLIENT})
        EXPECT_NE(WindowFromId(frame, id), NO_WINDOW) << id;
    EXPECT_NE(QueryFrameIcon(frame), 0u);
    // Compares addresses: the frame gives back the registered table itself, not a copy.
    EXPECT_EQ(QueryFrameAccelTable(frame), &ACCEL);
    Rect inside;
    ASSERT_TRUE(QueryFrameClientRect(frame, &inside));
    WindowPos pos;
    QueryWindowPos(client, &pos);
    EXPECT_EQ(pos.x, inside.xLeft);
    EXPECT_EQ(pos.y, inside.yBottom);
    EXPECT_EQ(pos.cy, inside.yTop - inside.yBottom);
    std::vector<TaskEntry> tasks = QueryTasks(false);
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].window, frame);
    EXPECT_EQ(tasks[0].title, "Main");
    // A missing resource that was asked for gives no frame.
    EXPECT_EQ(
        CreateStandardFrame(DESKTOP_WINDOW, 0, FRAME_MENU, nullptr, "x", 0, OWN_MODULE, 9, nullptr),
        NO_WINDOW);
}

TEST_F(FrameTest, MenuItemsAreChosenUnlessDisabled) {
    struct Case {
        uint16_t item;
        MResult answer;
    };
    // Three different answers: done, present but disabled, and 555, which is no item of the menu.
    const Case cases[] = {
        {102, SCRIPT_MENU_DONE},     {103, SCRIPT_MENU_DONE},
        {101, SCRIPT_MENU_DISABLED}, {112, SCRIPT_MENU_DISABLED}, // its submenu is disabled
        {555, SCRIPT_MENU_MISSING},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SendMessage(frame, QM_SCRIPT_MENU, c.item, 0), c.answer) << c.item;
    Drain();
    // The exact list also shows that the disabled and missing items sent no command.
    EXPECT_EQ(g_seen,
              (std::vector<std::pair<MessageId, uint16_t>>{{QM_COMMAND, 102}, {QM_COMMAND, 103}}));
    EXPECT_TRUE(EnableMenuItem(menu, 101, true));
    EXPECT_TRUE(IsMenuItemEnabled(menu, 101));
    EXPECT_EQ(SendMessage(frame, QM_SCRIPT_MENU, 101, 0), SCRIPT_MENU_DONE);
    EXPECT_TRUE(EnableMenuItem(menu, 102, false));
    EXPECT_FALSE(IsMenuItemEnabled(menu, 102));
    // An unknown item reads as not enabled, so a false answer does not tell a disabled item from a
    // missing one.
    EXPECT_FALSE(IsMenuItemEnabled(menu, 555));
}

TEST_F(FrameTest, KeysOfTheFrame) {
    struct Case {
        const char* name;
        std::vector<const char*> keys;
        std::vector<std::pair<MessageId, uint16_t>> seen;
        bool quit;
    };
    // In the second case Down opens the submenu, and the selection passes the disabled 101 and the
    // separator, so Enter gives 102. The F3 at the end of the Alt+o and Esc cases shows that no
    // menu is holding the keyboard: the accelerator still gets through.
    const Case cases[] = {
        {"the accelerator", {"F3"}, {{QM_COMMAND, 103}}, false},
        {"F10 opens the bar, Down the submenu, Enter its first enabled item",
         {"F10", "Down", "Enter"},
         {{QM_COMMAND, 102}},
         false},
        {"a mnemonic inside the open submenu", {"F10", "Down", "x"}, {{QM_COMMAND, 103}}, false},
        {"Alt with a letter is left to the window: no menu opens",
         {"Alt+o", "F3"},
         {{QM_COMMAND, 103}},
         false},
        {"Esc leaves the menu", {"F10", "Esc", "F3"}, {{QM_COMMAND, 103}}, false},
        {"Alt+F4 is the frame's Close: the client's default posts the quit",
         {"Alt+F4"},
         {{QM_CLOSE, 0}},
         true},
    };
    for (const Case& c : cases) {
        g_seen.clear();
        // The frame and client are made active and focused again because the case before may have
        // left the focus in the menu.
        SetActiveWindow(frame);
        SetFocus(client);
        for (const char* key : c.keys)
            Key(key);
        // The keys are dispatched here, so this has to come before g_seen is compared.
        EXPECT_EQ(DrainUntilQuit(), c.quit) << c.name;
        EXPECT_EQ(g_seen, c.seen) << c.name;
        // A menu left open would take the keys of the next case.
        SendMessage(menu, QM_MENU_CLOSE, 0, 0);
    }
}

TEST_F(FrameTest, LoneAltOpensTheMenuBarForTheKeyboard) {
    SetFocus(client);
    // Alt goes down and up with no key between, which is what tells a lone Alt from an Alt
    // combination.
    InjectKey(KEY_VIRTUAL, 0, VKEY_ALT, 0);
    InjectKey(KEY_VIRTUAL | KEY_UP, 0, VKEY_ALT, 0);
    Drain();
    EXPECT_EQ(QueryFocus(), menu);
    // Moving to a disabled entry is allowed even though it does not open, so Left is needed to get
    // back to "~Options" before Down.
    Key("Right"); // to "~Levels", which is disabled: Down only beeps
    Key("Left");
    Key("Down");
    Key("Enter");
    Drain();
    EXPECT_EQ(g_seen, (std::vector<std::pair<MessageId, uint16_t>>{{QM_COMMAND, 102}}));
    // Choosing an item closes the menu and gives the focus back to the window that had it.
    EXPECT_EQ(QueryFocus(), client);
}

TEST_F(FrameTest, MouseOpensASubmenuAndChoosesAnItem) {
    WindowPos bar;
    QueryWindowPos(menu, &bar);
    // A point 10 pixels into the bar at half its height falls on the first entry, "~Options".
    Point first{bar.x + 10, bar.y + bar.cy / 2};
    MapWindowPoints(frame, DESKTOP_WINDOW, &first, 1);
    InjectMouse(first, MOUSE_BUTTON_1, true, 0);
    InjectMouse(first, MOUSE_BUTTON_1, false, 0);
    Drain();
    // The submenu opened under the bar: its third row is "Select ~directories".
    int32_t row = DefaultFontMetrics().maxBaselineExtent + 4;
    // Coordinates grow upward, so going down subtracts: half the bar to its lower edge, 2 for the
    // border, one row for "~Service", 5 for the separator and half a row to the middle of the
    // third. With a font height of 16 a row is 20, and the item lies 37 pixels below the bar.
    Point item{first.x + 10, first.y - bar.cy / 2 - 2 - row - 5 - row / 2};
    InjectMouse(item, MOUSE_BUTTON_1, true, 0);
    InjectMouse(item, MOUSE_BUTTON_1, false, 0);
    Drain();
    EXPECT_EQ(g_seen, (std::vector<std::pair<MessageId, uint16_t>>{{QM_COMMAND, 102}}));
}

TEST_F(FrameTest, MinimizeMaximizeAndRestore) {
    WindowPos before;
    QueryWindowPos(frame, &before);
    SendMessage(frame, QM_SYSTEM_COMMAND, SYSTEM_COMMAND_MAXIMIZE, 0);
    WindowPos now;
    QueryWindowPos(frame, &now);
    EXPECT_TRUE(IsFrameMaximized(frame));
    EXPECT_EQ(now.cx, ScreenWidth());
    // Restored before minimizing, so that the later restore should lead back to the normal size
    // and not to the maximized one.
    SendMessage(frame, QM_SYSTEM_COMMAND, SYSTEM_COMMAND_RESTORE, 0);
    SendMessage(frame, QM_SYSTEM_COMMAND, SYSTEM_COMMAND_MINIMIZE, 0);
    EXPECT_TRUE(IsFrameMinimized(frame));
    // The client is hidden while the frame is minimized, and the restore has to show it again as
    // well as bring back the old size.
    EXPECT_FALSE(IsWindowVisible(client));
    SendMessage(frame, QM_SYSTEM_COMMAND, SYSTEM_COMMAND_RESTORE, 0);
    QueryWindowPos(frame, &now);
    EXPECT_EQ(now.cx, before.cx);
    EXPECT_EQ(now.cy, before.cy);
    EXPECT_TRUE(IsWindowVisible(client));
}

// A dialog from its template through the script: the texts are seen, a
// list box selection is made and a button pressed by its text.
TEST_F(ControlsTest, TemplateDialogThroughTheScript) {
    static const DialogItemTemplate items[] = {
        {CLASS_STATIC, 18, "Please choose the directories.", 5, 75, 174, 9, WIN_VISIBLE},
        {CLASS_LIST_BOX, 19, "", 5, 25, 174, 45, WIN_VISIBLE | WIN_TAB_STOP | LIST_MULTIPLE},
        {CLASS_BUTTON, 1, "~OK", 62, 5, 60, 14, WIN_VISIBLE | WIN_TAB_STOP | BUTTON_DEFAULT},
    };
    static const DialogTemplate dialog{
        "Select Directories", 0, 0, 184, 90, FRAME_TITLE_BAR | FRAME_DIALOG_BORDER, 0, items, 3};
    std::string script = ::testing::TempDir() + "/dialog" + std::to_string(getpid()) + ".script";
    // The temporary stream closes at the end of the statement, so Start finds a complete file. The
    // steps run in order: both texts must be found before the selection is made and OK is pressed.
    std::ofstream(script) << "wait \"Select Directories\"\n"
                             "expect #221 \"Please choose the directories.\"\n"
                             "expect #221 19 \"D:\\TOOLS\"\n"
                             "select #221 19 1\n"
                             "press #221 \"OK\"\n";
    Start(640, 480, script);
    AddDialogResource(OWN_MODULE, 221, &dialog);
    // Static so that the lambda can reach it without a capture. The value -2 is neither list
    // index, so it fails the check below if the command never comes.
    static int32_t firstSelected = -2;
    auto proc = [](WindowHandle d, MessageId msg, MParam mp1, MParam mp2) -> MResult {
        if (msg == QM_INIT_DIALOG) {
            ListInsert(DialogItem(d, 19), LIST_END, "C:\\QRX");
            ListInsert(DialogItem(d, 19), LIST_END, "D:\\TOOLS");
            // The first entry is selected beforehand. The script then selects index 1, counted
            // from 0, and the expected answer of 1 shows that the script's choice replaced this
            // one.
            ListSelect(DialogItem(d, 19), 0, true);
        }
        // Read before the default processing gets the command, since that is what dismisses the
        // dialog.
        if (msg == QM_COMMAND && LowWord(mp1) == 1)
            firstSelected = ListNextSelected(DialogItem(d, 19), LIST_FIRST);
        return DefaultDialogProc(d, msg, mp1, mp2);
    };
    EXPECT_EQ(DialogBox(DESKTOP_WINDOW, NO_WINDOW, proc, OWN_MODULE, 221, nullptr), 1u);
    EXPECT_EQ(firstSelected, 1);
    EXPECT_TRUE(PumpUntilScriptEnds());
    std::remove(script.c_str());
}

// The script's `auto`: every dialog's default button is pressed once shown.
TEST_F(ControlsTest, AutoPressesDefaultButtons) {
    // The default button is the second one, so the answer 9 shows that the default style decides
    // and not the order of the items.
    static const DialogItemTemplate items[] = {
        {CLASS_BUTTON, 2, "Cancel", 5, 5, 50, 14, WIN_VISIBLE | WIN_TAB_STOP},
        {CLASS_BUTTON, 9, "~Retry", 60, 5, 50, 14, WIN_VISIBLE | WIN_TAB_STOP | BUTTON_DEFAULT},
    };
    static const DialogTemplate dialog{
        "Error", 0, 0, 120, 30, FRAME_TITLE_BAR | FRAME_DIALOG_BORDER, 0, items, 2};
    std::string script = ::testing::TempDir() + "/auto" + std::to_string(getpid()) + ".script";
    std::ofstream(script) << "auto\n";
    Start(640, 480, script);
    AddDialogResource(OWN_MODULE, 218, &dialog);
    EXPECT_EQ(DialogBox(DESKTOP_WINDOW, NO_WINDOW, nullptr, OWN_MODULE, 218, nullptr), 9u);
    // The same script is still in force for a second dialog, and a message box is handled in the
    // same way as a template dialog.
    EXPECT_EQ(MessageBox(DESKTOP_WINDOW, NO_WINDOW, "Done.", "Caption", 302, MESSAGE_OK_CANCEL),
              MESSAGE_RESULT_OK);
    std::remove(script.c_str());
}

TEST_F(FrameTest, TheSystemMenuKeys) {
    struct Case {
        const char* key;
        bool minimized, maximized;
    };
    // The order matters, because the frame's state carries over: Alt+F5 is tested once from
    // maximized and once from minimized, and has to clear both flags.
    const Case cases[] = {
        {"Alt+F10", false, true},
        {"Alt+F5", false, false},
        {"Alt+F9", true, false},
        {"Alt+F5", false, false},
    };
    for (const Case& c : cases) {
        // Done for each key because minimizing hides the client, so the focus set for the case
        // before cannot be relied on.
        SetActiveWindow(frame);
        SetFocus(client);
        Key(c.key);
        Drain();
        EXPECT_EQ(IsFrameMinimized(frame), c.minimized) << c.key;
        EXPECT_EQ(IsFrameMaximized(frame), c.maximized) << c.key;
    }
}
