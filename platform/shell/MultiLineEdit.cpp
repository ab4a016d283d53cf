// Multi-line edits: text without word wrap, tab stops, scroll bars, a
// selection by mouse and keyboard, an import buffer, and copying the
// selection (exactly those bytes) to the clipboard.

#include "platform/shell/Controls.h"
#include "platform/shell/Input.h"
#include "platform/shell/Window.h"
#include "platform/shell/private/ControlPaint.h"
#include "platform/shell/private/ControlProcs.h"
#include "platform/shell/private/EditText.h"

#include <algorithm>

namespace qrx::shell {

namespace {

// The state of one edit window, allocated at QM_CREATE, kept as a pointer in window word 0 and
// freed at QM_DESTROY. Positions in the text are byte offsets, and the scroll position is held
// apart from the cursor, so either can move alone.
struct EditData {
    EditText text;
    bool readOnly = false;
    // While false, Refresh does nothing, so a program can make many changes without a repaint for
    // each.
    bool updates = true;
    bool dragging = false;
    int32_t tabPels = 0;
    // Belongs to the program that set it. Only the pointer is kept, so the buffer must stay valid
    // for as long as imports are sent.
    char* importBuffer = nullptr;
    int32_t importSize = 0;
    // The 0-based line shown at the top of the text area.
    int32_t firstLine = 0;
    // How many pels of each line are scrolled out of view on the left.
    int32_t xOffset = 0;
    bool settingText = false; // our own SetWindowText, not a new content
};

// Null before QM_CREATE has stored the data and again after QM_DESTROY has cleared it.
EditData* DataOf(WindowHandle window) {
    return reinterpret_cast<EditData*>(QueryWindowWord(window, 0));
}

// Where the parts of the window lie, in its own coordinates with y growing upwards. It is computed
// anew whenever it is needed, so a change of size leaves nothing stale.
struct Layout {
    Rect text;
    Rect vertical;
    Rect horizontal;
    int32_t lineHeight = 0;
    int32_t visible = 1;
};

// Takes the border, then the scroll bars, off the window's rectangle, and what remains is the text
// area. The vertical bar must come first: the horizontal one ends at the already reduced right
// edge, and the vertical one is then raised above it, which leaves a free corner square.
Layout LayoutOf(WindowHandle window) {
    Layout l;
    Rect r;
    QueryWindowRect(window, &r);
    uint32_t style = WindowStyle(window);
    Rect inner = r;
    if (style & EDIT_BORDER)
        inner = {r.xLeft + 1, r.yBottom + 1, r.xRight - 1, r.yTop - 1};
    Rect body = inner;
    if (style & EDIT_VERTICAL_SCROLL) {
        l.vertical = {inner.xRight - SCROLL_BAR_SIZE, inner.yBottom, inner.xRight, inner.yTop};
        body.xRight -= SCROLL_BAR_SIZE;
    }
    if (style & EDIT_HORIZONTAL_SCROLL) {
        l.horizontal = {inner.xLeft, inner.yBottom, body.xRight, inner.yBottom + SCROLL_BAR_SIZE};
        body.yBottom += SCROLL_BAR_SIZE;
        l.vertical.yBottom += SCROLL_BAR_SIZE;
    }
    l.text = {body.xLeft + 2, body.yBottom, body.xRight - 2, body.yTop - 1};
    l.lineHeight = LineHeight();
    // Counts whole lines only: 100 pels at 16 a line give 6. At least 1 is answered, so scrolling
    // and paging still work in a window lower than one line.
    l.visible = std::max(1, (l.text.yTop - l.text.yBottom) / l.lineHeight);
    return l;
}

// The line without its break. `line` must be from 0 to LineCount() - 1.
std::string LineText(const EditText& t, int32_t line) {
    const EditLine& l = t.Lines()[size_t(line)];
    return t.Text().substr(size_t(l.start), size_t(l.length));
}

// Measures every line of the text, so the cost grows with the text, and Paint pays it each time a
// horizontal scroll bar is shown.
int32_t WidestLine(PsHandle ps, const EditData* data) {
    int32_t widest = 0;
    for (int32_t i = 0; i < data->text.LineCount(); ++i)
        widest = std::max(widest, TabbedTextWidth(ps, LineText(data->text, i), data->tabPels));
    return widest + 4;
}

void Refresh(WindowHandle window, const EditData* data) {
    if (data->updates)
        InvalidateRect(window, nullptr, false);
}

void KeepCursorVisible(WindowHandle window, EditData* data) {
    Layout l = LayoutOf(window);
    int32_t line = data->text.LineOf(data->text.Cursor());
    if (line < data->firstLine)
        data->firstLine = line;
    else if (line >= data->firstLine + l.visible)
        data->firstLine = line - l.visible + 1;
    PsHandle ps = GetPS(window);
    const EditLine& el = data->text.Lines()[size_t(line)];
    std::string before =
        data->text.Text().substr(size_t(el.start), size_t(data->text.Cursor() - el.start));
    int32_t x = TabbedTextWidth(ps, before, data->tabPels);
    ReleasePS(ps);
    int32_t width = l.text.xRight - l.text.xLeft;
    // With a width of 200, x = 250 at offset 0 gives 250 - 200 + 50 = 100, which shows the cursor
    // at 150. Going back, x = 80 at offset 100 gives 80 - 50 = 30.
    if (x < data->xOffset)
        data->xOffset = std::max(0, x - width / 4);
    else if (x >= data->xOffset + width)
        data->xOffset = x - width + width / 4;
}

// Draws in layers, each over the last: background and border, then for each line the selection
// bar, the text, the selected run again and the caret. The scroll bars come last, outside the text
// clip.
void Paint(WindowHandle window, EditData* data) {
    PsHandle ps = BeginPaint(window, nullptr);
    Rect r;
    QueryWindowRect(window, &r);
    Layout l = LayoutOf(window);
    FillRect(ps, &r, SYSTEM_COLOR_WINDOW);
    if (WindowStyle(window) & EDIT_BORDER)
        DrawOutline(ps, r, SYSTEM_COLOR_WINDOW_FRAME);
    FontMetrics m;
    QueryFontMetrics(ps, &m);
    const EditText& t = data->text;
    IntersectClipRect(ps, &l.text);
    int32_t selFrom = t.SelectionStart(), selTo = t.SelectionEnd();
    // Goes one row past the whole lines, so a line partly visible at the bottom is drawn too; the
    // clip cuts it off.
    for (int32_t row = 0; row <= l.visible; ++row) {
        int32_t line = data->firstLine + row;
        if (line >= t.LineCount())
            break;
        const EditLine& el = t.Lines()[size_t(line)];
        std::string text = LineText(t, line);
        int32_t top = l.text.yTop - row * l.lineHeight;
        int32_t x0 = l.text.xLeft - data->xOffset;
        // The selected part of this line; a selected break shows as a little room.
        int32_t a = std::clamp(selFrom, el.start, el.start + el.length) - el.start;
        int32_t b = std::clamp(selTo, el.start, el.start + el.length) - el.start;
        // A line starting at 10 with length 5 and a selection from 12 to 20 gives a = 2, b = 5 and
        // a selected break, since 20 lies past 15. For a line wholly outside the selection a and b
        // are equal and this is false. An empty line inside a selection still shows a bar, thanks
        // to the break.
        bool breakSelected = selFrom <= el.start + el.length && selTo > el.start + el.length;
        if (b > a || breakSelected) {
            int32_t xa = TabbedTextWidth(ps, text.substr(0, size_t(a)), data->tabPels);
            int32_t xb = TabbedTextWidth(ps, text.substr(0, size_t(b)), data->tabPels);
            if (breakSelected)
                xb += m.averageCharWidth;
            Rect sel{x0 + xa, top - l.lineHeight, x0 + xb, top};
            FillRect(ps, &sel, SYSTEM_COLOR_HIGHLIGHT);
        }
        SetColor(ps, SYSTEM_COLOR_WINDOW_TEXT);
        DrawTabbedText(ps, {x0, top - m.maxAscender}, text, data->tabPels);
        if (b > a) {
            // Redraw the selected run in the highlight text colour, clipped to it.
            int32_t xa = TabbedTextWidth(ps, text.substr(0, size_t(a)), data->tabPels);
            int32_t xb = TabbedTextWidth(ps, text.substr(0, size_t(b)), data->tabPels);
            // The whole line is drawn again from x0, not just the selected run, so tab positions
            // stay the same; the clip confines it to the run. The bounds are limited to the text
            // area because the selection may reach beyond it.
            Rect sel{std::max(x0 + xa, l.text.xLeft), top - l.lineHeight,
                     std::min(x0 + xb, l.text.xRight), top};
            if (sel.xRight > sel.xLeft) {
                IntersectClipRect(ps, &sel);
                SetColor(ps, SYSTEM_COLOR_HIGHLIGHT_TEXT);
                DrawTabbedText(ps, {x0, top - m.maxAscender}, text, data->tabPels);
                // Intersecting can only narrow the clip, so it has to be reset before the text
                // area's clip is set again for the following lines.
                ResetClipRect(ps);
                IntersectClipRect(ps, &l.text);
            }
        }
        // The caret is painted as part of the text, one pel wide, which is why a change of focus
        // has to repaint the window.
        if (!data->readOnly && QueryFocus() == window && t.LineOf(t.Cursor()) == line) {
            int32_t xc = x0 + TabbedTextWidth(ps, text.substr(0, size_t(t.Cursor() - el.start)),
                                              data->tabPels);
            Rect caret{xc, top - l.lineHeight, xc + 1, top};
            FillRect(ps, &caret, SYSTEM_COLOR_WINDOW_TEXT);
        }
    }
    // The scroll bars lie outside the text area and would be clipped away otherwise.
    ResetClipRect(ps);
    if (l.vertical.xRight > l.vertical.xLeft)
        DrawScrollBar(ps, l.vertical, true, {data->firstLine, l.visible, t.LineCount()});
    if (l.horizontal.xRight > l.horizontal.xLeft)
        DrawScrollBar(ps, l.horizontal, false,
                      {data->xOffset, l.text.xRight - l.text.xLeft, WidestLine(ps, data)});
    // Neither bar covers the square where they meet, so it is filled here.
    if (l.vertical.xRight > l.vertical.xLeft && l.horizontal.xRight > l.horizontal.xLeft) {
        Rect corner{l.vertical.xLeft, l.horizontal.yBottom, l.vertical.xRight, l.horizontal.yTop};
        FillRect(ps, &corner, SYSTEM_COLOR_BUTTON_FACE);
    }
    EndPaint(ps);
}

// Turns a mouse position into a text offset. Rows count downwards from the top edge: with the top
// at 100 and lines of 16, y = 99 is row 0 and y = 83 is row 1. Points above or below the text land
// on the nearest existing line.
int32_t OffsetAtPoint(WindowHandle window, const EditData* data, Point p) {
    Layout l = LayoutOf(window);
    int32_t row = (l.text.yTop - 1 - p.y) / l.lineHeight;
    // Integer division rounds towards zero, so a point just above the text would come out as row
    // 0. Row -1 lets a drag above the top edge reach the line before the first visible one, and so
    // scroll.
    if (p.y >= l.text.yTop)
        row = -1;
    int32_t line = std::clamp(data->firstLine + row, 0, data->text.LineCount() - 1);
    PsHandle ps = GetPS(window);
    int32_t column = TabbedTextIndexAt(ps, LineText(data->text, line), data->tabPels,
                                       p.x - l.text.xLeft + data->xOffset);
    ReleasePS(ps);
    return data->text.OffsetAt(line, column);
}

// Finishes an edit made by the user or through the clipboard: repaints and tells the owner.
// Importing and setting the window text do not come through here, so they send no
// EDIT_NOTIFY_CHANGE.
void Changed(WindowHandle window, EditData* data) {
    Refresh(window, data);
    Deliver(NotifyTarget(window), QM_CONTROL, MakeParam(WindowId(window), EDIT_NOTIFY_CHANGE),
            MParam(window));
}

// Without a selection the clipboard keeps what it had. The answer tells whether the text was
// really stored, and Cut depends on that.
bool Copy(const EditData* data) {
    if (!data->text.HasSelection())
        return false;
    return SetClipboardText(data->text.SelectedText());
}

bool Paste(WindowHandle window, EditData* data) {
    std::string clip;
    if (data->readOnly || !QueryClipboardText(&clip))
        return false;
    data->text.Type(clip);
    KeepCursorVisible(window, data);
    Changed(window, data);
    return true;
}

bool Cut(WindowHandle window, EditData* data) {
    // The copy has to succeed before anything is erased; otherwise a failing clipboard would lose
    // the selected text.
    if (data->readOnly || !Copy(data))
        return false;
    data->text.Erase(data->text.SelectionStart(), data->text.SelectionEnd());
    Changed(window, data);
    return true;
}

// Tries clipboard keys, then cursor movement, then editing. The first two come before the
// read-only test so that a read-only edit can still be browsed and copied from; Cut and Paste
// refuse by themselves. Keys not used here go to the default procedure.
MResult OnChar(WindowHandle window, EditData* data, MParam mp1, MParam mp2) {
    uint16_t flags = LowWord(mp1);
    if (flags & KEY_UP)
        return DefaultWindowProc(window, QM_CHAR, mp1, mp2);
    bool shift = flags & KEY_SHIFT, ctrl = flags & KEY_CTRL;
    uint16_t vkey = (flags & KEY_VIRTUAL) ? HighWord(mp2) : 0;
    char c = (flags & KEY_CHAR) ? char(LowWord(mp2)) : 0;
    using M = EditText::Move;
    Layout l = LayoutOf(window);
    auto move = [&](M m) {
        data->text.MoveCursor(m, shift);
        KeepCursorVisible(window, data);
        Refresh(window, data);
        return MResult(1);
    };
    // The clipboard keys answer 1 even when nothing was copied, cut or pasted, so the key counts
    // as handled either way.
    if (ctrl && (c == 'c' || c == 'C' || vkey == VKEY_INSERT))
        return Copy(data), 1;
    if (ctrl && (c == 'x' || c == 'X'))
        return Cut(window, data), 1;
    if (ctrl && (c == 'v' || c == 'V'))
        return Paste(window, data), 1;
    if (shift && vkey == VKEY_INSERT)
        return Paste(window, data), 1;
    if (shift && vkey == VKEY_DELETE)
        return Cut(window, data), 1;
    switch (vkey) {
    case VKEY_LEFT:
        return move(M::Left);
    case VKEY_RIGHT:
        return move(M::Right);
    case VKEY_UP:
        return move(M::Up);
    case VKEY_DOWN:
        return move(M::Down);
    case VKEY_HOME:
        return move(ctrl ? M::TextStart : M::LineStart);
    case VKEY_END:
        return move(ctrl ? M::TextEnd : M::LineEnd);
    case VKEY_PAGE_UP:
    case VKEY_PAGE_DOWN:
        // A page is one line less than the view, which keeps a line of context: 10 visible lines
        // move the cursor 9. The max keeps a one-line view moving. The view is adjusted once,
        // after all the steps.
        for (int32_t i = 0; i < std::max(1, l.visible - 1); ++i)
            data->text.MoveCursor(vkey == VKEY_PAGE_UP ? M::Up : M::Down, shift);
        KeepCursorVisible(window, data);
        Refresh(window, data);
        return 1;
    default:
        break;
    }
    if (data->readOnly)
        return DefaultWindowProc(window, QM_CHAR, mp1, mp2);
    if (vkey == VKEY_BACKSPACE || vkey == VKEY_DELETE) {
        vkey == VKEY_BACKSPACE ? data->text.Backspace() : data->text.DeleteForward();
        KeepCursorVisible(window, data);
        Changed(window, data);
        return 1;
    }
    if (vkey == VKEY_NEWLINE || vkey == VKEY_ENTER) {
        data->text.Type("\r\n");
        KeepCursorVisible(window, data);
        Changed(window, data);
        return 1;
    }
    // Space is let through by name because it can arrive with a virtual key as well as a
    // character. The cast matters where char is signed: a code page byte such as 0xE4 would be
    // negative there and fail the comparison with 0x20. Control characters and Alt combinations
    // are left to the default procedure.
    if (c != 0 && !ctrl && !(flags & KEY_ALT) && (vkey == 0 || vkey == VKEY_SPACE) &&
        uint8_t(c) >= 0x20) {
        data->text.Type(std::string(1, c));
        KeepCursorVisible(window, data);
        Changed(window, data);
        return 1;
    }
    return DefaultWindowProc(window, QM_CHAR, mp1, mp2);
}

// Puts a single line feed between lines, whatever break the text itself holds, and none after the
// last.
std::string ScriptText(const EditText& t) {
    std::string out;
    for (int32_t i = 0; i < t.LineCount(); ++i) {
        if (i > 0)
            out += '\n';
        out += LineText(t, i);
    }
    return out;
}

// A press is tested against the scroll bars first; a hit there moves only the view and starts no
// drag. A press in the text sets the cursor and begins a selection that lasts until the button is
// released or the capture is lost.
MResult OnMouse(WindowHandle window, EditData* data, MessageId msg, MParam mp1, MParam mp2) {
    Point p{LowShort(mp1), HighShort(mp1)};
    Layout l = LayoutOf(window);
    if (msg == QM_BUTTON1_DOWN) {
        if (IsWindowEnabled(window))
            SetFocus(window);
        if (Inside(l.vertical, p)) {
            int32_t first = ScrollBarClick(l.vertical, true,
                                           {data->firstLine, l.visible, data->text.LineCount()}, p);
            data->firstLine = first;
            Refresh(window, data);
            return 0;
        }
        if (Inside(l.horizontal, p)) {
            PsHandle ps = GetPS(window);
            int32_t total = WidestLine(ps, data);
            ReleasePS(ps);
            int32_t width = l.text.xRight - l.text.xLeft;
            // The horizontal bar works in units of 8 pels, so one step moves more than a single
            // pel. A width of 200 and a total of 800 are passed as 25 and 100; an answer of 30
            // becomes offset 240, limited to 800 - 200 = 600. Text narrower than the view stays at
            // 0.
            int32_t step =
                ScrollBarClick(l.horizontal, false, {data->xOffset / 8, width / 8, total / 8}, p);
            data->xOffset = std::clamp(step * 8, 0, std::max(0, total - width));
            Refresh(window, data);
            return 0;
        }
        int32_t at = OffsetAtPoint(window, data, p);
        bool extend = HighWord(mp2) & KEY_SHIFT;
        // A plain click puts anchor and cursor at the same place, which is an empty selection.
        // With Shift the old anchor stays and the selection stretches to the click.
        data->text.Select(extend ? data->text.Anchor() : at, at);
        data->dragging = true;
        // With the capture, moves and the release still arrive when the pointer leaves the window.
        SetCapture(window);
        Refresh(window, data);
        return 0;
    }
    if (msg == QM_MOUSE_MOVE && data->dragging) {
        data->text.Select(data->text.Anchor(), OffsetAtPoint(window, data, p));
        // Dragging past an edge puts the cursor outside the view, and this scrolls after it.
        KeepCursorVisible(window, data);
        Refresh(window, data);
        return 0;
    }
    if (msg == QM_BUTTON1_UP && data->dragging) {
        data->dragging = false;
        SetCapture(NO_WINDOW);
        return 0;
    }
    return DefaultWindowProc(window, msg, mp1, mp2);
}

} // namespace

MResult EditProc(WindowHandle window, MessageId msg, MParam mp1, MParam mp2) {
    EditData* data = DataOf(window);
    // Messages that arrive before creation or after destruction find no data and get the default
    // treatment. Every case below except QM_CREATE can therefore rely on `data`.
    if (!data && msg != QM_CREATE)
        return DefaultWindowProc(window, msg, mp1, mp2);
    switch (msg) {
    case QM_CREATE: {
        data = new EditData;
        data->readOnly = WindowStyle(window) & EDIT_READ_ONLY;
        data->text.SetText(TextOf(window));
        SetWindowWord(window, 0, reinterpret_cast<uintptr_t>(data));
        return 0;
    }
    case QM_DESTROY:
        delete data;
        // Clearing the word makes later messages take the default path above instead of using
        // freed memory.
        SetWindowWord(window, 0, 0);
        return 0;
    case QM_PAINT:
        Paint(window, data);
        return 0;
    case QM_TEXT_CHANGED:
        if (!data->settingText) {
            data->text.SetText(TextOf(window));
            // New content may be shorter or narrower, so the old scroll position no longer
            // applies.
            data->firstLine = data->xOffset = 0;
            Refresh(window, data);
        }
        return 0;
    case QM_EDIT_SET_IMPORT_BUFFER:
        data->importBuffer = ParamPointer<char>(mp1);
        data->importSize = int32_t(mp2);
        return data->importBuffer ? 1 : 0;
    case QM_EDIT_IMPORT: {
        auto* offset = ParamPointer<int32_t>(mp1);
        if (!offset || !data->importBuffer)
            return 0;
        // Takes at most the requested count, never beyond the buffer's size, and stops at a zero
        // byte: a request for 100 from a 64 byte buffer with a zero at index 20 inserts 20 bytes.
        // The caller's offset is replaced by what Insert returns, while the message answers the
        // number of bytes taken.
        int32_t most = std::min(int32_t(mp2), data->importSize);
        int32_t length = 0;
        while (length < most && data->importBuffer[length] != '\0')
            ++length;
        *offset = data->text.Insert(*offset, std::string(data->importBuffer, size_t(length)));
        Refresh(window, data);
        return MResult(length);
    }
    case QM_EDIT_SET_TAB_STOP:
        data->tabPels = std::max(0, int32_t(mp1));
        Refresh(window, data);
        return 1;
    case QM_SET_UPDATES:
        data->updates = mp1 != 0;
        // One repaint makes up for all those suppressed while updates were off.
        if (data->updates)
            InvalidateRect(window, nullptr, false);
        return 1;
    case QM_EDIT_COPY:
        return Copy(data) ? 1 : 0;
    case QM_EDIT_CUT:
        return Cut(window, data) ? 1 : 0;
    case QM_EDIT_PASTE:
        return Paste(window, data) ? 1 : 0;
    case QM_EDIT_SET_SELECTION:
        // mp1 is the anchor and mp2 the cursor, so the view follows the end given in mp2.
        data->text.Select(int32_t(uint32_t(mp1)), int32_t(uint32_t(mp2)));
        KeepCursorVisible(window, data);
        Refresh(window, data);
        return 1;
    case QM_EDIT_QUERY_SELECTION:
        // Either pointer may be null when the caller wants only one end.
        if (auto* anchor = ParamPointer<int32_t>(mp1))
            *anchor = data->text.Anchor();
        if (auto* cursor = ParamPointer<int32_t>(mp2))
            *cursor = data->text.Cursor();
        return 1;
    case QM_EDIT_QUERY_TEXT:
        if (auto* out = ParamPointer<std::string>(mp1))
            *out = data->text.Text();
        return 1;
    case QM_EDIT_SET_READ_ONLY:
        data->readOnly = mp1 != 0;
        Refresh(window, data);
        return 1;
    case QM_EDIT_QUERY_LENGTH:
        return MResult(data->text.Length());
    case QM_EDIT_SET_FIRST_LINE:
        // Any line may be put at the top, even the last one. The wheel stops earlier: with 100
        // lines and 20 visible it goes no further than 80, while this allows 99.
        data->firstLine = std::clamp(int32_t(mp1), 0, data->text.LineCount() - 1);
        Refresh(window, data);
        return 1;
    case QM_EDIT_QUERY_FIRST_LINE:
        return MResult(data->firstLine);
    case QM_CHAR:
        return OnChar(window, data, mp1, mp2);
    case QM_MOUSE_WHEEL: {
        // Scrolls the view only, as the scroll bar does: the cursor stays.
        Layout l = LayoutOf(window);
        int32_t last = std::max(0, data->text.LineCount() - l.visible);
        data->firstLine = std::clamp(data->firstLine + WheelLines(mp2), 0, last);
        Refresh(window, data);
        return 1;
    }
    case QM_BUTTON1_DOWN:
    case QM_MOUSE_MOVE:
    case QM_BUTTON1_UP:
        return OnMouse(window, data, msg, mp1, mp2);
    case QM_CAPTURE_LOST:
        // Ends a drag whose button release will not arrive here because the capture has gone
        // elsewhere.
        data->dragging = false;
        return 0;
    case QM_FOCUS_CHANGE:
    case QM_ENABLE:
    case QM_SIZE:
        // Calls InvalidateRect directly, so these changes repaint even while updates are switched
        // off.
        InvalidateRect(window, nullptr, false);
        return 0;
    case QM_SCRIPT_ROLE:
        return MakeParam(SCRIPT_ROLE_EDIT, 0);
    case QM_SCRIPT_TEXT:
        *ParamPointer<std::string>(mp1) = ScriptText(data->text);
        return 1;
    default:
        return DefaultWindowProc(window, msg, mp1, mp2);
    }
}

} // namespace qrx::shell
