/*
 * Builds dialogs from templates in a headless shell and checks their layout, failure codes,
 * keyboard handling and initialization. Where keys are typed directly, they go in before
 * ProcessDialog is called: its modal loop runs on the test's own thread, finds them waiting and
 * ends when a command dismisses the dialog. KeysProc leaves the focused item's id in
 * g_focusAtCommand, which a test clears before the loop and reads after it. The script tests write
 * their steps to a file before the shell starts, and the steps then act while DialogBox blocks.
 */
#include "ControlsFixture.h"

#include "platform/shell/Dialog.h"
#include "platform/shell/Frame.h"
#include "platform/shell/Paint.h"
#include "platform/shell/ShellError.h"

#include <atomic>
#include <cstdio>
#include <fstream>
#include <unistd.h>
#include <vector>

using namespace qrx;

namespace {

// The numbers are x, y, width and height in dialog units, with y counted upward from the bottom:
// OK at y 8 sits near the lower edge and the text at y 75 above it.
const DialogItemTemplate LAYOUT_ITEMS[] = {
    {CLASS_STATIC, 10, "Left text", 5, 75, 174, 9, WIN_VISIBLE | STATIC_TEXT},
    {CLASS_STATIC, 11, "", 15, 50, 22, 16, WIN_VISIBLE | STATIC_HALFTONE_FRAME},
    {CLASS_LIST_BOX, 12, "", 40, 30, 100, 40, WIN_VISIBLE | WIN_TAB_STOP | LIST_MULTIPLE},
    {CLASS_BUTTON, 1, "~OK", 62, 8, 60, 14, WIN_VISIBLE | WIN_TAB_STOP | BUTTON_DEFAULT},
};
// The last field is the number of items and has to follow the array when an item is added or
// removed.
const DialogTemplate LAYOUT{"Layout",     0, 0, 184, 145, FRAME_TITLE_BAR | FRAME_DIALOG_BORDER, 0,
                            LAYOUT_ITEMS, 4};

// OK (default), Retry, an edit, Cancel and Help: the keys of the default
// dialog processing.
const DialogItemTemplate KEY_ITEMS[] = {
    {CLASS_BUTTON, 1, "~OK", 10, 10, 40, 13, WIN_VISIBLE | WIN_TAB_STOP | BUTTON_DEFAULT},
    {CLASS_BUTTON, 9, "~Retry", 55, 10, 40, 13, WIN_VISIBLE | WIN_TAB_STOP},
    {CLASS_EDIT, 17, "", 10, 30, 150, 30, WIN_VISIBLE | WIN_TAB_STOP | EDIT_BORDER},
    {CLASS_BUTTON, 2, "Cancel", 100, 10, 40, 13, WIN_VISIBLE | WIN_TAB_STOP},
    {CLASS_BUTTON, 8, "Re~boot", 145, 10, 40, 13, WIN_VISIBLE | WIN_TAB_STOP | WIN_DISABLED},
};
// Tab order is array order: 1, 9, 17, 2, then 8, which is disabled and passed over. The expected
// focus ids in the key tests depend on this order and on OK coming first.
const DialogTemplate KEYS{"Keys", 0,         0, 200, 70, FRAME_TITLE_BAR | FRAME_DIALOG_BORDER,
                          0,      KEY_ITEMS, 5};

// Zero stands for "no command came", as no item in the template has that id.
std::atomic<uint16_t> g_focusAtCommand{0};

// Notes which item had the focus when the command came, then lets the
// default processing dismiss the dialog with the command id.
MResult KeysProc(WindowHandle dialog, MessageId msg, MParam mp1, MParam mp2) {
    if (msg == QM_COMMAND)
        g_focusAtCommand = WindowId(QueryFocus());
    return DefaultDialogProc(dialog, msg, mp1, mp2);
}

} // namespace

