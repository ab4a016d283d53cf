// A snapshot of every control kind, a dialog, a frame with its menu and a
// message box, compared with reference PNGs (README.md).

#include "Snapshot.h"
#include "ControlsFixture.h"

#include "platform/shell/Dialog.h"
#include "platform/shell/Frame.h"
#include "platform/shell/MessageBox.h"

#include <atomic>

using namespace qrx;

namespace {

// A 16 x 16 diskette drawn in four colours: a pointer resource for icons.
std::vector<uint32_t> DisketteIcon() {
    // Each string must be 16 characters long, since the loop reads columns 0 to 15 without looking
    // for an end. Together they give the 256 pixels that the 16 x 16 resource in SetUp declares.
    const char* rows[16] = {
        "................", ".##############.", ".#BBBBBBBBBBBB##", ".#BBWWWWWWWWBB##",
        ".#BBWWWWWWWWBB##", ".#BBWWWWWWWWBB##", ".#BBBBBBBBBBBB##", ".#BBBBBBBBBBBB##",
        ".#BBBGGGGGGBBB##", ".#BBBGGKKGGBBB##", ".#BBBGGKKGGBBB##", ".#BBBGGGGGGBBB##",
        ".#BBBBBBBBBBBB##", ".##############.", "................", "................",
    };
    std::vector<uint32_t> pixels;
    for (const char* row : rows)
        for (int x = 0; x < 16; ++x) {
            switch (row[x]) {
            case '#':
                pixels.push_back(0x000000);
                break;
            case 'B':
                pixels.push_back(0x2040A0);
                break;
            case 'W':
                pixels.push_back(0xFFFFFF);
                break;
            case 'G':
                pixels.push_back(0xA0A0A0);
                break;
            case 'K':
                pixels.push_back(0x303030);
                break;
            // The dots land here and let the background show through.
            default:
                pixels.push_back(TRANSPARENT_PIXEL);
                break;
            }
        }
    return pixels;
}

// Only the size comes from the window's position record. The corner is the window's own (0, 0)
// mapped to the desktop, so the result is in screen coordinates whatever the parent is.
Rect ScreenRectOfWindow(WindowHandle w) {
    WindowPos pos;
    QueryWindowPos(w, &pos);
    Point corner{0, 0};
    MapWindowPoints(w, DESKTOP_WINDOW, &corner, 1);
    return {corner.x, corner.y, corner.x + pos.cx, corner.y + pos.cy};
}

// A client that paints itself in the window colour, as a program's would.
MResult PaintedClient(WindowHandle window, MessageId msg, MParam mp1, MParam mp2) {
    if (msg == QM_PAINT) {
        Rect update;
        PsHandle ps = BeginPaint(window, &update);
        // Fills just the part that BeginPaint reports as needing paint, not the whole window.
        FillRect(ps, &update, SYSTEM_COLOR_WINDOW);
        EndPaint(ps);
        return 0;
    }
    return DefaultWindowProc(window, msg, mp1, mp2);
}

// Adds no behaviour of its own, so the pictures show what the default dialog procedure and the
// controls do.
MResult Plain(WindowHandle window, MessageId msg, MParam mp1, MParam mp2) {
    return DefaultDialogProc(window, msg, mp1, mp2);
}

} // namespace

// Gives each test a fresh small screen and a pointer resource with id 10, then leaves it to show a
// window and compare it. Windows have to fit into 320 x 240, because ExpectSnapshot clips to the
// screen and would cut off the rest.
class Snapshots : public ControlsTest {
  protected:
    void SetUp() override {
        Start(320, 240);
        icon = DisketteIcon();
        // Holds a bare pointer into `icon`, so that vector must not be resized or replaced while
        // the resource is in use.
        iconResource = {16, 16, icon.data(), nullptr};
        AddPointerResource(OWN_MODULE, 10, &iconResource);
    }

    // A dialog of one template, shown, painted and ready for a snapshot.
    WindowHandle ShowDialog(const DialogTemplate* t) {
        WindowHandle d =
            CreateDialogFromTemplate(DESKTOP_WINDOW, NO_WINDOW, Plain, t, 200, nullptr);
        // EXPECT rather than ASSERT, which cannot be used in a function that returns a value.
        EXPECT_NE(d, NO_WINDOW);
        // Without POS_SIZE the two zeros are not taken as a size, and the dialog keeps the one its
        // template gave it.
        SetWindowPos(d, PLACE_TOP, 8, 8, 0, 0, POS_MOVE | POS_SHOW | POS_ACTIVATE | POS_ZORDER);
        // Handles the messages that showing the dialog left behind, so that the picture is not
        // taken half painted.
        Drain();
        return d;
    }

    std::vector<uint32_t> icon;
    BitmapResource iconResource;
};

