// A system-menu resource loaded into a dialog frame, moving frames by their
// title bar and sizing them by their border, and mnemonics.

#include "ControlsFixture.h"

#include "platform/shell/Dialog.h"
#include "platform/shell/Frame.h"
#include "platform/shell/Menu.h"

#include <atomic>

using namespace qrx;

namespace {

// The tilde marks the mnemonic, so a bare "c" picks Close once the menu is open. The ids are the
// system commands themselves, which lets a test send SYSTEM_COMMAND_CLOSE straight to the dialog
// as a menu choice.
const MenuItemTemplate SYSTEM_ITEMS[] = {
    {SYSTEM_COMMAND_MOVE, MENU_STYLE_TEXT, 0, "~Move\tAlt+F7", nullptr},
    {SYSTEM_COMMAND_CLOSE, MENU_STYLE_TEXT, 0, "~Close\tAlt+F4", nullptr},
    {SYSTEM_COMMAND_TASK_LIST, MENU_STYLE_TEXT, 0, "Switch ~to...\tCtrl+Esc", nullptr},
};
const MenuTemplate SYSTEM_SUBMENU{SYSTEM_ITEMS, 3};
// The one bar item shows a bitmap instead of text. Its id 0x8007 has to match the id
// WithSystemMenu passes with QM_MENU_SET_BITMAP.
const MenuItemTemplate SYSTEM_BUTTON[] = {
    {0x8007, MENU_STYLE_BITMAP | MENU_STYLE_SUBMENU, 0, "", &SYSTEM_SUBMENU}};
const MenuTemplate SYSTEM_MENU{SYSTEM_BUTTON, 1};

const DialogItemTemplate ITEMS[] = {
    {CLASS_BUTTON, 1, "~Continue", 10, 10, 60, 13, WIN_VISIBLE | WIN_TAB_STOP | BUTTON_DEFAULT},
    {CLASS_BUTTON, 2, "Cancel", 80, 10, 60, 13, WIN_VISIBLE | WIN_TAB_STOP},
};
// The trailing 2 is the length of ITEMS and must follow any change to that array.
const DialogTemplate CONFIRM{
    "Initiating Service", 0, 0, 150, 40, FRAME_TITLE_BAR | FRAME_DIALOG_BORDER, 0, ITEMS, 2};

// Counts QM_CLOSE messages. It is set back to 0 before each case, so a value of 1 shows that the
// close arrived once and was not repeated.
std::atomic<int> g_closes{0};

// Installs the system menu the way the tool's dialogs do at initialization;
// a close is counted and answered with 0 like a Cancel.
MResult WithSystemMenu(WindowHandle dialog, MessageId msg, MParam mp1, MParam mp2) {
    // The steps build on each other: the menu is loaded with the dialog as its parent, takes the
    // id under which the frame looks up its system menu, gets its bitmap, and then QM_UPDATE_FRAME
    // makes the frame take it in. Before the id is set, WindowFromId with FRAME_ID_SYSTEM_MENU
    // could not find this menu.
    if (msg == QM_INIT_DIALOG) {
        WindowHandle menu = LoadMenu(dialog, OWN_MODULE, 192);
        SetWindowStyle(menu, MENU_TITLE_BUTTON, MENU_TITLE_BUTTON);
        SetWindowId(menu, FRAME_ID_SYSTEM_MENU);
        SendMessage(menu, QM_MENU_SET_BITMAP, 0x8007, SYSTEM_BITMAP_SYSTEM_MENU);
        SendMessage(dialog, QM_UPDATE_FRAME, FRAME_UPDATE_SYSTEM_MENU, 0);
        return 0;
    }
    // Dismissing with 0 gives DialogBox a result that differs from both button ids, 1 and 2, so
    // the test can tell a close from a pressed button.
    if (msg == QM_CLOSE) {
        ++g_closes;
        DismissDialog(dialog, 0);
        return 0;
    }
    return DefaultDialogProc(dialog, msg, mp1, mp2);
}

} // namespace