TEST_F(ControlsTest, TemplateItemsSitAtTheirDialogUnitPositions) {
    WindowHandle dialog =
        CreateDialogFromTemplate(DESKTOP_WINDOW, NO_WINDOW, nullptr, &LAYOUT, 900, nullptr);
    ASSERT_NE(dialog, NO_WINDOW);
    FontMetrics m = DefaultFontMetrics();
    // The multiplication comes before the division so that little is lost to rounding: with an
    // average width of 7, 5 units give 35 / 4 = 8 pixels, while 5 / 4 * 7 would give 7. The
    // expected values must truncate in the same way as the shell does.
    auto px = [&](int32_t du) { return du * m.averageCharWidth / 4; };
    auto py = [&](int32_t du) { return du * m.maxBaselineExtent / 8; };
    EXPECT_EQ(DialogUnitsToPelsX(184), px(184));
    EXPECT_EQ(DialogUnitsToPelsY(145), py(145));
    Rect inside;
    ASSERT_TRUE(QueryFrameClientRect(dialog, &inside));
    // The template's size is that of the client area, so the title bar and border lie outside the
    // 184 by 145 units.
    EXPECT_EQ(inside.xRight - inside.xLeft, px(184));
    EXPECT_EQ(inside.yTop - inside.yBottom, py(145));
    for (const DialogItemTemplate& item : LAYOUT_ITEMS) {
        WindowPos pos;
        ASSERT_TRUE(QueryWindowPos(DialogItem(dialog, item.id), &pos)) << item.id;
        // Item positions are relative to the frame, not to its client area, so the client area's
        // lower left corner is added to the converted units.
        EXPECT_EQ(pos.x, inside.xLeft + px(item.x)) << item.id;
        EXPECT_EQ(pos.y, inside.yBottom + py(item.y)) << item.id;
        EXPECT_EQ(pos.cx, px(item.cx)) << item.id;
        EXPECT_EQ(pos.cy, py(item.cy)) << item.id;
    }
    char text[32];
    QueryDialogItemText(dialog, 10, text, sizeof text);
    EXPECT_STREQ(text, "Left text");
    EXPECT_TRUE(SetDialogItemText(dialog, 10, "Changed"));
    QueryDialogItemText(dialog, 10, text, sizeof text);
    EXPECT_STREQ(text, "Changed");
    EXPECT_FALSE(SetDialogItemText(dialog, 77, "no such item"));
    // Loaded, not yet shown: the template has no WIN_VISIBLE.
    EXPECT_FALSE(IsWindowVisible(dialog));
    // No modal loop ran for this dialog, so the test has to destroy it itself.
    DestroyWindow(dialog);
}

TEST_F(ControlsTest, MissingTemplateOrClassGivesNoDialog) {
    // Cleared first, so that the code read below can come only from this LoadDialog call.
    ClearShellError();
    EXPECT_EQ(LoadDialog(DESKTOP_WINDOW, NO_WINDOW, nullptr, OWN_MODULE, 123, nullptr), NO_WINDOW);
    EXPECT_EQ(QueryShellError(), SHELL_ERROR_RESOURCE_NOT_FOUND);
    ClearShellError();
    EXPECT_EQ(QueryShellError(), SHELL_ERROR_NONE);
    // DialogBox answers with a command id when it succeeds, so a failed load needs a value of its
    // own and must return without waiting for input.
    EXPECT_EQ(DialogBox(DESKTOP_WINDOW, NO_WINDOW, nullptr, OWN_MODULE, 123, nullptr),
              DIALOG_ERROR);
    // The template itself is well formed; what fails is the item's class, which is not registered.
    // One such item is enough to give no dialog, and the error differs from that of a missing
    // resource.
    const DialogItemTemplate bad[] = {{"NoSuchClass", 1, "", 0, 0, 10, 10, WIN_VISIBLE}};
    const DialogTemplate t{"Bad", 0, 0, 50, 50, FRAME_TITLE_BAR, 0, bad, 1};
    EXPECT_EQ(CreateDialogFromTemplate(DESKTOP_WINDOW, NO_WINDOW, nullptr, &t, 5, nullptr),
              NO_WINDOW);
    EXPECT_EQ(QueryShellError(), SHELL_ERROR_CREATE_FAILED);
}

