/*
 * Holds the text of an edit field as one byte string with an anchor, a cursor and a table of
 * lines, and applies typing, deletion and cursor movement to it. Changes to the text go through
 * SetText, Insert or Erase, which end in Relayout, so the line table matches the text again before
 * LineOf or OffsetAt reads it. Requested offsets pass through Clamp, which keeps them inside the
 * text and out of the middle of a \r\n break.
 */
#include "platform/shell/private/EditText.h"

#include <algorithm>

namespace qrx::shell {

void EditText::SetText(const std::string& text) {
    text_ = text;
    anchor_ = cursor_ = 0;
    goalColumn_ = -1;
    Relayout();
}

// An EditLine holds its start, its length without the break, and the start of the next line:
// "ab\r\nc" gives {0, 2, 4} and {4, 1, 5}. Even an empty text gets one line, which LineOf and
// OffsetAt rely on.
void EditText::Relayout() {
    lines_.clear();
    int32_t start = 0;
    int32_t size = Length();
    for (int32_t i = 0; i < size; ++i) {
        if (text_[size_t(i)] != '\n')
            continue;
        int32_t end = (i > start && text_[size_t(i - 1)] == '\r') ? i - 1 : i;
        lines_.push_back(EditLine{start, end - start, i + 1});
        start = i + 1;
    }
    lines_.push_back(EditLine{start, size - start, size});
}

// Offsets between the "\r" and "\n" of a break move to before the "\r".
int32_t EditText::Clamp(int32_t offset) const {
    offset = std::clamp(offset, 0, Length());
    if (offset > 0 && offset < Length() && text_[size_t(offset - 1)] == '\r' &&
        text_[size_t(offset)] == '\n')
        --offset;
    return offset;
}

// Returns the offset just after the new text, which Type takes as the new cursor.
int32_t EditText::Insert(int32_t offset, const std::string& data) {
    offset = Clamp(offset);
    text_.insert(size_t(offset), data);
    // Text imported at the cursor goes after it: the cursor stays put.
    int32_t grown = int32_t(data.size());
    if (anchor_ > offset)
        anchor_ += grown;
    if (cursor_ > offset)
        cursor_ += grown;
    Relayout();
    return offset + grown;
}

int32_t EditText::Erase(int32_t from, int32_t to) {
    from = Clamp(from);
    to = Clamp(std::max(from, to));
    if (to > from)
        text_.erase(size_t(from), size_t(to - from));
    // An offset behind the erased range moves down by its length, one inside it lands on its
    // start: erasing 2 to 5 takes 7 to 4 and 3 to 2.
    auto shift = [&](int32_t& at) {
        if (at >= to)
            at -= to - from;
        else if (at > from)
            at = from;
    };
    shift(anchor_);
    shift(cursor_);
    Relayout();
    return to - from;
}

// An offset within a line's break still belongs to that line, because the test is against the next
// line's start. The last line also takes the end of the text.
int32_t EditText::LineOf(int32_t offset) const {
    offset = std::clamp(offset, 0, Length());
    for (int32_t i = 0; i < LineCount(); ++i)
        if (offset < lines_[size_t(i)].next || i == LineCount() - 1)
            return i;
    return LineCount() - 1;
}

int32_t EditText::OffsetAt(int32_t line, int32_t column) const {
    line = std::clamp(line, 0, LineCount() - 1);
    const EditLine& l = lines_[size_t(line)];
    return l.start + std::clamp(column, 0, l.length);
}

void EditText::Select(int32_t anchor, int32_t cursor) {
    anchor_ = Clamp(anchor);
    cursor_ = Clamp(cursor);
    goalColumn_ = -1;
}

std::string EditText::SelectedText() const {
    return text_.substr(size_t(SelectionStart()), size_t(SelectionEnd() - SelectionStart()));
}

void EditText::MoveCursor(Move move, bool extend) {
    int32_t line = LineOf(cursor_);
    const EditLine& l = lines_[size_t(line)];
    int32_t to = cursor_;
    int32_t goal = -1;
    switch (move) {
    case Move::Left:
        if (!extend && HasSelection())
            to = SelectionStart();
        else if (cursor_ == l.start)
            to = line > 0 ? lines_[size_t(line - 1)].start + lines_[size_t(line - 1)].length : 0;
        else
            to = cursor_ - 1;
        break;
    case Move::Right:
        if (!extend && HasSelection())
            to = SelectionEnd();
        else if (cursor_ == l.start + l.length)
            to = l.next;
        else
            to = cursor_ + 1;
        break;
    case Move::Up:
    case Move::Down: {
        // The goal column survives repeated Up and Down moves, so going from column 10 across a
        // 3-column line to a long one ends at column 10 again. Other moves leave goal at -1 and
        // forget it.
        goal = goalColumn_ >= 0 ? goalColumn_ : cursor_ - l.start;
        int32_t target = line + (move == Move::Up ? -1 : 1);
        if (target < 0)
            to = 0;
        else if (target >= LineCount())
            to = Length();
        else
            to = OffsetAt(target, goal);
        break;
    }
    case Move::LineStart:
        to = l.start;
        break;
    case Move::LineEnd:
        to = l.start + l.length;
        break;
    case Move::TextStart:
        to = 0;
        break;
    case Move::TextEnd:
        to = Length();
        break;
    }
    cursor_ = Clamp(to);
    if (!extend)
        anchor_ = cursor_;
    goalColumn_ = goal;
}

void EditText::Type(const std::string& characters) {
    if (HasSelection())
        Erase(SelectionStart(), SelectionEnd());
    int32_t at = Insert(cursor_, characters);
    anchor_ = cursor_ = at;
    goalColumn_ = -1;
}

void EditText::Backspace() {
    if (HasSelection()) {
        Erase(SelectionStart(), SelectionEnd());
        return;
    }
    if (cursor_ == 0)
        return;
    int32_t from = cursor_ - 1;
    // Takes the \r along with its \n, so one key press joins the lines.
    if (from > 0 && text_[size_t(from)] == '\n' && text_[size_t(from - 1)] == '\r')
        --from;
    Erase(from, cursor_);
    goalColumn_ = -1;
}

void EditText::DeleteForward() {
    if (HasSelection()) {
        Erase(SelectionStart(), SelectionEnd());
        return;
    }
    int32_t line = LineOf(cursor_);
    const EditLine& l = lines_[size_t(line)];
    // At a line's end this reaches the next line's start, so both bytes of a \r\n go together; at
    // the end of the text nothing is erased. It is worked out before Erase, whose Relayout
    // replaces the line that l refers to.
    int32_t to = cursor_ == l.start + l.length ? l.next : cursor_ + 1;
    Erase(cursor_, to);
    goalColumn_ = -1;
}

} // namespace qrx::shell
