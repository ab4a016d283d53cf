/*
 * Sends injected mouse, wheel and key input through the shell and checks which windows receive it
 * and how focus, capture and activation change. Two top-level frames, each with one child, share a
 * procedure that appends a line to a common log and then hands most messages on, so the order of
 * the lines is the order of delivery. A test injects input, calls Drain, and compares the log and
 * the focus and activation queries. The last tests cover key names, clipboard text and the loss of
 * the focus window.
 */
#include "tests/support/ShellFixture.h"

#include "platform/shell/Input.h"

#include <string>
#include <vector>

using namespace qrx;

namespace {

// Shared by the windows of the fixture, each line starting with the window's id. It is global
// because a plain window procedure cannot reach the fixture, so it outlives a test and must be
// cleared before each stretch that is compared.
std::vector<std::string> g_seen;

// Records input, focus and activation; passes the rest on.
MResult Recorder(WindowHandle w, MessageId msg, MParam mp1, MParam mp2) {
    std::string id = std::to_string(WindowId(w));
    switch (msg) {
    case QM_BUTTON1_DOWN:
        // The position is relative to the receiving window: screen point (15, 12) on child 10,
        // whose corner is at (10, 10), is logged as 5,2.
        g_seen.push_back(id + " down " + std::to_string(LowShort(mp1)) + "," +
                         std::to_string(HighShort(mp1)));
        break;
    case QM_MOUSE_WHEEL:
        // The cast brings the sign back: -2 travels in the low word as 65534.
        g_seen.push_back(id + " wheel " + std::to_string(int16_t(LowWord(mp2))));
        break;
    case QM_BUTTON1_DOUBLE:
        g_seen.push_back(id + " double");
        break;
    case QM_CHAR:
        // Only the press is logged, so one key stroke leaves one line in each window it reaches,
        // as character/virtual key.
        if (!(LowWord(mp1) & KEY_UP))
            g_seen.push_back(id + " char " + std::to_string(LowWord(mp2)) + "/" +
                             std::to_string(HighWord(mp2)));
        if (WindowId(w) >= 10)
            break; // the children let keys go up to their owner
        // The frames end the key here, so its trail is the child and then its frame.
        return 0;
    case QM_ACTIVATE:
        g_seen.push_back(id + (mp1 ? " active" : " inactive"));
        break;
    case QM_FOCUS_CHANGE:
        // Only gaining the focus is logged; losing it (mp2 zero) leaves no line.
        if (mp2)
            g_seen.push_back(id + " focus");
        break;
    }
    // Unhandled keys and wheel turns climb from child to frame through this call, so returning
    // early for them would cut the trail short.
    return DefaultWindowProc(w, msg, mp1, mp2);
}

// The frames do not overlap: frame 1 covers x 0 to 69 and y 0 to 49, frame 2 x 80 to 149 and y 60
// to 109. Each test point therefore hits one known window.
class InputTest : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        RegisterClass(anchor, "Recorder", Recorder, 0, 0);
        // Frame 1 at (0, 0) with a child 10; frame 2 at (80, 60) with child 20.
        one = CreateWindow(DESKTOP_WINDOW, "Recorder", "One", WIN_VISIBLE, 0, 0, 70, 50, NO_WINDOW,
                           PLACE_TOP, 1, nullptr);
        oneChild = CreateWindow(one, "Recorder", "", WIN_VISIBLE, 10, 10, 20, 20, one, PLACE_TOP,
                                10, nullptr);
        two = CreateWindow(DESKTOP_WINDOW, "Recorder", "Two", WIN_VISIBLE, 80, 60, 70, 50,
                           NO_WINDOW, PLACE_TOP, 2, nullptr);
        twoChild = CreateWindow(two, "Recorder", "", WIN_VISIBLE, 5, 5, 20, 20, two, PLACE_TOP, 20,
                                nullptr);
        // Creating and showing the windows leaves its own messages; they are taken and forgotten
        // here so that a test starts with an empty log.
        Drain();
        g_seen.clear();
    }
    WindowHandle one, oneChild, two, twoChild;
};

} // namespace