TEST_F(ControlsTest, SystemMenuResourceInADialogFrame) {
    // Menu 192 has to be registered before any dialog is loaded, because WithSystemMenu loads it
    // while the dialog initializes.
    AddMenuResource(OWN_MODULE, 192, &SYSTEM_MENU);
    AddDialogResource(OWN_MODULE, 207, &CONFIRM);
    struct Case {
        const char* name;
        std::function<void(WindowHandle)> act;
    };
    const Case cases[] = {
        {"Close chosen from the system menu",
         [](WindowHandle d) { SendMessage(d, QM_SCRIPT_MENU, SYSTEM_COMMAND_CLOSE, 0); }},
        {"Alt+F4", [](WindowHandle) { Key("Alt+F4"); }},
        {"the system menu opened by a click, then Close by its mnemonic",
         [](WindowHandle d) {
             // The click only opens the menu; the "c" that follows is read as the mnemonic of
             // "~Close".
             WindowHandle menu = WindowFromId(d, FRAME_ID_SYSTEM_MENU);
             InjectClickOn(menu);
             Key("c");
         }},
    };
    for (const Case& c : cases) {
        g_closes = 0;
        // The actions are handed over before DialogBox is called, since that call does not return
        // until the dialog is dismissed. The lambda refers to the loop variable, so TearDownPerson
        // comes before the next case begins.
        Person([&] {
            WindowHandle d = WaitShown(207);
            c.act(d);
        });
        EXPECT_EQ(DialogBox(DESKTOP_WINDOW, NO_WINDOW, WithSystemMenu, OWN_MODULE, 207, nullptr),
                  0u)
            << c.name;
        EXPECT_EQ(g_closes.load(), 1) << c.name;
        TearDownPerson();
    }
    // The menu sits in the title bar at the left, the title beside it.
    WindowHandle d =
        LoadDialog(DESKTOP_WINDOW, NO_WINDOW, WithSystemMenu, OWN_MODULE, 207, nullptr);
    WindowPos menu, title, frame;
    QueryWindowPos(WindowFromId(d, FRAME_ID_SYSTEM_MENU), &menu);
    QueryWindowPos(WindowFromId(d, FRAME_ID_TITLE_BAR), &title);
    QueryWindowPos(d, &frame);
    EXPECT_EQ(menu.y, title.y);
    EXPECT_EQ(menu.x + menu.cx, title.x);
    // Positions count upward from the bottom edge, so y + cy is the upper edge of the title bar.
    // It lies 3 pels below the top of the frame, the room taken by the border.
    EXPECT_EQ(title.y + title.cy, frame.cy - 3);
    DestroyWindow(d);
}

TEST_F(ControlsTest, TitleBarMovesAndBorderSizesAFrame) {
    RegisterClass(anchor, "DragClient", DefaultWindowProc, 0, 0);
    struct Case {
        const char* name;
        uint32_t flags;
        bool onTitle; // else on the right border
        int32_t dx, dy;
        int32_t moved, grown; // expected change of x and of cx
    };
    const Case cases[] = {
        {"a title bar drag moves", FRAME_TITLE_BAR | FRAME_SIZE_BORDER, true, 30, -20, 30, 0},
        {"a fixed frame stays", FRAME_TITLE_BAR | FRAME_SIZE_BORDER | FRAME_NO_MOVE, true, 30, 0, 0,
         0},
        {"the right border sizes", FRAME_TITLE_BAR | FRAME_SIZE_BORDER, false, 25, 0, 0, 25},
        {"a dialog border does not size", FRAME_TITLE_BAR | FRAME_DIALOG_BORDER, false, 25, 0, 0,
         0},
    };
    for (const Case& c : cases) {
        WindowHandle frame = CreateStandardFrame(DESKTOP_WINDOW, WIN_VISIBLE, c.flags, "DragClient",
                                                 "Drag", 0, OWN_MODULE, 1, nullptr);
        SetWindowPos(frame, PLACE_TOP, 100, 100, 200, 150, POS_MOVE | POS_SIZE);
        Drain();
        WindowPos before;
        QueryWindowPos(frame, &before);
        // The frame's y is its bottom edge. For a frame at 100,100 sized 200 by 150, the title
        // point is 160,240, ten pels below the top, and the border point is 298,160, two pels
        // inside the right edge.
        Point from = c.onTitle ? Point{before.x + 60, before.y + before.cy - 10}
                               : Point{before.x + before.cx - 2, before.y + 60};
        Point to{from.x + c.dx, from.y + c.dy};
        // The pointer is first brought to the start without a button. Draining after the press
        // lets the frame begin its drag before the pointer moves on, and the release comes at the
        // target so that the whole distance counts.
        InjectMouse(from, 0, false, 0);
        InjectMouse(from, MOUSE_BUTTON_1, true, 0);
        Drain();
        InjectMouse(to, 0, false, 0);
        Drain();
        InjectMouse(to, MOUSE_BUTTON_1, false, 0);
        Drain();
        WindowPos after;
        QueryWindowPos(frame, &after);
        EXPECT_EQ(after.x - before.x, c.moved) << c.name;
        EXPECT_EQ(after.cx - before.cx, c.grown) << c.name;
        DestroyWindow(frame);
    }
}

