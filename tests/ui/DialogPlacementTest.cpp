// Where the dialogs appear: centred over the screen while the main window
// is hidden, over their owner once it is shown, at an offset from the
// owner's top-left corner, and always whole on the screen.

#include "tests/ui/DialogFixture.h"

#include "platform/shell/Dialog.h"
#include "platform/shell/Frame.h"
#include "platform/shell/Menu.h"
#include "ui/DialogFrame.h"
#include "ui/DialogPlacement.h"

using namespace qrx;

namespace {

// The smallest useful dialog: one default button, and a title bar from the template below for the
// system menu test.
const DialogItemTemplate ITEMS[] = {
    {CLASS_BUTTON, 1, "~OK", 10, 10, 40, 13, WIN_VISIBLE | WIN_TAB_STOP | BUTTON_DEFAULT},
};
const DialogTemplate PLAIN{"Plain", 0,     0, 100, 60, FRAME_TITLE_BAR | FRAME_DIALOG_BORDER,
                           0,       ITEMS, 1};

// Leaves everything to the default procedure, so any placing or showing seen in these tests comes
// from the function under test.
MResult Plain(WindowHandle dialog, MessageId msg, MParam mp1, MParam mp2) {
    return DefaultDialogProc(dialog, msg, mp1, mp2);
}

} // namespace

TEST_F(DialogTest, DialogsArePlacedWholeOnTheScreen) {
    Begin();
    RegisterClass(anchor, "PlacementClient", DefaultWindowProc, 0, 0);
    WindowHandle frame = CreateStandardFrame(DESKTOP_WINDOW, 0, FRAME_TITLE_BAR | FRAME_SIZE_BORDER,
                                             "PlacementClient", "Main", 0, OWN_MODULE, 1, nullptr);
    ASSERT_NE(frame, NO_WINDOW);
    // The same frame is the main window and the owner of the dialogs, so one SetWindowPos per row
    // sets up both.
    serviceState.frameWindow = frame;
    // A throwaway dialog that is created just to be measured. The expected positions are worked
    // out from its real size, because the template's 100 x 60 need not be the size of the window.
    WindowHandle probe =
        CreateDialogFromTemplate(DESKTOP_WINDOW, frame, Plain, &PLAIN, 900, nullptr);
    WindowPos size{};
    QueryWindowPos(probe, &size);
    DestroyWindow(probe);
    const int32_t cx = size.cx, cy = size.cy;

    struct Case {
        const char* name;
        bool frameShown;
        WindowPos framePos;
        bool atOwner; // PlaceDialogAtOwner, else CenterDialog
        int32_t dx, dy;
        int32_t x, y;
    };
    // Coordinates start at the bottom left of the 640 x 480 screen and y grows upwards. The owner
    // at (100, 50), 300 x 200, has its top at 250, so a dialog at its top-left corner gets y = 250
    // - cy. The offset 12, -20 moves that to x = 112 and a top of 230. With -200, 400 the sum
    // would be x = -100 and a top of 650, which are held at 0 and 480.
    const Case cases[] = {
        {"a hidden main window: the screen's centre",
         false,
         {100, 50, 300, 200},
         false,
         0,
         0,
         320 - cx / 2,
         240 - cy / 2},
        {"over the shown owner",
         true,
         {100, 50, 300, 200},
         false,
         0,
         0,
         150 - cx / 2 + 100,
         100 - cy / 2 + 50},
        {"an owner at the right edge: kept on the screen",
         true,
         {500, 50, 300, 200},
         false,
         0,
         0,
         640 - cx,
         100 - cy / 2 + 50},
        {"an owner below the screen: kept on the screen",
         true,
         {100, -150, 300, 200},
         false,
         0,
         0,
         150 - cx / 2 + 100,
         0},
        {"at the owner's top-left corner", true, {100, 50, 300, 200}, true, 0, 0, 100, 250 - cy},
        {"offset from it", true, {100, 50, 300, 200}, true, 12, -20, 112, 230 - cy},
        {"offset off the screen", true, {100, 50, 300, 200}, true, -200, 400, 0, 480 - cy},
    };
    for (const Case& c : cases) {
        // The frame is moved and shown or hidden before the dialog exists, since the placing reads
        // the owner's state at the time of the call.
        SetWindowPos(frame, PLACE_TOP, c.framePos.x, c.framePos.y, c.framePos.cx, c.framePos.cy,
                     POS_MOVE | POS_SIZE | (c.frameShown ? POS_SHOW : POS_HIDE));
        WindowHandle d =
            CreateDialogFromTemplate(DESKTOP_WINDOW, frame, Plain, &PLAIN, 900, nullptr);
        ASSERT_NE(d, NO_WINDOW) << c.name;
        if (c.atOwner)
            PlaceDialogAtOwner(d, c.dx, c.dy);
        else
            CenterDialog(d);
        WindowPos pos{};
        QueryWindowPos(d, &pos);
        EXPECT_EQ(pos.x, c.x) << c.name;
        EXPECT_EQ(pos.y, c.y) << c.name;
        // Placing may move a dialog but must not resize it, even where the screen edge holds it
        // back.
        EXPECT_EQ(pos.cx, cx) << c.name;
        EXPECT_EQ(pos.cy, cy) << c.name;
        // Also holds for the row with the hidden frame: the dialog is shown and made active
        // although its owner is not visible.
        EXPECT_TRUE(IsWindowVisible(d)) << c.name;
        EXPECT_EQ(QueryActiveWindow(), d) << c.name;
        DestroyWindow(d);
    }
    DestroyWindow(frame);
}

// Numbers 190 and 192 give a system menu with Close, 191 and 193 one without it, and 194 none at
// all. Each row uses a fresh dialog, so no menu is left over from the row before.
TEST_F(DialogTest, SystemMenuNumbersStandForTheirMenus) {
    Begin();
    struct Case {
        uint16_t number;
        bool menu;
        bool close;
    };
    const Case cases[] = {{190, true, true},
                          {192, true, true},
                          {191, true, false},
                          {193, true, false},
                          {194, false, false}};
    for (const Case& c : cases) {
        WindowHandle d =
            CreateDialogFromTemplate(DESKTOP_WINDOW, NO_WINDOW, Plain, &PLAIN, 900, nullptr);
        SetUpDialogFrame(d, c.number);
        WindowHandle menu = WindowFromId(d, FRAME_ID_SYSTEM_MENU);
        EXPECT_EQ(menu != NO_WINDOW, c.menu) << c.number;
        if (menu != NO_WINDOW) {
            EXPECT_EQ(SendMessage(menu, QM_MENU_ITEM_EXISTS, MakeParam(SYSTEM_COMMAND_CLOSE, 1), 0),
                      c.close ? 1u : 0u)
                << c.number;
            // It sits in the title bar, left of the title.
            WindowPos m{}, title{};
            // Both positions are relative to the dialog, so they compare directly. Equal y puts
            // the two on one line, and the menu's right edge, x + cx, must meet the title's left
            // edge without a gap or overlap.
            QueryWindowPos(menu, &m);
            QueryWindowPos(WindowFromId(d, FRAME_ID_TITLE_BAR), &title);
            EXPECT_EQ(m.y, title.y) << c.number;
            EXPECT_EQ(m.x + m.cx, title.x) << c.number;
        }
        DestroyWindow(d);
    }
}