TEST_F(InputTest, ClickFocusesAndActivatesTheWindowUnderThePointer) {
    InjectMouse(Point{15, 12}, MOUSE_BUTTON_1, true, 0);
    InjectMouse(Point{15, 12}, MOUSE_BUTTON_1, false, 0);
    Drain();
    // The press arrives before the frame becomes active and the child gets the focus. The release
    // leaves no line because Recorder does not log it.
    EXPECT_EQ(g_seen, (std::vector<std::string>{"10 down 5,2", "1 active", "10 focus"}));
    EXPECT_EQ(QueryFocus(), oneChild);
    EXPECT_EQ(QueryActiveWindow(), one);
    EXPECT_EQ(FirstChild(DESKTOP_WINDOW), one) << "activation brings it to the top";

    g_seen.clear();
    // Less the frame's corner (80, 60) this is 20,40. Child 20 reaches only from (85, 65) to (104,
    // 84), so the frame itself is hit.
    InjectMouse(Point{100, 100}, MOUSE_BUTTON_1, true, 0); // frame two itself
    Drain();
    EXPECT_EQ(g_seen,
              (std::vector<std::string>{"2 down 20,40", "1 inactive", "2 active", "2 focus"}));
}

TEST_F(InputTest, PressesOnADisabledWindowAreDropped) {
    EnableWindow(two, false);
    InjectMouse(Point{90, 70}, MOUSE_BUTTON_1, true, 0); // on twoChild, inside disabled two
    InjectClickOn(twoChild);                             // aimed at it: dropped as well
    // This press on the enabled frame, outside its child, shows that input still flows after the
    // two dropped ones.
    InjectMouse(Point{5, 5}, MOUSE_BUTTON_1, true, 0);
    Drain();
    EXPECT_EQ(g_seen, (std::vector<std::string>{"1 down 5,5", "1 active", "1 focus"}));
}

// A wheel goes to the window under the pointer and, unhandled, up to its
// parent; over a disabled window it goes nowhere.
TEST_F(InputTest, TheWheelGoesUnderThePointerAndUpToTheParent) {
    InjectWheel(Point{15, 12}, -2, 0);  // on oneChild
    InjectWheel(Point{100, 100}, 1, 0); // frame two itself
    Drain();
    // No activation or focus line appears: turning the wheel changes neither.
    EXPECT_EQ(g_seen, (std::vector<std::string>{"10 wheel -2", "1 wheel -2", "2 wheel 1"}));
    g_seen.clear();
    EnableWindow(two, false);
    InjectWheel(Point{90, 70}, 1, 0); // on twoChild, inside disabled two
    Drain();
    EXPECT_TRUE(g_seen.empty());
}

TEST_F(InputTest, KeysGoToTheFocusAndUpToTheOwner) {
    SetFocus(oneChild);
    // The messages of SetFocus are already delivered when it returns, so clearing without Drain is
    // enough.
    g_seen.clear();
    KeyStroke tab;
    ASSERT_TRUE(ParseKeyName("Tab", &tab));
    InjectKeyStroke(tab);
    Drain();
    std::string tabLine = " char 9/" + std::to_string(VKEY_TAB);
    EXPECT_EQ(g_seen, (std::vector<std::string>{"10" + tabLine, "1" + tabLine}));

    // A key never activates a window: frame two had the focus last, but
    // the key goes to the focus in frame one and leaves two inactive.
    SetFocus(twoChild);
    SetFocus(oneChild);
    g_seen.clear();
    KeyStroke a;
    ASSERT_TRUE(ParseKeyName("a", &a));
    InjectKeyStroke(a);
    Drain();
    // A plain letter has no virtual key, hence 97/0.
    EXPECT_EQ(g_seen, (std::vector<std::string>{"10 char 97/0", "1 char 97/0"}));
    EXPECT_EQ(QueryActiveWindow(), one);
}

TEST_F(InputTest, KeysTakenInOrderFollowTheFocusAtTheTimeTheyAreTaken) {
    // A key that moves the focus, then a second key: the second one must go
    // to the new focus even though both were injected at once.
    static WindowHandle target;
    // A lambda passed as a plain function pointer cannot capture, so the target has to be static,
    // and set before the window can take a key.
    target = twoChild;
    RegisterClass(
        anchor, "Mover",
        [](WindowHandle w, MessageId msg, MParam mp1, MParam mp2) -> MResult {
            if (msg == QM_CHAR && !(LowWord(mp1) & KEY_UP)) {
                SetFocus(target);
                // A nonzero answer marks the key as handled, so 'x' (120) does not climb to frame
                // 1 and is missing from the log.
                return 1;
            }
            return DefaultWindowProc(w, msg, mp1, mp2);
        },
        0, 0);
    WindowHandle mover =
        CreateWindow(one, "Mover", "", WIN_VISIBLE, 40, 10, 10, 10, one, PLACE_TOP, 30, nullptr);
    SetFocus(mover);
    g_seen.clear();
    InjectKey(KEY_CHAR, 'x', 0, 0);
    InjectKey(KEY_CHAR, 'y', 0, 0);
    Drain();
    EXPECT_EQ(g_seen, (std::vector<std::string>{"1 inactive", "2 active", "20 focus",
                                                "20 char 121/0", "2 char 121/0"}));
}

