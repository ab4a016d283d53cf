/*
 * Drives the edit control inside a real window: scrolling, importing, selecting, copying and
 * refusing changes while read-only. SetUp creates an empty read-only edit, and Import fills it
 * through the control's import buffer, which works despite the read-only style. Injected keys and
 * mouse events wait in the queue, so a test calls Drain before it looks at their effect, while a
 * sent message answers at once.
 */
#include "ControlsFixture.h"

#include <cstring>

using namespace qrx;

class EditTest : public ControlsTest {
  protected:
    void SetUp() override {
        ControlsTest::SetUp();
        RegisterClass(anchor, "EditOwner", DefaultWindowProc, 0, 0);
        owner = CreateWindow(DESKTOP_WINDOW, "EditOwner", "", WIN_VISIBLE, 0, 0, 400, 300,
                             NO_WINDOW, PLACE_TOP, 1, nullptr);
        // The edit fills its owner from 0,0 at 400 by 300, and the mouse and wheel tests take
        // their points from that size.
        edit = CreateWindow(owner, CLASS_EDIT, "",
                            WIN_VISIBLE | EDIT_READ_ONLY | EDIT_VERTICAL_SCROLL |
                                EDIT_HORIZONTAL_SCROLL,
                            0, 0, 400, 300, owner, PLACE_TOP, 17, nullptr);
        ASSERT_NE(edit, NO_WINDOW);
    }

    // Imports `text` in blocks through a small buffer, as the level views do.
    void Import(const std::string& text) {
        // Deliberately small: 15 bytes of text and a terminator, so a longer text needs several
        // imports and a line break can fall across two blocks.
        char buffer[16];
        ASSERT_TRUE(EditSetImportBuffer(edit, buffer, sizeof buffer));
        EnableUpdates(edit, false);
        int32_t offset = 0;
        for (size_t at = 0; at < text.size(); at += sizeof buffer - 1) {
            std::string block = text.substr(at, sizeof buffer - 1);
            // The extra byte is the terminator. EditImport is always given the full buffer size,
            // so the terminator is what ends a shorter last block.
            std::memcpy(buffer, block.c_str(), block.size() + 1);
            // The answer is the number of bytes taken, and offset is carried from one call to the
            // next so that the blocks join up.
            EXPECT_EQ(EditImport(edit, &offset, int32_t(sizeof buffer)), int32_t(block.size()));
        }
        EnableUpdates(edit, true);
    }

    WindowHandle owner = NO_WINDOW;
    WindowHandle edit = NO_WINDOW;
};

const char* LEVELS = "Product One\r\n\r\n\tC:\\QRX\\SYSLEVEL.QRX\r\n\tComponent ID    "
                     "5648RSF00\r\n\tService level    XR00001";

// The wheel moves the first shown line as the scroll bar does, within the
// text, and leaves the cursor where it was.
TEST_F(EditTest, TheWheelScrollsTheText) {
    std::string text;
    for (int i = 0; i < 80; ++i)
        text += "line " + std::to_string(i) + "\r\n";
    Import(text);
    Drain();
    Point inside{200, 150};
    auto first = [&] { return int32_t(SendMessage(edit, QM_EDIT_QUERY_FIRST_LINE, 0, 0)); };
    InjectWheel(inside, -3, 0);
    Drain();
    EXPECT_EQ(first(), 9);
    InjectWheel(inside, 1, 0);
    Drain();
    EXPECT_EQ(first(), 6);
    InjectWheel(inside, 10, 0);
    Drain();
    EXPECT_EQ(first(), 0);
    InjectWheel(inside, -100, 0);
    Drain();
    int32_t last = first();
    // The last possible first line depends on the font's height, so it is bounded rather than
    // fixed: 80 lines and the empty one after the final break make 81.
    EXPECT_GT(last, 40);
    EXPECT_LT(last, 81);
    InjectWheel(inside, -1, 0);
    Drain();
    EXPECT_EQ(first(), last);
}