TEST_F(Snapshots, StaticTexts) {
    static const DialogItemTemplate items[] = {
        {CLASS_STATIC, 1, "Left-aligned text", 4, 66, 140, 8, WIN_VISIBLE | STATIC_TEXT},
        {CLASS_STATIC, 2, "Centred", 4, 56, 140, 8, WIN_VISIBLE | STATIC_TEXT | STATIC_CENTER},
        {CLASS_STATIC, 3, "Word-wrapped text that runs on over several lines.\nAfter a line feed.",
         4, 4, 100, 48, WIN_VISIBLE | STATIC_TEXT | STATIC_WORD_WRAP},
    };
    // The closing 3 has to match the number of items above, as the template carries the array as a
    // bare pointer.
    static const DialogTemplate t{
        "Statics", 0, 0, 148, 76, FRAME_TITLE_BAR | FRAME_DIALOG_BORDER, 0, items, 3};
    WindowHandle d = ShowDialog(&t);
    ExpectSnapshot(ScreenRectOfWindow(d), SnapshotMatch::Text);
}

TEST_F(Snapshots, IconAndFrames) {
    // The text "#10" names the pointer resource that SetUp registered under that id.
    static const DialogItemTemplate items[] = {
        {CLASS_STATIC, 1, "#10", 4, 4, 22, 16, WIN_VISIBLE | STATIC_ICON},
        {CLASS_STATIC, 2, "", 32, 4, 40, 24, WIN_VISIBLE | STATIC_HALFTONE_FRAME},
        {CLASS_STATIC, 3, "", 78, 4, 40, 24, WIN_VISIBLE | STATIC_FRAME},
    };
    // No title bar and no captions: without anti-aliased text in the picture, the Exact match can
    // hold.
    static const DialogTemplate t{"", 0, 0, 122, 32, FRAME_DIALOG_BORDER, 0, items, 3};
    WindowHandle d = ShowDialog(&t);
    ExpectSnapshot(ScreenRectOfWindow(d), SnapshotMatch::Exact);
}

TEST_F(Snapshots, PushButtons) {
    // One button for each look: default, plain, disabled and help.
    static const DialogItemTemplate items[] = {
        {CLASS_BUTTON, 1, "~OK", 4, 20, 50, 14, WIN_VISIBLE | WIN_TAB_STOP | BUTTON_DEFAULT},
        {CLASS_BUTTON, 2, "Cancel", 60, 20, 50, 14, WIN_VISIBLE | WIN_TAB_STOP},
        {CLASS_BUTTON, 8, "Re~boot", 4, 4, 50, 14, WIN_VISIBLE | WIN_DISABLED},
        {CLASS_BUTTON, 3, "Help", 60, 4, 50, 14, WIN_VISIBLE | WIN_TAB_STOP | BUTTON_HELP},
    };
    static const DialogTemplate t{
        "Buttons", 0, 0, 114, 38, FRAME_TITLE_BAR | FRAME_DIALOG_BORDER, 0, items, 4};
    WindowHandle d = ShowDialog(&t); // the focus is on ~OK
    ExpectSnapshot(ScreenRectOfWindow(d), SnapshotMatch::Text);
}

TEST_F(Snapshots, ListBox) {
    static const DialogItemTemplate items[] = {
        {CLASS_LIST_BOX, 19, "", 2, 2, 150, 60,
         WIN_VISIBLE | WIN_TAB_STOP | LIST_MULTIPLE | LIST_HORIZONTAL_SCROLL},
    };
    static const DialogTemplate t{
        "Select Directories", 0, 0, 154, 64, FRAME_TITLE_BAR | FRAME_DIALOG_BORDER, 0, items, 1};
    WindowHandle d = ShowDialog(&t);
    WindowHandle list = DialogItem(d, 19);
    // The fifth line is far longer than the others, to go with the horizontal scrolling style.
    const char* lines[] = {"C:\\QRX",
                           "C:\\QRX\\DLL",
                           "C:\\QRX\\INSTALL",
                           "D:\\TOOLS\\BIN",
                           "E:\\A VERY LONG DIRECTORY NAME\\THAT GOES ON",
                           "F:\\LAST"};
    for (const char* line : lines)
        ListInsert(list, LIST_END, line);
    // Two lines selected at once need LIST_MULTIPLE; the line between them stays unselected, so
    // both looks are in the picture.
    ListSelect(list, 0, true);
    ListSelect(list, 2, true);
    // ShowDialog drained the queue before the lines were added, so these changes need a drain of
    // their own.
    Drain();
    ExpectSnapshot(ScreenRectOfWindow(d), SnapshotMatch::Text);
}

