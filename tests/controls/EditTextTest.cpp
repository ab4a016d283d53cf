/*
 * Checks the text model of the edit control directly, with no window or shell. Offsets are byte
 * positions, and a "\r\n" counts as two bytes but is never split: selections, insertions, cursor
 * moves and deletions treat it as one unit. An offset that falls inside a break is moved back to
 * its start.
 */
#include "platform/shell/private/EditText.h"

#include <gtest/gtest.h>

using qrx::shell::EditText;
using Move = EditText::Move;

TEST(EditText, LinesEndAtBothKindsOfBreak) {
    EditText t;
    t.SetText("one\r\ntwo\nthree");
    ASSERT_EQ(t.LineCount(), 3);
    EXPECT_EQ(t.Lines()[0].length, 3);
    // "one" and its two-byte break fill offsets 0 to 4, so the next line starts at 5; "two" with a
    // one-byte break puts the third at 9.
    EXPECT_EQ(t.Lines()[1].start, 5);
    EXPECT_EQ(t.Lines()[2].start, 9);
    EXPECT_EQ(t.LineOf(4), 0); // the "\n" of "\r\n" belongs to its line
    EXPECT_EQ(t.LineOf(5), 1);
}

TEST(EditText, SelectionGivesBackExactlyTheBytes) {
    struct Case {
        int32_t anchor, cursor;
        const char* expected;
    };
    const Case cases[] = {
        {0, 0, ""},
        {0, 3, "one"},
        {3, 0, "one"},
        {2, 7, "e\r\ntw"},
        {0, 100, "one\r\ntwo\tx\nthree"},
        {4, 9, "\r\ntwo\t"}, // an anchor inside a break moves to its start
    };
    EditText t;
    t.SetText("one\r\ntwo\tx\nthree");
    for (const Case& c : cases) {
        t.Select(c.anchor, c.cursor);
        EXPECT_EQ(t.SelectedText(), c.expected) << c.anchor << ".." << c.cursor;
        EXPECT_EQ(t.HasSelection(), *c.expected != '\0');
    }
}

TEST(EditText, InsertImportsAtAnOffsetAndAnswersTheNext) {
    EditText t;
    int32_t at = t.Insert(0, "first\r\n");
    EXPECT_EQ(at, 7);
    at = t.Insert(at, "second");
    EXPECT_EQ(t.Text(), "first\r\nsecond");
    // Offset 6 is the "\n", so the insertion moves back to 5, and the answer is 5 plus the one
    // byte inserted.
    EXPECT_EQ(t.Insert(6, "X"), 6); // inside "\r\n": before the "\r"
    EXPECT_EQ(t.Text(), "firstX\r\nsecond");
}

TEST(EditText, CursorMovesAndShiftExtends) {
    EditText t;
    t.SetText("abc\r\nde\r\nfghij");
    t.Select(2, 2);
    t.MoveCursor(Move::Down, true);
    // From offset 2, Down keeps column 2 and reaches 7, the end of "de".
    EXPECT_EQ(t.SelectedText(), "c\r\nde");
    t.MoveCursor(Move::Down, true); // column 2 is kept across the short line
    EXPECT_EQ(t.Cursor(), 11);
    t.MoveCursor(Move::Right, false);
    EXPECT_FALSE(t.HasSelection());
    // Right without Shift only collapses the selection to its end, so the cursor stays at 11
    // instead of going to 12.
    EXPECT_EQ(t.Cursor(), 11);
    t.Select(3, 3);
    t.MoveCursor(Move::Right, false); // over the whole break
    EXPECT_EQ(t.Cursor(), 5);
    t.MoveCursor(Move::Left, true);
    EXPECT_EQ(t.SelectedText(), "\r\n");
    t.MoveCursor(Move::TextEnd, true);
    EXPECT_EQ(t.SelectionEnd(), t.Length());
    t.MoveCursor(Move::LineStart, false);
    EXPECT_EQ(t.Cursor(), 9);
}

TEST(EditText, TypingReplacesTheSelectionAndBackspaceEatsAWholeBreak) {
    EditText t;
    t.SetText("ab\r\ncd");
    // Offsets 1 to 5 cover "b", the break and "c", so "a" and "d" are what remains around the "X".
    t.Select(1, 5);
    t.Type("X");
    EXPECT_EQ(t.Text(), "aXd");
    t.SetText("ab\r\ncd");
    t.Select(4, 4);
    t.Backspace();
    EXPECT_EQ(t.Text(), "abcd");
    t.Select(2, 2);
    t.DeleteForward();
    EXPECT_EQ(t.Text(), "abd");
}