TEST_F(ControlsTest, DefaultDialogKeys) {
    struct Case {
        const char* name;
        std::vector<const char*> keys;
        uint32_t result;
        uint16_t focus; // item with the focus when the command came
        const char* edit = "";
    };
    // Focus starts on item 1. Four Tabs go 9, 17, 2 and back to 1, and one BackTab from 1 skips
    // the disabled 8 and lands on 2. Esc answers 2 without moving the focus, which is why cases
    // ending in it can show where the focus was.
    const Case cases[] = {
        {"Enter presses the default button", {"Enter"}, 1, 1},
        {"Esc sends command 2", {"Esc"}, 2, 1},
        {"Tab then Enter presses the focused button", {"Tab", "Enter"}, 9, 9},
        {"Enter in an editable edit starts a line", {"Tab", "Tab", "Enter", "Esc"}, 2, 17, "\r\n"},
        {"Back-tab wraps past a disabled button", {"BackTab", "Enter"}, 2, 2},
        {"Tab wraps to the first tab stop", {"Tab", "Tab", "Tab", "Tab", "Enter"}, 1, 1},
        {"Alt with a mnemonic presses that button", {"Alt+R"}, 9, 9},
        {"a bare mnemonic outside an edit", {"r"}, 9, 9},
        {"the mnemonic of a disabled button does nothing", {"Alt+B", "Esc"}, 2, 1},
        {"a bare letter in the edit is typed", {"Tab", "Tab", "r", "Esc"}, 2, 17, "r"},
    };
    AddDialogResource(OWN_MODULE, 901, &KEYS);
    // The dialog is loaded anew for each case, so the focus and the edit's text start from the
    // template again.
    for (const Case& c : cases) {
        WindowHandle dialog =
            LoadDialog(DESKTOP_WINDOW, NO_WINDOW, KeysProc, OWN_MODULE, 901, nullptr);
        ASSERT_NE(dialog, NO_WINDOW) << c.name;
        for (const char* key : c.keys)
            Key(key);
        g_focusAtCommand = 0;
        // The loop ends when a command dismisses the dialog, so a case's keys must include one
        // that does. That is why the disabled mnemonic and the typing cases end with Esc.
        EXPECT_EQ(ProcessDialog(dialog), c.result) << c.name;
        EXPECT_EQ(g_focusAtCommand.load(), c.focus) << c.name;
        // Dismissing the dialog ends the loop but leaves its windows in place, so the edit can
        // still be read until DestroyWindow.
        EXPECT_EQ(EditQueryText(DialogItem(dialog, 17)), c.edit) << c.name;
        DestroyWindow(dialog);
    }
}

TEST_F(ControlsTest, InitializationAnsweredZeroFocusesTheFirstTabStop) {
    struct Case {
        MResult answer;
        uint16_t focus;
    };
    // Static because the procedure is a lambda without captures, as a plain function pointer
    // requires; a local variable could not be reached from it.
    static std::atomic<MResult> answer{0};
    auto proc = [](WindowHandle dialog, MessageId msg, MParam mp1, MParam mp2) -> MResult {
        if (msg == QM_INIT_DIALOG) {
            if (answer != 0) {
                // The zeros are not a position or size: without POS_MOVE and POS_SIZE the window
                // is just shown and activated.
                SetWindowPos(dialog, PLACE_TOP, 0, 0, 0, 0, POS_SHOW | POS_ACTIVATE);
                SetFocus(DialogItem(dialog, 2));
            }
            // A nonzero answer says the procedure has set the focus itself, here to item 2, and it
            // must be left there. Zero leaves the choice to the dialog, which takes item 1, the
            // first tab stop.
            return answer;
        }
        return KeysProc(dialog, msg, mp1, mp2);
    };
    for (const Case& c : {Case{0, 1}, Case{1, 2}}) {
        answer = c.answer;
        WindowHandle dialog =
            CreateDialogFromTemplate(DESKTOP_WINDOW, NO_WINDOW, proc, &KEYS, 902, nullptr);
        ASSERT_NE(dialog, NO_WINDOW);
        // Esc leaves the focus alone, so the item noted with its command is the one initialization
        // chose.
        Key("Esc");
        g_focusAtCommand = 0;
        ProcessDialog(dialog);
        EXPECT_EQ(g_focusAtCommand.load(), c.focus) << "answer " << c.answer;
        DestroyWindow(dialog);
    }
}