TEST_F(InputTest, DoubleClickAndCapture) {
    InjectMouse(Point{15, 12}, MOUSE_BUTTON_1, true, 0);
    InjectMouse(Point{15, 12}, MOUSE_BUTTON_1, false, 0);
    // One unit beside the first press still counts as a double click, and the ordinary press is
    // delivered ahead of it.
    InjectMouse(Point{16, 12}, MOUSE_BUTTON_1, true, 0);
    Drain();
    EXPECT_EQ(g_seen, (std::vector<std::string>{"10 down 5,2", "1 active", "10 focus",
                                                "10 down 6,2", "10 double"}));
    g_seen.clear();
    // With the capture set, (100, 100) goes to child 10 as 90,90 although it lies in frame 2, and
    // no window is activated.
    SetCapture(oneChild);
    InjectMouse(Point{100, 100}, MOUSE_BUTTON_1, true, 0);
    Drain();
    EXPECT_EQ(g_seen, (std::vector<std::string>{"10 down 90,90"})) << "relative, outside";
    SetCapture(NO_WINDOW);
}

TEST_F(InputTest, ScriptKeyNames) {
    struct Case {
        const char* name;
        uint16_t flags;
        uint16_t character;
        uint16_t virtualKey;
    };
    // Keys that have both a character and a virtual key set both flags. Alt+S yields a small 's',
    // while a capital X alone also carries KEY_SHIFT.
    const Case cases[] = {
        {"Enter", KEY_VIRTUAL | KEY_CHAR, '\r', VKEY_NEWLINE},
        {"Esc", KEY_VIRTUAL | KEY_CHAR, 0x1B, VKEY_ESC},
        {"Tab", KEY_VIRTUAL | KEY_CHAR, '\t', VKEY_TAB},
        {"BackTab", KEY_VIRTUAL | KEY_SHIFT, 0, VKEY_BACKTAB},
        {"Left", KEY_VIRTUAL, 0, VKEY_LEFT},
        {"Right", KEY_VIRTUAL, 0, VKEY_RIGHT},
        {"Up", KEY_VIRTUAL, 0, VKEY_UP},
        {"Down", KEY_VIRTUAL, 0, VKEY_DOWN},
        {"Space", KEY_VIRTUAL | KEY_CHAR, ' ', VKEY_SPACE},
        {"F1", KEY_VIRTUAL, 0, VKEY_F1},
        {"F3", KEY_VIRTUAL, 0, VKEY_F3},
        {"F12", KEY_VIRTUAL, 0, VKEY_F12},
        {"Alt+S", KEY_ALT | KEY_CHAR, 's', 0},
        {"Ctrl+C", KEY_CTRL | KEY_CHAR, 'c', 0},
        {"x", KEY_CHAR, 'x', 0},
        {"X", KEY_CHAR | KEY_SHIFT, 'X', 0},
        {"#", KEY_CHAR, '#', 0},
    };
    for (const Case& c : cases) {
        KeyStroke k;
        ASSERT_TRUE(ParseKeyName(c.name, &k)) << c.name;
        EXPECT_EQ(k.flags, c.flags) << c.name;
        EXPECT_EQ(k.character, c.character) << c.name;
        EXPECT_EQ(k.virtualKey, c.virtualKey) << c.name;
    }
    KeyStroke k;
    // F0 and F13 lie just outside the accepted function keys; the others have a letter too many or
    // a modifier with no key after it.
    for (const char* bad : {"", "F13", "F0", "Enterr", "ab", "Alt+"})
        EXPECT_FALSE(ParseKeyName(bad, &k)) << bad;
}

TEST_F(InputTest, HeadlessClipboardHoldsText) {
    std::string text;
    // With no text stored the query reports false instead of an empty string.
    EXPECT_FALSE(QueryClipboardText(&text));
    ASSERT_TRUE(SetClipboardText("Level\tFXL 1\n\x84"));
    ASSERT_TRUE(QueryClipboardText(&text));
    EXPECT_EQ(text, "Level\tFXL 1\n\x84") << "code page bytes survive the UTF-8 store";
    EmptyClipboard();
    EXPECT_FALSE(QueryClipboardText(&text));
}

TEST_F(InputTest, HidingOrDestroyingTheFocusMovesIt) {
    SetFocus(twoChild);
    // Hiding the child hands the focus to its frame, not to the other frame.
    ShowWindow(twoChild, false);
    EXPECT_EQ(QueryFocus(), two);
    SetFocus(oneChild);
    DestroyWindow(one);
    EXPECT_EQ(QueryActiveWindow(), two) << "the next shown top-level window";
    EXPECT_FALSE(IsWindow(oneChild));
}