TEST_F(EditTest, ImportKeepsTheTextExactly) {
    Import(LEVELS);
    EXPECT_EQ(EditQueryText(edit), LEVELS);
    std::string script;
    SendMessage(edit, QM_SCRIPT_TEXT, PointerParam(&script), 0);
    // The script sees each "\r\n" as a single "\n", while the control's own text keeps both bytes.
    EXPECT_EQ(script, "Product One\n\n\tC:\\QRX\\SYSLEVEL.QRX\n\tComponent ID    5648RSF00\n\t"
                      "Service level    XR00001");
}

TEST_F(EditTest, CopyPutsExactlyTheSelectionOnTheClipboard) {
    Import(LEVELS);
    struct Case {
        int32_t anchor, cursor;
        const char* expected; // nullptr: nothing is copied
    };
    // Offsets count bytes, breaks included: 8 to 18 covers "One", two breaks, the tab and "C:". A
    // cursor of 1000 is cut back to the end of the text.
    const Case cases[] = {
        {0, 11, "Product One"}, {11, 0, "Product One"}, {8, 18, "One\r\n\r\n\tC:"},
        {0, 0, nullptr},        {30, 30, nullptr},      {0, 1000, LEVELS},
    };
    for (const Case& c : cases) {
        // A known text goes in first, so that an empty selection can be seen to leave the
        // clipboard as it was.
        ASSERT_TRUE(SetClipboardText("before"));
        EditSetSelection(edit, c.anchor, c.cursor);
        EXPECT_EQ(EditCopy(edit), c.expected != nullptr) << c.anchor << ".." << c.cursor;
        std::string clip;
        ASSERT_TRUE(QueryClipboardText(&clip));
        EXPECT_EQ(clip, c.expected ? c.expected : "before") << c.anchor << ".." << c.cursor;
    }
}

TEST_F(EditTest, KeyboardAndMouseSelectionCopyWithCtrlC) {
    Import(LEVELS);
    SetFocus(edit);
    // Shift+End on the first line, then Ctrl+C.
    InjectKeyStroke({KEY_VIRTUAL | KEY_SHIFT, 0, VKEY_END});
    Key("Ctrl+C");
    Drain();
    std::string clip;
    ASSERT_TRUE(QueryClipboardText(&clip));
    EXPECT_EQ(clip, "Product One");
    // A drag over the start of the first line selects from where it began.
    Point from{2 + 1, 300 - 1 - DefaultFontMetrics().maxBaselineExtent / 2};
    Point to{200, from.y};
    MapWindowPoints(edit, DESKTOP_WINDOW, &from, 1);
    MapWindowPoints(edit, DESKTOP_WINDOW, &to, 1);
    InjectMouse(from, MOUSE_BUTTON_1, true, 0);
    InjectMouse(to, 0, false, 0);
    InjectMouse(to, MOUSE_BUTTON_1, false, 0);
    Drain();
    int32_t anchorAt = -1, cursorAt = -1;
    SendMessage(edit, QM_EDIT_QUERY_SELECTION, PointerParam(&anchorAt), PointerParam(&cursorAt));
    EXPECT_EQ(anchorAt, 0);
    EXPECT_EQ(cursorAt, 11); // the end of "Product One"
}

TEST_F(EditTest, ReadOnlyRefusesTypingAndPaste) {
    Import("abc");
    SetFocus(edit);
    SetClipboardText("zzz");
    Key("x");
    EXPECT_EQ(SendMessage(edit, QM_EDIT_PASTE, 0, 0), 0u);
    Drain();
    EXPECT_EQ(EditQueryText(edit), "abc");
    // A zero parameter turns read-only off, so the same key and paste must now work.
    SendMessage(edit, QM_EDIT_SET_READ_ONLY, 0, 0);
    EditSetSelection(edit, 3, 3);
    Key("x");
    // The typed key has to be handled before the paste is sent, for the expected text has the "x"
    // ahead of "zzz".
    Drain();
    EXPECT_EQ(SendMessage(edit, QM_EDIT_PASTE, 0, 0), 1u);
    EXPECT_EQ(EditQueryText(edit), "abcxzzz");
}