TEST_F(Snapshots, MultiLineEdit) {
    static const DialogItemTemplate items[] = {
        {CLASS_EDIT, 17, "", 2, 2, 170, 60,
         WIN_VISIBLE | WIN_TAB_STOP | EDIT_READ_ONLY | EDIT_VERTICAL_SCROLL |
             EDIT_HORIZONTAL_SCROLL},
    };
    static const DialogTemplate t{"Current Service Levels",
                                  0,
                                  0,
                                  174,
                                  64,
                                  FRAME_TITLE_BAR | FRAME_DIALOG_BORDER,
                                  0,
                                  items,
                                  1};
    WindowHandle d = ShowDialog(&t);
    WindowHandle edit = DialogItem(d, 17);
    std::string text =
        "Quarix Base\r\n\r\n\tC:\\QRX\\INSTALL\\SYSLEVEL.QRX\r\n\tVersion    4.00\r\n"
        "\tComponent ID    5648RSF00\r\n\tService level    XR04000";
    // The text is 116 characters, so it fits with its terminator. A text of 256 or more would be
    // cut here while EditImport is still told the full length.
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "%s", text.c_str());
    // The import below takes its text from this buffer, so it has to be set first and stay alive
    // until then.
    EditSetImportBuffer(edit, buffer, sizeof buffer);
    EditSetTabStop(edit, 40);
    int32_t offset = 0;
    EditImport(edit, &offset, int32_t(text.size()));
    EditSetSelection(edit, 13, 40);
    Drain();
    ExpectSnapshot(ScreenRectOfWindow(d), SnapshotMatch::Text);
}

TEST_F(Snapshots, FrameWithOpenMenu) {
    static const MenuItemTemplate options[] = {
        {101, MENU_STYLE_TEXT, 0, "~Service", nullptr},
        {0, MENU_STYLE_SEPARATOR, 0, "", nullptr},
        {102, MENU_STYLE_TEXT, MENU_ATTR_DISABLED, "Select ~directories", nullptr},
        {103, MENU_STYLE_TEXT, 0, "E~xit\tF3", nullptr},
    };
    static const MenuTemplate optionsMenu{options, 4};
    // Both entries share one submenu template; only the first is opened here.
    static const MenuItemTemplate bar[] = {
        {100, MENU_STYLE_TEXT | MENU_STYLE_SUBMENU, 0, "~Options", &optionsMenu},
        {110, MENU_STYLE_TEXT | MENU_STYLE_SUBMENU, 0, "~Levels", &optionsMenu},
    };
    static const MenuTemplate menu{bar, 2};
    // Registered before the frame is made, since FRAME_MENU and resource id 1 in the call below
    // refer to it.
    AddMenuResource(OWN_MODULE, 1, &menu);
    RegisterClass(anchor, "SnapClient", PaintedClient, CLASS_SIZE_REDRAW, 0);
    WindowHandle client = NO_WINDOW;
    // Created without WIN_VISIBLE, so the frame first appears at the fixed place and size given
    // next, on which the reference depends.
    WindowHandle frame =
        CreateStandardFrame(DESKTOP_WINDOW, 0,
                            FRAME_TITLE_BAR | FRAME_SYSTEM_MENU | FRAME_MENU | FRAME_SIZE_BORDER |
                                FRAME_MINIMIZE | FRAME_MAXIMIZE,
                            "SnapClient", "Restavo Service Facility", 0, OWN_MODULE, 1, &client);
    ASSERT_NE(frame, NO_WINDOW);
    SetWindowPos(frame, PLACE_TOP, 10, 40, 260, 160, POS_MOVE | POS_SIZE | POS_SHOW | POS_ACTIVATE);
    // The keys go to the window with the focus, so it has to be inside this frame before F10
    // reaches for the menu bar and Down opens the first submenu.
    SetFocus(client);
    Key("F10");
    Key("Down");
    Drain();
    // The menu is still open at this point. The picture covers the frame's rectangle only, so the
    // submenu is compared as far as it lies within it.
    ExpectSnapshot(ScreenRectOfWindow(frame), SnapshotMatch::Text);
}

TEST_F(Snapshots, MessageBox) {
    std::vector<uint32_t> shot;
    // Starts empty, which ExpectSnapshot refuses, so the test cannot pass if the person never got
    // as far as measuring the box.
    Rect area{};
    // MessageBox does not return until the box is answered, so the person has to measure it and
    // take the screen meanwhile. Both must happen before Esc, which closes the box.
    Person([&] {
        WindowHandle box = WaitShown(306);
        // Painting is done once the box's thread answers between messages.
        SendMessage(box, QM_NULL, 0, 0);
        // The pause leaves time for painting that starts after the first answer; the second
        // message then waits for the thread once more.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        SendMessage(box, QM_NULL, 0, 0);
        area = ScreenRectOfWindow(box);
        shot = ScreenPixels();
        Key("Esc");
    });
    MessageBox(DESKTOP_WINDOW, NO_WINDOW,
               "All of the selected products to update are already at the new levels. \n  \n"
               "Select 'OK' to re-apply service.",
               "Restavo Service Facility", 306,
               MESSAGE_OK_CANCEL | MESSAGE_ICON_WARNING | MESSAGE_HELP | MESSAGE_MOVABLE);
    // The person writes `area` and `shot`, so that work must be over before they are read.
    TearDownPerson();
    // The box is gone from the screen by now, so the pels saved earlier are passed in place of a
    // fresh look.
    ExpectSnapshot(area, SnapshotMatch::Text, shot);
}
