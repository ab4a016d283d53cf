#include "ControlsFixture.h"

#include <atomic>
#include <vector>

using namespace qrx;

namespace {

struct Notes {
    std::vector<uint16_t> codes;
};
Notes g_notes;

// The owner of the list: records its notifications.
MResult OwnerProc(WindowHandle window, MessageId msg, MParam mp1, MParam mp2) {
    // The high word of the first parameter carries the notification code.
    if (msg == QM_CONTROL)
        g_notes.codes.push_back(HighWord(mp1));
    return DefaultWindowProc(window, msg, mp1, mp2);
}

} // namespace

class ListBoxTest : public ControlsTest {
  protected:
    void SetUp() override {
        ControlsTest::SetUp();
        // g_notes outlives the fixture, so codes from an earlier test must be cleared here.
        g_notes = {};
        RegisterClass(anchor, "ListOwner", OwnerProc, 0, 0);
        owner = CreateWindow(DESKTOP_WINDOW, "ListOwner", "", WIN_VISIBLE, 0, 0, 300, 200,
                             NO_WINDOW, PLACE_TOP, 1, nullptr);
        list = CreateWindow(owner, CLASS_LIST_BOX, "", WIN_VISIBLE | LIST_MULTIPLE, 10, 10, 200,
                            150, owner, PLACE_TOP, 19, nullptr);
        ASSERT_NE(list, NO_WINDOW);
    }
    WindowHandle owner = NO_WINDOW;
    WindowHandle list = NO_WINDOW;
};

// Filled and selected from another thread, as the worker does, then asked
// "next selected after index" for each pattern of a table, including the
// 16-bit "no index" 0xFFFF that callers pass for the first line.
TEST_F(ListBoxTest, NextSelectedAfterIndexForEachPatternFromAnotherThread) {
    // The lines of a pattern must stand in ascending order, because the search below takes the
    // first one greater than the index.
    const std::vector<std::vector<int32_t>> patterns = {
        {}, {0}, {5}, {0, 5}, {1, 2, 3}, {0, 1, 2, 3, 4, 5}, {2, 4}, {3},
    };
    for (const std::vector<int32_t>& pattern : patterns) {
        std::atomic<bool> filled{false};
        std::thread worker([&] {
            // The list is shared by all patterns, so it is emptied first. Each insert at the end
            // must then answer 0 to 5 again.
            ListDeleteAll(list);
            for (int i = 0; i < 6; ++i)
                EXPECT_EQ(ListInsert(list, LIST_END, ("line " + std::to_string(i)).c_str()), i);
            for (int32_t line : pattern)
                ListSelect(list, line, true);
            filled = true;
        });
        // The list belongs to this thread, so it keeps handling messages until the worker is done.
        // Joining at once could leave the two threads waiting for each other.
        while (!filled)
            Drain();
        worker.join();
        // The range goes from before the first line to one past the last, 5. For the pattern {0,
        // 5} the answers are 0 after -1, 5 after 0 to 4, and none after 5 and 6.
        for (int32_t after = -1; after <= 6; ++after) {
            int32_t expected = LIST_NONE;
            for (int32_t line : pattern)
                if (line > after) {
                    expected = line;
                    break;
                }
            EXPECT_EQ(ListNextSelected(list, after), expected) << "after " << after;
        }
        EXPECT_EQ(int32_t(SendMessage(list, QM_LIST_NEXT_SELECTED, 0xFFFF, 0)),
                  pattern.empty() ? LIST_NONE : pattern[0]);
    }
}

TEST_F(ListBoxTest, ClicksToggleLinesAndNotifyTheOwner) {
    for (int i = 0; i < 4; ++i)
        ListInsert(list, LIST_END, "line");
    Drain();
    WindowPos pos;
    QueryWindowPos(list, &pos);
    int32_t line = DefaultFontMetrics().maxBaselineExtent + 1;
    // Line 1 sits one line below the top inside the one-pel border.
    Point at{pos.x + 30, pos.y + pos.cy - 1 - line - line / 2};
    // The list's position is relative to its owner, while injected mouse input is given in desktop
    // coordinates.
    MapWindowPoints(owner, DESKTOP_WINDOW, &at, 1);
    InjectMouse(at, MOUSE_BUTTON_1, true, 0);
    InjectMouse(at, MOUSE_BUTTON_1, false, 0);
    Drain();
    EXPECT_EQ(ListNextSelected(list, LIST_FIRST), 1);
    // Press and release together make one notification, not two.
    EXPECT_EQ(g_notes.codes, (std::vector<uint16_t>{LIST_NOTIFY_SELECT}));
    // Down moves the cursor only; Space toggles the line under it.
    Key("Down");
    Key("Space");
    Drain();
    EXPECT_EQ(ListNextSelected(list, 1), 2);
    EXPECT_EQ(ListNextSelected(list, LIST_FIRST), 1);
}