TEST(Mnemonics, MarkedByATilde) {
    struct Case {
        const char* text;
        char mnemonic;
    };
    // A letter is answered in upper case whatever its case in the text. A doubled tilde marks
    // nothing, so "a~~b ~c" gives C; a tilde with nothing after it, a text without one and a null
    // text give 0.
    const Case cases[] = {
        {"~Service", 'S'},  {"Select ~directories", 'D'},
        {"E~xit\tF3", 'X'}, {"Help", 0},
        {"a~~b ~c", 'C'},   {"end~", 0},
        {nullptr, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MnemonicOf(c.text), c.mnemonic) << (c.text ? c.text : "(null)");
}

// Alt+F7 starts a keyboard move in which each arrow key shifts the frame by 8 pels: two Rights
// make 16 in x, and one Up adds 8 to y because y grows upward.
TEST_F(ControlsTest, MoveFromTheSystemMenuUsesTheArrows) {
    AddMenuResource(OWN_MODULE, 192, &SYSTEM_MENU);
    AddDialogResource(OWN_MODULE, 207, &CONFIRM);
    WindowPos before{}, after{};
    Person([&] {
        WindowHandle d = WaitShown(207);
        QueryWindowPos(d, &before);
        Key("Alt+F7");
        Key("Right");
        Key("Right");
        Key("Up");
        Key("Enter"); // ends the move; the next Enter presses the default button
        Key("Enter");
    });
    // Loading and processing are separate calls here because the window must outlive the
    // dismissal: its final position is read before DestroyWindow.
    WindowHandle d =
        LoadDialog(DESKTOP_WINDOW, NO_WINDOW, WithSystemMenu, OWN_MODULE, 207, nullptr);
    // The result 1 is the id of the default button "~Continue", pressed by the second Enter.
    EXPECT_EQ(ProcessDialog(d), 1u);
    QueryWindowPos(d, &after);
    TearDownPerson();
    EXPECT_EQ(after.x - before.x, 16);
    EXPECT_EQ(after.y - before.y, 8);
    DestroyWindow(d);
}

// Button 1 is visible in the template and button 15 is not. Minimizing hides both, and a restore
// that simply showed every child would wrongly reveal button 15.
TEST_F(ControlsTest, RestoreShowsOnlyWhatWasShownBeforeMinimizing) {
    static const DialogItemTemplate items[] = {
        {CLASS_BUTTON, 1, "~OK", 5, 5, 40, 13, WIN_VISIBLE | BUTTON_DEFAULT},
        {CLASS_BUTTON, 15, "E~xit", 50, 5, 40, 13, 0}, // not visible until shown
    };
    static const DialogTemplate t{
        "Min", 0, 0, 100, 30, FRAME_TITLE_BAR | FRAME_DIALOG_BORDER | FRAME_MINIMIZE, 0, items, 2};
    WindowHandle d = CreateDialogFromTemplate(DESKTOP_WINDOW, NO_WINDOW, nullptr, &t, 5, nullptr);
    ShowWindow(d, true);
    SendMessage(d, QM_SYSTEM_COMMAND, SYSTEM_COMMAND_MINIMIZE, 0);
    EXPECT_TRUE(IsFrameMinimized(d));
    EXPECT_FALSE(IsWindowVisible(DialogItem(d, 1)));
    SendMessage(d, QM_SYSTEM_COMMAND, SYSTEM_COMMAND_RESTORE, 0);
    EXPECT_TRUE(IsWindowVisible(DialogItem(d, 1)));
    EXPECT_FALSE(IsWindowVisible(DialogItem(d, 15)));
    DestroyWindow(d);
}