// The same keys typed by the automation script.
TEST_F(ControlsTest, DefaultDialogKeysThroughTheScript) {
    struct Case {
        const char* steps;
        uint32_t result;
    };
    // The expected results match those of the typed keys. The last case presses a button by its
    // text, which is written without the "~" that marks the mnemonic.
    const Case cases[] = {
        {"key #901 Enter\n", 1},
        {"key #901 Esc\n", 2},
        {"key #901 Tab\nkey #901 Enter\n", 9},
        {"key #901 BackTab\nkey #901 Enter\n", 2},
        {"key #901 Alt+R\n", 9},
        {"press #901 \"Retry\"\n", 9},
    };
    std::string script = ::testing::TempDir() + "/keys" + std::to_string(getpid()) + ".script";
    for (const Case& c : cases) {
        // The temporary stream closes at the end of this statement, so the whole script is on disk
        // before Start is given its path.
        std::ofstream(script) << "wait #901\n" << c.steps;
        Start(640, 480, script);
        AddDialogResource(OWN_MODULE, 901, &KEYS);
        EXPECT_EQ(DialogBox(DESKTOP_WINDOW, NO_WINDOW, KeysProc, OWN_MODULE, 901, nullptr),
                  c.result)
            << c.steps;
        EXPECT_TRUE(PumpUntilScriptEnds()) << c.steps;
    }
    std::remove(script.c_str());
}

// A dialog that places and shows itself in its initialization and fills
// its texts after: its transcript line, written once, has those texts.
TEST_F(ControlsTest, ADialogShownInItsInitializationIsTranscribedWithTheTextsItSetThere) {
    static const DialogItemTemplate items[] = {
        {CLASS_STATIC, 10, "", 5, 30, 170, 9, WIN_VISIBLE | STATIC_TEXT},
        {CLASS_BUTTON, 1, "~OK", 62, 8, 60, 14, WIN_VISIBLE | WIN_TAB_STOP | BUTTON_DEFAULT},
    };
    static const DialogTemplate asked{
        "Asked", 0, 0, 184, 50, FRAME_TITLE_BAR | FRAME_DIALOG_BORDER, 0, items, 2};
    auto proc = [](WindowHandle dialog, MessageId msg, MParam mp1, MParam mp2) -> MResult {
        if (msg == QM_INIT_DIALOG) {
            // Showing comes before the text is set, the order under test: a transcript line
            // written at this moment would have the static's empty text.
            SetWindowPos(dialog, PLACE_TOP, 10, 10, 0, 0, POS_MOVE | POS_SHOW | POS_ACTIVATE);
            SetDialogItemText(dialog, 10, "C:\\EDIT\\SPELL.DLL");
            return 0;
        }
        return DefaultDialogProc(dialog, msg, mp1, mp2);
    };
    std::string transcript =
        ::testing::TempDir() + "/init" + std::to_string(getpid()) + ".transcript";
    Start(640, 480, "-", transcript);
    WindowHandle dialog =
        CreateDialogFromTemplate(DESKTOP_WINDOW, NO_WINDOW, proc, &asked, 906, nullptr);
    ASSERT_NE(dialog, NO_WINDOW);
    EXPECT_TRUE(IsWindowVisible(dialog));
    DestroyWindow(dialog);
    // The shell is stopped before the file is read, so that the transcript is finished by then.
    StopShell();
    std::ifstream in(transcript);
    std::string line, lines;
    // rfind with position 0 matches only at the start of the line, so it works as a prefix test.
    while (std::getline(in, line))
        if (line.rfind("window #906 ", 0) == 0)
            lines += line + "\n";
    // Comparing all matching lines at once also catches a second line for the same dialog. The
    // button's text comes before the static's, although the template lists the static first.
    EXPECT_EQ(lines, "window #906 \"Asked\" \"~OK\" \"C:\\EDIT\\SPELL.DLL\"\n");
    std::remove(transcript.c_str());
}