// The wheel under the pointer moves the top line three lines a notch,
// within the list, and leaves the selection; a wheel beside the list or
// over a disabled one moves nothing.
TEST_F(ListBoxTest, TheWheelScrollsTheListUnderThePointer) {
    for (int i = 0; i < 40; ++i)
        ListInsert(list, LIST_END, ("line " + std::to_string(i)).c_str());
    ListSelect(list, 0, true);
    Drain();
    WindowPos pos;
    QueryWindowPos(list, &pos);
    Point inside{pos.x + 30, pos.y + pos.cy / 2};
    MapWindowPoints(owner, DESKTOP_WINDOW, &inside, 1);
    Point beside{pos.x + pos.cx + 20, pos.y + pos.cy / 2};
    MapWindowPoints(owner, DESKTOP_WINDOW, &beside, 1);
    auto top = [&] { return int32_t(SendMessage(list, QM_LIST_QUERY_TOP, 0, 0)); };
    int32_t visible = 0;
    {
        // Scrolled to the end, the top line is the count less the lines shown.
        InjectWheel(inside, -100, 0);
        Drain();
        visible = 40 - top();
        ASSERT_GT(visible, 1);
        ASSERT_LT(visible, 40);
        InjectWheel(inside, 100, 0);
        Drain();
        ASSERT_EQ(top(), 0);
    }
    struct Step {
        Point at;
        int16_t notches;
        int32_t top;
    };
    const Step steps[] = {
        {inside, -2, 6},             // toward the user: further down the list
        {inside, 1, 3},              // away: back up
        {inside, 5, 0},              // not above the first line
        {beside, -1, 0},             // the owner does not scroll the list
        {inside, -20, 40 - visible}, // not below the last page
    };
    for (const Step& s : steps) {
        InjectWheel(s.at, s.notches, 0);
        Drain();
        EXPECT_EQ(top(), s.top) << s.notches;
    }
    EXPECT_EQ(ListNextSelected(list, LIST_FIRST), 0);
    EXPECT_TRUE(g_notes.codes.empty());
    EnableWindow(list, false);
    InjectWheel(inside, 2, 0);
    Drain();
    EXPECT_EQ(top(), 40 - visible);
}

TEST_F(ListBoxTest, ScriptSelectMakesExactlyThoseLinesTheSelection) {
    for (int i = 0; i < 5; ++i)
        ListInsert(list, LIST_END, ("entry " + std::to_string(i)).c_str());
    ListSelect(list, 4, true);
    std::vector<int32_t> lines = {0, 2};
    EXPECT_EQ(SendMessage(list, QM_SCRIPT_SELECT, PointerParam(&lines), 0), 1u);
    EXPECT_EQ(ListNextSelected(list, LIST_FIRST), 0);
    EXPECT_EQ(ListNextSelected(list, 0), 2);
    EXPECT_EQ(ListNextSelected(list, 2), LIST_NONE);
    // The list has five lines, so index 7 is refused with the answer 0.
    std::vector<int32_t> bad = {7};
    EXPECT_EQ(SendMessage(list, QM_SCRIPT_SELECT, PointerParam(&bad), 0), 0u);
    std::string text;
    SendMessage(list, QM_SCRIPT_TEXT, PointerParam(&text), 0);
    EXPECT_EQ(text, "entry 0\nentry 1\nentry 2\nentry 3\nentry 4");
}

TEST_F(ListBoxTest, UpdatesOffKeepChangesAndRepaintWhenOn) {
    // Handles the painting left over from creating the windows, so that an update area found later
    // stems from the insert.
    Drain();
    EXPECT_TRUE(EnableUpdates(list, false));
    ListInsert(list, LIST_END, "hidden for now");
    Rect r;
    // The line is stored at once, but nothing is marked for repainting until updates are on again.
    EXPECT_FALSE(QueryUpdateRect(list, &r));
    EXPECT_EQ(ListCount(list), 1);
    EXPECT_TRUE(EnableUpdates(list, true));
    EXPECT_TRUE(QueryUpdateRect(list, &r));
    EXPECT_EQ(ListText(list, 0), "hidden for now");
    // An index past the end answers an empty text.
    EXPECT_EQ(ListText(list, 3), "");
}

TEST_F(ListBoxTest, SingleSelectionListKeepsOneLine) {
    WindowHandle single = CreateWindow(owner, CLASS_LIST_BOX, "", WIN_VISIBLE, 220, 10, 70, 100,
                                       owner, PLACE_TOP, 20, nullptr);
    for (int i = 0; i < 3; ++i)
        ListInsert(single, LIST_END, "x");
    ListSelect(single, 0, true);
    ListSelect(single, 2, true);
    EXPECT_EQ(ListNextSelected(single, LIST_FIRST), 2);
    EXPECT_EQ(ListNextSelected(single, 2), LIST_NONE);
}
