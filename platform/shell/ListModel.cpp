#include "platform/shell/private/ListModel.h"

#include <algorithm>

namespace qrx::shell {

int32_t ListModel::Insert(int32_t index, const std::string& text) {
    if (index < 0 || index > Count())
        index = Count();
    lines_.insert(lines_.begin() + index, Line{text, false});
    // An absent cursor is -1 and index is at least 0 here, so it stays absent.
    if (cursor_ >= index)
        ++cursor_;
    // Strict, unlike the cursor test: a line inserted exactly at the top becomes the first visible
    // one.
    if (top_ > index)
        ++top_;
    return index;
}

bool ListModel::Delete(int32_t index) {
    if (!Valid(index))
        return false;
    lines_.erase(lines_.begin() + index);
    if (cursor_ > index || cursor_ >= Count())
        --cursor_;
    if (top_ > index)
        --top_;
    top_ = std::clamp(top_, 0, std::max(0, Count() - 1));
    return true;
}

void ListModel::DeleteAll() {
    lines_.clear();
    cursor_ = LIST_NONE;
    top_ = 0;
}

bool ListModel::SetText(int32_t index, const std::string& text) {
    if (!Valid(index))
        return false;
    lines_[size_t(index)].text = text;
    return true;
}

bool ListModel::Select(int32_t index, bool selected) {
    if (!Valid(index))
        return false;
    if (selected && !multiple_)
        DeselectAll();
    lines_[size_t(index)].selected = selected;
    return true;
}

void ListModel::DeselectAll() {
    for (Line& line : lines_)
        line.selected = false;
}

int32_t ListModel::NextSelected(int32_t after) const {
    int32_t from = after < 0 ? 0 : after + 1;
    for (int32_t i = from; i < Count(); ++i)
        if (lines_[size_t(i)].selected)
            return i;
    return LIST_NONE;
}

std::vector<int32_t> ListModel::Selection() const {
    std::vector<int32_t> out;
    for (int32_t i = NextSelected(LIST_NONE); i != LIST_NONE; i = NextSelected(i))
        out.push_back(i);
    return out;
}

bool ListModel::SetSelection(const std::vector<int32_t>& lines) {
    if (!multiple_ && lines.size() > 1)
        return false;
    // Checked in a pass of its own, since the next step drops the old selection.
    for (int32_t line : lines)
        if (!Valid(line))
            return false;
    DeselectAll();
    for (int32_t line : lines)
        lines_[size_t(line)].selected = true;
    if (!lines.empty())
        cursor_ = lines.back();
    return true;
}

void ListModel::SetCursor(int32_t index) {
    cursor_ = Valid(index) ? index : LIST_NONE;
}

void ListModel::SetTop(int32_t top, int32_t visibleLines) {
    // With 10 lines and 4 visible the last top is 6, so the view ends at the final line.
    int32_t last = std::max(0, Count() - std::max(1, visibleLines));
    top_ = std::clamp(top, 0, last);
}

void ListModel::ScrollIntoView(int32_t index, int32_t visibleLines) {
    if (!Valid(index))
        return;
    int32_t visible = std::max(1, visibleLines);
    if (index < top_)
        top_ = index;
    else if (index >= top_ + visible)
        top_ = index - visible + 1;
}

bool ListModel::Click(int32_t index) {
    if (!Valid(index))
        return false;
    cursor_ = index;
    if (multiple_) {
        lines_[size_t(index)].selected = !lines_[size_t(index)].selected;
        return true;
    }
    if (lines_[size_t(index)].selected && Selection().size() == 1)
        return false;
    Select(index, true);
    return true;
}

bool ListModel::Press(Key key, int32_t visibleLines) {
    if (Count() == 0)
        return false;
    // One line less than a full page, so a line of the old view stays in sight.
    int32_t page = std::max(1, visibleLines - 1);
    int32_t from = cursor_ == LIST_NONE ? 0 : cursor_;
    int32_t to = from;
    switch (key) {
    case Key::Space:
        if (!multiple_)
            return Click(from);
        cursor_ = from;
        lines_[size_t(from)].selected = !lines_[size_t(from)].selected;
        return true;
    case Key::Up:
        to = cursor_ == LIST_NONE ? 0 : from - 1;
        break;
    case Key::Down:
        to = cursor_ == LIST_NONE ? 0 : from + 1;
        break;
    case Key::Home:
        to = 0;
        break;
    case Key::End:
        to = Count() - 1;
        break;
    case Key::PageUp:
        to = from - page;
        break;
    case Key::PageDown:
        to = from + page;
        break;
    }
    to = std::clamp(to, 0, Count() - 1);
    cursor_ = to;
    ScrollIntoView(to, visibleLines);
    if (multiple_)
        return false;
    // At an end of the list the clamp can give back the line already selected, which is no change.
    if (IsSelected(to))
        return false;
    Select(to, true);
    return true;
}

} // namespace qrx::shell
