#pragma once
// The lines and the selection of a list box, without any window: what the
// list box control keeps and how clicks and keys change it. Internal.

#include <cstdint>
#include <string>
#include <vector>

namespace qrx::shell {

constexpr int32_t LIST_NONE = -1; // "no line"; also "from the start" for NextSelected

class ListModel {
  public:
    explicit ListModel(bool multiple = false) : multiple_(multiple) {}

    bool Multiple() const { return multiple_; }
    int32_t Count() const { return int32_t(lines_.size()); }
    const std::string& Text(int32_t index) const { return lines_[size_t(index)].text; }
    bool Valid(int32_t index) const { return index >= 0 && index < Count(); }

    // Inserts before `index` (LIST_NONE or Count(): at the end); answers the
    // new line's index. Lines after it move down; so do the cursor and top.
    int32_t Insert(int32_t index, const std::string& text);
    bool Delete(int32_t index);
    void DeleteAll();
    bool SetText(int32_t index, const std::string& text);

    // Selects or deselects one line; in a single-selection list selecting a
    // line deselects the other. False for an index out of range.
    bool Select(int32_t index, bool selected);
    void DeselectAll();
    bool IsSelected(int32_t index) const { return Valid(index) && lines_[size_t(index)].selected; }
    // The first selected line after `after` (LIST_NONE: from the first
    // line), or LIST_NONE when there is none.
    int32_t NextSelected(int32_t after) const;
    std::vector<int32_t> Selection() const;
    // Makes exactly `lines` the selection; false (nothing changed) when a
    // line is out of range or a single-selection list is given several.
    bool SetSelection(const std::vector<int32_t>& lines);

    int32_t Cursor() const { return cursor_; }
    void SetCursor(int32_t index);
    int32_t Top() const { return top_; }
    // Scrolls so that `top` is the first visible line (clamped).
    void SetTop(int32_t top, int32_t visibleLines);
    void ScrollIntoView(int32_t index, int32_t visibleLines);

    // A click on a line: a single-selection list selects it, a multiple
    // one toggles it; the cursor goes there. Answers true when the
    // selection changed.
    bool Click(int32_t index);
    // Up, Down, Home, End, Page Up, Page Down move the cursor (and the
    // selection of a single-selection list); Space toggles the cursor's line
    // of a multiple-selection list. Answers true when the selection changed.
    enum class Key { Up, Down, Home, End, PageUp, PageDown, Space };
    bool Press(Key key, int32_t visibleLines);

  private:
    struct Line {
        std::string text;
        bool selected = false;
    };
    std::vector<Line> lines_;
    bool multiple_;
    int32_t cursor_ = LIST_NONE;
    int32_t top_ = 0;
};

} // namespace qrx::shell
