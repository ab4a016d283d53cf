/*
 * Checks the list's line, selection, cursor and scrolling rules directly on the model, with no
 * window or message queue. Most tests build a list with MultipleWith and read its selection back
 * with Walk, so a single comparison covers both which lines are selected and how NextSelected
 * steps through them. The key and click cases feed a table of inputs to fresh lists and compare
 * the final selection and cursor.
 */
#include "platform/shell/private/ListModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using qrx::shell::LIST_NONE;
using qrx::shell::ListModel;

namespace {

ListModel MultipleWith(int count, const std::vector<int32_t>& selected) {
    ListModel list(true);
    for (int i = 0; i < count; ++i)
        list.Insert(LIST_NONE, "line " + std::to_string(i));
    for (int32_t line : selected)
        list.Select(line, true);
    return list;
}

// Walks the selection the way callers do: from LIST_NONE, then after each answer.
std::vector<int32_t> Walk(const ListModel& list) {
    std::vector<int32_t> out;
    // LIST_NONE is both the starting index and the end mark, so the loop ends only if each answer
    // moves on from the one before.
    for (int32_t i = list.NextSelected(LIST_NONE); i != LIST_NONE; i = list.NextSelected(i))
        out.push_back(i);
    return out;
}

} // namespace

TEST(ListModel, InsertAtEndAnswersTheNewIndex) {
    ListModel list(true);
    EXPECT_EQ(list.Insert(LIST_NONE, "a"), 0);
    EXPECT_EQ(list.Insert(LIST_NONE, "b"), 1);
    // An index past the end appends: with two lines present, 99 gives index 2. The insert at 0
    // below then shifts "c" to 3.
    EXPECT_EQ(list.Insert(99, "c"), 2);
    EXPECT_EQ(list.Insert(0, "z"), 0);
    EXPECT_EQ(list.Text(0), "z");
    EXPECT_EQ(list.Text(3), "c");
}

// Every selection pattern of a five-line list: the answer after every index.
TEST(ListModel, NextSelectedAfterEveryIndexForEveryPattern) {
    const int count = 5;
    for (int pattern = 0; pattern < (1 << count); ++pattern) {
        std::vector<int32_t> selected;
        for (int i = 0; i < count; ++i)
            if (pattern & (1 << i))
                selected.push_back(i);
        ListModel list = MultipleWith(count, selected);
        for (int32_t after = LIST_NONE; after < count + 1; ++after) {
            int32_t expected = LIST_NONE;
            for (int32_t line : selected)
                if (line > after) {
                    expected = line;
                    break;
                }
            EXPECT_EQ(list.NextSelected(after), expected)
                << "pattern " << pattern << " after " << after;
        }
        EXPECT_EQ(Walk(list), selected) << "pattern " << pattern;
    }
}

TEST(ListModel, SingleSelectionKeepsOneLine) {
    ListModel list(false);
    for (int i = 0; i < 3; ++i)
        list.Insert(LIST_NONE, "x");
    list.Select(0, true);
    list.Select(2, true);
    EXPECT_EQ(Walk(list), (std::vector<int32_t>{2}));
    EXPECT_FALSE(list.SetSelection({0, 1}));
    EXPECT_EQ(Walk(list), (std::vector<int32_t>{2}));
}

TEST(ListModel, DeleteAllForgetsLinesAndSelection) {
    ListModel list = MultipleWith(4, {1, 3});
    list.DeleteAll();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.NextSelected(LIST_NONE), LIST_NONE);
    EXPECT_EQ(list.Insert(LIST_NONE, "again"), 0);
    EXPECT_FALSE(list.IsSelected(0));
}

TEST(ListModel, SetSelectionOutOfRangeChangesNothing) {
    ListModel list = MultipleWith(3, {1});
    EXPECT_FALSE(list.SetSelection({0, 3}));
    EXPECT_EQ(Walk(list), (std::vector<int32_t>{1}));
    EXPECT_TRUE(list.SetSelection({}));
    EXPECT_EQ(Walk(list), (std::vector<int32_t>{}));
}

TEST(ListModel, ClicksAndKeys) {
    struct Case {
        const char* name;
        bool multiple;
        std::vector<int32_t> clicks;
        std::vector<ListModel::Key> keys;
        std::vector<int32_t> selection;
        int32_t cursor;
    };
    using K = ListModel::Key;
    const Case cases[] = {
        {"single click selects", false, {2}, {}, {2}, 2},
        {"single second click moves", false, {2, 0}, {}, {0}, 0},
        {"multiple clicks toggle", true, {1, 3, 1}, {}, {3}, 1},
        {"single down moves selection", false, {0}, {K::Down, K::Down}, {2}, 2},
        {"multiple down moves only the cursor", true, {0}, {K::Down, K::Down}, {0}, 2},
        {"multiple space toggles the cursor line", true, {0}, {K::Down, K::Space}, {0, 1}, 1},
        {"end and home clamp", false, {}, {K::End, K::Down}, {4}, 4},
        {"up at the top stays", false, {0}, {K::Up}, {0}, 0},
        {"page down by a page less one", false, {0}, {K::PageDown}, {2}, 2},
    };
    for (const Case& c : cases) {
        ListModel list = MultipleWith(5, {});
        list = ListModel(c.multiple);
        for (int i = 0; i < 5; ++i)
            list.Insert(LIST_NONE, "x");
        for (int32_t line : c.clicks)
            list.Click(line);
        for (K key : c.keys)
            list.Press(key, 3);
        EXPECT_EQ(Walk(list), c.selection) << c.name;
        EXPECT_EQ(list.Cursor(), c.cursor) << c.name;
    }
}

TEST(ListModel, DeleteKeepsCursorAndTopInRange) {
    ListModel list = MultipleWith(3, {});
    list.SetCursor(2);
    // Deleting the last line while the cursor is on it moves the cursor to the new last line; once
    // the list is empty there is no cursor.
    list.Delete(2);
    EXPECT_EQ(list.Cursor(), 1);
    list.Delete(0);
    list.Delete(0);
    EXPECT_EQ(list.Cursor(), LIST_NONE);
    EXPECT_EQ(list.Top(), 0);
}
