// List boxes: lines of text with a single or multiple selection, a
// vertical scroll bar and, by style, a horizontal one; filled and queried
// through messages from any thread.

#include "platform/shell/Controls.h"
#include "platform/shell/Window.h"
#include "platform/shell/private/ControlPaint.h"
#include "platform/shell/private/ControlProcs.h"
#include "platform/shell/private/ListModel.h"

#include <algorithm>

namespace qrx::shell {

namespace {

// One per list box: made in QM_CREATE, kept in window word 0 and freed in QM_DESTROY. While
// `updates` is false the model still changes, but Refresh asks for no repaint.
struct ListData {
    explicit ListData(bool multiple) : model(multiple) {}
    ListModel model;
    bool updates = true;
    int32_t xOffset = 0; // pels scrolled sideways
};

ListData* DataOf(WindowHandle window) {
    return reinterpret_cast<ListData*>(QueryWindowWord(window, 0));
}

struct Layout {
    Rect items;    // where lines are drawn
    Rect vertical; // scroll bars (empty when absent)
    Rect horizontal;
    int32_t itemHeight = 0;
    int32_t visible = 1; // whole lines that fit
};

// Computed afresh on each call from the window's size and style, so painting, clicks and keys
// agree on the geometry. A frame one pel wide is left on all sides.
Layout LayoutOf(WindowHandle window) {
    Layout l;
    Rect r;
    QueryWindowRect(window, &r);
    Rect inner{r.xLeft + 1, r.yBottom + 1, r.xRight - 1, r.yTop - 1};
    l.vertical = {inner.xRight - SCROLL_BAR_SIZE, inner.yBottom, inner.xRight, inner.yTop};
    l.items = {inner.xLeft, inner.yBottom, inner.xRight - SCROLL_BAR_SIZE, inner.yTop};
    if (WindowStyle(window) & LIST_HORIZONTAL_SCROLL) {
        l.horizontal = {inner.xLeft, inner.yBottom, inner.xRight - SCROLL_BAR_SIZE,
                        inner.yBottom + SCROLL_BAR_SIZE};
        // The lines and the vertical bar both make room for the horizontal bar, leaving a corner
        // square at the lower right that Paint fills.
        l.items.yBottom += SCROLL_BAR_SIZE;
        l.vertical.yBottom += SCROLL_BAR_SIZE;
    }
    l.itemHeight = LineHeight() + 1;
    // An area 50 high with lines of 16 holds 3 whole lines. The minimum of 1 keeps a page from
    // being zero in a very low box.
    l.visible = std::max(1, (l.items.yTop - l.items.yBottom) / l.itemHeight);
    return l;
}

// Measures every line on each call, so its cost grows with the list. The extra 4 covers the indent
// of 2 that Paint uses on the left and as much again on the right.
int32_t WidestLine(WindowHandle window, const ListModel& model) {
    PsHandle ps = GetPS(window);
    int32_t widest = 0;
    for (int32_t i = 0; i < model.Count(); ++i)
        widest = std::max(widest, TextWidth(ps, model.Text(i).c_str(), -1));
    ReleasePS(ps);
    return widest + 4;
}

void Refresh(WindowHandle window, const ListData* data) {
    if (data->updates)
        InvalidateRect(window, nullptr, false);
}

// Callers finish their model changes and Refresh first, so a receiver that queries the list sees
// the new state. They also leave ListData alone afterwards; keep it so, because a receiver may
// destroy the window and QM_DESTROY frees the data.
void Notify(WindowHandle window, uint16_t code) {
    Deliver(NotifyTarget(window), QM_CONTROL, MakeParam(WindowId(window), code), MParam(window));
}

void Paint(WindowHandle window, ListData* data) {
    PsHandle ps = BeginPaint(window, nullptr);
    Rect r;
    QueryWindowRect(window, &r);
    Layout l = LayoutOf(window);
    DrawOutline(ps, r, SYSTEM_COLOR_WINDOW_FRAME);
    FillRect(ps, &l.items, SYSTEM_COLOR_WINDOW);
    FontMetrics m;
    QueryFontMetrics(ps, &m);
    const ListModel& model = data->model;
    bool focused = QueryFocus() == window;
    IntersectClipRect(ps, &l.items);
    // One row more than fits whole is drawn, to show a partly visible last line; the clip
    // rectangle cuts it off at the edge.
    for (int32_t row = 0; row < l.visible + 1; ++row) {
        int32_t index = model.Top() + row;
        if (!model.Valid(index))
            break;
        // The y axis points up, so rows count down from the top: with yTop 100 and lines of 16,
        // row 0 spans 84 to 100 and row 1 spans 68 to 84.
        Rect line{l.items.xLeft, l.items.yTop - (row + 1) * l.itemHeight, l.items.xRight,
                  l.items.yTop - row * l.itemHeight};
        bool selected = model.IsSelected(index);
        if (selected)
            FillRect(ps, &line, SYSTEM_COLOR_HIGHLIGHT);
        SetColor(ps, selected ? SYSTEM_COLOR_HIGHLIGHT_TEXT : SYSTEM_COLOR_WINDOW_TEXT);
        Point at{line.xLeft + 2 - data->xOffset, line.yBottom + m.maxDescender + 1};
        DrawString(ps, at, model.Text(index).c_str(), -1);
        if (focused && index == model.Cursor())
            DrawDottedOutline(ps, line,
                              selected ? SYSTEM_COLOR_HIGHLIGHT_TEXT : SYSTEM_COLOR_WINDOW_TEXT);
    }
    // The scroll bars lie outside the items area and would be clipped away without this.
    ResetClipRect(ps);
    DrawScrollBar(ps, l.vertical, true, {model.Top(), l.visible, model.Count()});
    if (l.horizontal.xRight > l.horizontal.xLeft) {
        int32_t width = l.items.xRight - l.items.xLeft;
        DrawScrollBar(ps, l.horizontal, false, {data->xOffset, width, WidestLine(window, model)});
        Rect corner{l.vertical.xLeft, l.horizontal.yBottom, l.vertical.xRight, l.horizontal.yTop};
        FillRect(ps, &corner, SYSTEM_COLOR_BUTTON_FACE);
    }
    EndPaint(ps);
}

// Senders may pass -1 as 16 or 32 bits; 0x0000FFFF and 0xFFFFFFFF both come out as -1.
int32_t IndexParam(MParam mp) {
    if (LowWord(mp) == 0xFFFF && HighWord(mp) == 0)
        return -1; // a 16-bit -1
    return int32_t(uint32_t(mp));
}

// Going through uint32_t keeps a negative answer to 32 bits: -1 becomes 0xFFFFFFFF and is not
// sign-extended if MResult is wider.
MResult Answer(int32_t value) {
    return MResult(uint32_t(value));
}

// Serves a single press and a double click. The bars are tested before the lines, and a hit on a
// bar scrolls without touching the selection or sending a notification.
void OnButtonDown(WindowHandle window, ListData* data, MParam mp1, bool twice) {
    Point p{LowShort(mp1), HighShort(mp1)};
    Layout l = LayoutOf(window);
    if (IsWindowEnabled(window))
        SetFocus(window);
    if (Inside(l.vertical, p)) {
        int32_t top = ScrollBarClick(l.vertical, true,
                                     {data->model.Top(), l.visible, data->model.Count()}, p);
        data->model.SetTop(top, l.visible);
        Refresh(window, data);
        return;
    }
    if (Inside(l.horizontal, p)) {
        int32_t width = l.items.xRight - l.items.xLeft;
        ScrollState s{data->xOffset, width, WidestLine(window, data->model)};
        int32_t before = data->xOffset;
        // The bar works in steps of 8 pels, matching the arrow keys in OnChar. With offset 80,
        // width 200 and total 500 it gets 10, 25 and 62; an answer of 11 sets the offset to 88.
        int32_t step = ScrollBarClick(l.horizontal, false, {before / 8, width / 8, s.total / 8}, p);
        // The inner max keeps the upper bound from going below 0 when all lines fit, as std::clamp
        // needs ordered bounds.
        data->xOffset = std::clamp(step * 8, 0, std::max(0, s.total - width));
        Refresh(window, data);
        return;
    }
    if (!Inside(l.items, p))
        return;
    // Inverse of the row placement in Paint; the -1 is there because yTop is exclusive. With yTop
    // 100 and lines of 16, y 99 to 84 hit row 0 and y 83 hits row 1.
    int32_t index = data->model.Top() + (l.items.yTop - 1 - p.y) / l.itemHeight;
    if (!data->model.Valid(index))
        return;
    // The first press of the pair has already been through Click, so a line that is selected by
    // now is not clicked again. Only LIST_NOTIFY_ENTER goes out here, even if Click changes the
    // selection.
    if (twice) {
        data->model.SetCursor(index);
        if (!data->model.IsSelected(index))
            data->model.Click(index);
        Refresh(window, data);
        Notify(window, LIST_NOTIFY_ENTER);
        return;
    }
    bool changed = data->model.Click(index);
    Refresh(window, data);
    if (changed)
        Notify(window, LIST_NOTIFY_SELECT);
}

// Takes presses of virtual keys without Alt; everything else, releases and plain characters
// included, goes to the default procedure. The answer 1 marks a key as used.
MResult OnChar(WindowHandle window, ListData* data, MParam mp1, MParam mp2) {
    uint16_t flags = LowWord(mp1);
    if ((flags & KEY_UP) || !(flags & KEY_VIRTUAL) || (flags & KEY_ALT))
        return DefaultWindowProc(window, QM_CHAR, mp1, mp2);
    Layout l = LayoutOf(window);
    using K = ListModel::Key;
    K key;
    switch (HighWord(mp2)) {
    case VKEY_UP:
        key = K::Up;
        break;
    case VKEY_DOWN:
        key = K::Down;
        break;
    case VKEY_HOME:
        key = K::Home;
        break;
    case VKEY_END:
        key = K::End;
        break;
    case VKEY_PAGE_UP:
        key = K::PageUp;
        break;
    case VKEY_PAGE_DOWN:
        key = K::PageDown;
        break;
    case VKEY_SPACE:
        key = K::Space;
        break;
    case VKEY_LEFT:
    case VKEY_RIGHT:
        if (WindowStyle(window) & LIST_HORIZONTAL_SCROLL) {
            int32_t width = l.items.xRight - l.items.xLeft;
            // Same limit as for a click on the bar: the offset ends where the widest line's right
            // edge meets the edge of the area.
            int32_t most = std::max(0, WidestLine(window, data->model) - width);
            int32_t step = HighWord(mp2) == VKEY_LEFT ? -8 : 8;
            data->xOffset = std::clamp(data->xOffset + step, 0, most);
            Refresh(window, data);
            return 1;
        }
        return DefaultWindowProc(window, QM_CHAR, mp1, mp2);
    case VKEY_ENTER:
    case VKEY_NEWLINE:
        // The owner is notified, yet the key still goes on to the default procedure and that
        // answer is returned.
        Notify(window, LIST_NOTIFY_ENTER);
        return DefaultWindowProc(window, QM_CHAR, mp1, mp2);
    default:
        return DefaultWindowProc(window, QM_CHAR, mp1, mp2);
    }
    // The page keys need the number of visible lines. The repaint is unconditional, because the
    // cursor can move without the selection changing.
    bool changed = data->model.Press(key, l.visible);
    Refresh(window, data);
    if (changed)
        Notify(window, LIST_NOTIFY_SELECT);
    return 1;
}

// Line breaks go between lines only: "a" and "b" give "a\nb" with none at the end.
std::string Joined(const ListModel& model) {
    std::string out;
    for (int32_t i = 0; i < model.Count(); ++i) {
        if (i > 0)
            out += '\n';
        out += model.Text(i);
    }
    return out;
}

} // namespace

// Without data, before QM_CREATE or after QM_DESTROY, messages go to the default procedure, so the
// cases below can use `data` unchecked.
MResult ListBoxProc(WindowHandle window, MessageId msg, MParam mp1, MParam mp2) {
    ListData* data = DataOf(window);
    if (!data && msg != QM_CREATE)
        return DefaultWindowProc(window, msg, mp1, mp2);
    switch (msg) {
    case QM_CREATE:
        // LIST_MULTIPLE is read only here and fixed for the life of the model, whereas
        // LIST_HORIZONTAL_SCROLL is looked up whenever it is needed.
        data = new ListData((WindowStyle(window) & LIST_MULTIPLE) != 0);
        SetWindowWord(window, 0, reinterpret_cast<uintptr_t>(data));
        return 0;
    case QM_DESTROY:
        delete data;
        // Clearing the word keeps a later message from reaching the freed data.
        SetWindowWord(window, 0, 0);
        return 0;
    case QM_PAINT:
        Paint(window, data);
        return 0;
    case QM_LIST_INSERT: {
        const char* text = ParamPointer<const char>(mp2);
        if (!text)
            return Answer(LIST_NONE);
        int32_t index = IndexParam(mp1);
        // A negative index appends. The answer is the position Insert reports, or LIST_NONE for
        // null text.
        int32_t at = data->model.Insert(index < 0 ? LIST_END : index, text);
        Refresh(window, data);
        return Answer(at);
    }
    case QM_LIST_DELETE:
        data->model.Delete(IndexParam(mp1));
        Refresh(window, data);
        // Answers the number of lines left, not whether a line was deleted.
        return Answer(data->model.Count());
    case QM_LIST_DELETE_ALL:
        data->model.DeleteAll();
        // An old sideways offset could hide the start of shorter lines added next.
        data->xOffset = 0;
        Refresh(window, data);
        return 1;
    case QM_LIST_SELECT: {
        int32_t index = IndexParam(mp1);
        bool done = true;
        // LIST_NONE with mp2 0 clears the whole selection. The cursor moves only when a line was
        // selected, and no notification is sent: the sender knows what it changed.
        if (index == LIST_NONE && mp2 == 0)
            data->model.DeselectAll();
        else
            done = data->model.Select(index, mp2 != 0);
        if (done && mp2 != 0)
            data->model.SetCursor(index);
        Refresh(window, data);
        return done ? 1 : 0;
    }
    case QM_LIST_NEXT_SELECTED:
        return Answer(data->model.NextSelected(IndexParam(mp1)));
    case QM_LIST_COUNT:
        return Answer(data->model.Count());
    case QM_LIST_QUERY_TEXT: {
        int32_t index = IndexParam(mp1);
        auto* out = ParamPointer<std::string>(mp2);
        if (!out || !data->model.Valid(index))
            return 0;
        *out = data->model.Text(index);
        return 1;
    }
    case QM_LIST_SET_TEXT: {
        const char* text = ParamPointer<const char>(mp2);
        bool done = text && data->model.SetText(IndexParam(mp1), text);
        Refresh(window, data);
        return done ? 1 : 0;
    }
    case QM_LIST_SET_TOP:
        data->model.SetTop(IndexParam(mp1), LayoutOf(window).visible);
        Refresh(window, data);
        return 1;
    case QM_LIST_QUERY_TOP:
        // An empty list answers LIST_NONE, so that its top is not taken for the index of a real
        // line.
        return Answer(data->model.Count() ? data->model.Top() : LIST_NONE);
    case QM_LIST_QUERY_CURSOR:
        return Answer(data->model.Cursor());
    case QM_SET_UPDATES:
        data->updates = mp1 != 0;
        // Changes made while updates were off asked for no repaint, so one repaint of the whole
        // box catches up on all of them.
        if (data->updates)
            InvalidateRect(window, nullptr, false);
        return 1;
    case QM_BUTTON1_DOWN:
    case QM_BUTTON1_DOUBLE:
        OnButtonDown(window, data, mp1, msg == QM_BUTTON1_DOUBLE);
        return 0;
    case QM_CHAR:
        return OnChar(window, data, mp1, mp2);
    case QM_MOUSE_WHEEL: {
        // Scrolls the view only: the cursor and the selection stay.
        Layout l = LayoutOf(window);
        data->model.SetTop(data->model.Top() + WheelLines(mp2), l.visible);
        Refresh(window, data);
        return 1;
    }
    case QM_FOCUS_CHANGE:
    case QM_ENABLE:
    case QM_SIZE:
        // Bypasses Refresh, so these changes ask for a repaint even while updates are off.
        InvalidateRect(window, nullptr, false);
        return 0;
    case QM_SCRIPT_ROLE:
        return MakeParam(SCRIPT_ROLE_LIST_BOX, 0);
    case QM_SCRIPT_TEXT:
        *ParamPointer<std::string>(mp1) = Joined(data->model);
        return 1;
    // Replaces the selection on behalf of a script and, unlike QM_LIST_SELECT, notifies the owner
    // as a user's choice would. If SetSelection refuses the lines, there is neither a repaint nor
    // a notification.
    case QM_SCRIPT_SELECT: {
        const auto* lines = ParamPointer<const std::vector<int32_t>>(mp1);
        if (!lines || !data->model.SetSelection(*lines))
            return 0;
        Refresh(window, data);
        Notify(window, LIST_NOTIFY_SELECT);
        return 1;
    }
    default:
        return DefaultWindowProc(window, msg, mp1, mp2);
    }
}

} // namespace qrx::shell
