#pragma once
// The text, lines and selection of a multi-line edit, without any window.
// The text is kept exactly as given (code page bytes): "\r\n" and "\n"
// both end a line, and a selection is a byte range of the text, so copying
// it gives back exactly what was imported. Internal.

#include <cstdint>
#include <string>
#include <vector>

namespace qrx::shell {

struct EditLine {
    int32_t start = 0;  // offset of the first byte
    int32_t length = 0; // bytes before the line break
    int32_t next = 0;   // offset of the next line (after the break)
};

class EditText {
  public:
    const std::string& Text() const { return text_; }
    int32_t Length() const { return int32_t(text_.size()); }
    void SetText(const std::string& text);

    // Inserts `data` at `offset` (clamped to the text; never inside a
    // "\r\n") and answers the offset just after it.
    int32_t Insert(int32_t offset, const std::string& data);
    // Removes [from, to) after clamping; answers the bytes removed.
    int32_t Erase(int32_t from, int32_t to);

    const std::vector<EditLine>& Lines() const { return lines_; }
    int32_t LineCount() const { return int32_t(lines_.size()); }
    // The line that holds `offset` (a break belongs to its line).
    int32_t LineOf(int32_t offset) const;
    // The offset of `column` bytes into `line`, clamped to the line.
    int32_t OffsetAt(int32_t line, int32_t column) const;

    // The selection runs from the anchor to the cursor (either order).
    int32_t Anchor() const { return anchor_; }
    int32_t Cursor() const { return cursor_; }
    void Select(int32_t anchor, int32_t cursor);
    bool HasSelection() const { return anchor_ != cursor_; }
    int32_t SelectionStart() const { return anchor_ < cursor_ ? anchor_ : cursor_; }
    int32_t SelectionEnd() const { return anchor_ < cursor_ ? cursor_ : anchor_; }
    std::string SelectedText() const;

    // Cursor keys; with `extend` the anchor stays (Shift), otherwise the
    // selection collapses at the new cursor.
    enum class Move { Left, Right, Up, Down, LineStart, LineEnd, TextStart, TextEnd };
    void MoveCursor(Move move, bool extend);

    // Typing (replaces the selection), Backspace and Delete.
    void Type(const std::string& characters);
    void Backspace();
    void DeleteForward();

  private:
    int32_t Clamp(int32_t offset) const;
    void Relayout();

    std::string text_;
    std::vector<EditLine> lines_{EditLine{}};
    int32_t anchor_ = 0;
    int32_t cursor_ = 0;
    int32_t goalColumn_ = -1; // kept across Up and Down
};

} // namespace qrx::shell
