// The title bar of a frame: the frame's title, active or not, the
// minimise and maximise (or restore) buttons at its right end, and a drag
// that moves the frame.

#include "platform/shell/Frame.h"
#include "platform/shell/Input.h"
#include "platform/shell/Queue.h"
#include "platform/shell/Window.h"
#include "platform/shell/private/ControlPaint.h"
#include "platform/shell/private/ControlProcs.h"
#include "platform/shell/private/FrameData.h"

namespace qrx::shell {

namespace {

// `start` and `from` hold the pointer and the frame position at the moment of the press; they mean
// something only while `dragging` is set.
struct TitleData {
    bool dragging = false;
    Point start{};
    WindowPos from{};
};

TitleData* DataOf(WindowHandle window) {
    return reinterpret_cast<TitleData*>(QueryWindowWord(window, 0));
}

// The buttons at the right end: maximise (or restore) rightmost, then minimise.
struct Buttons {
    Rect minimize{}, maximize{};
    bool hasMinimize = false, hasMaximize = false;
};

// Painting and hit testing both ask here, so a click lands on what is drawn. Buttons are squares
// as high as the bar: at 200 by 20, maximise gets {180, 0, 200, 20} and minimise {160, 0, 180,
// 20}. Without maximise, minimise moves to the right end.
Buttons ButtonsOf(WindowHandle title) {
    Buttons b;
    WindowHandle frame = ParentOf(title);
    uint32_t flags = QueryFrameFlags(frame);
    Rect r;
    QueryWindowRect(title, &r);
    int32_t size = r.yTop - r.yBottom;
    int32_t x = r.xRight;
    if (flags & FRAME_MAXIMIZE) {
        b.maximize = {x - size, 0, x, size};
        b.hasMaximize = true;
        x -= size;
    }
    if (flags & FRAME_MINIMIZE) {
        b.minimize = {x - size, 0, x, size};
        b.hasMinimize = true;
    }
    return b;
}

void DrawButton(PsHandle ps, const Rect& r, uint16_t bitmapId) {
    // The face is one pel smaller on each side, so the title colour shows as a gap around it.
    Rect face{r.xLeft + 1, r.yBottom + 1, r.xRight - 1, r.yTop - 1};
    FillRect(ps, &face, SYSTEM_COLOR_BUTTON_FACE);
    DrawBevel(ps, face, true, 1);
    BitmapHandle bitmap = QuerySystemBitmap(bitmapId);
    int32_t w = 0, h = 0;
    if (bitmap && QueryBitmapSize(bitmap, &w, &h))
        DrawBitmap(ps, bitmap,
                   {face.xLeft + (face.xRight - face.xLeft - w) / 2,
                    face.yBottom + (face.yTop - face.yBottom - h) / 2});
}

void Paint(WindowHandle title) {
    PsHandle ps = BeginPaint(title, nullptr);
    Rect r;
    QueryWindowRect(title, &r);
    WindowHandle frame = ParentOf(title);
    bool active = QueryActiveWindow() == frame;
    FillRect(ps, &r, active ? SYSTEM_COLOR_ACTIVE_TITLE : SYSTEM_COLOR_INACTIVE_TITLE);
    Buttons b = ButtonsOf(title);
    int32_t right = r.xRight;
    if (b.hasMaximize) {
        DrawButton(ps, b.maximize,
                   IsFrameMaximized(frame) ? SYSTEM_BITMAP_RESTORE : SYSTEM_BITMAP_MAXIMIZE);
        // `right` ends up as the left edge of the leftmost button, the limit for the title text.
        right = b.maximize.xLeft;
    }
    if (b.hasMinimize) {
        DrawButton(ps, b.minimize, SYSTEM_BITMAP_MINIMIZE);
        right = b.minimize.xLeft;
    }
    std::string text = TextOf(frame);
    FontMetrics m;
    QueryFontMetrics(ps, &m);
    int32_t w = TextWidth(ps, text.c_str(), int32_t(text.size()));
    // Centres the title in the room left of the buttons. With right = 160, a width of 100 starts
    // at 30; a width of 200 would start at -20, so it starts at 2 and loses its end.
    int32_t x = std::max(2, (right - w) / 2);
    // With a bar height of 20, line height 14 and descender 3 the baseline is at 3 + 3 = 6.
    int32_t baseline = (r.yTop - m.maxBaselineExtent) / 2 + m.maxDescender;
    Rect clip{0, 0, right, r.yTop};
    // Keeps a long title off the buttons. It comes after they are drawn, since the clip would cut
    // them away too.
    IntersectClipRect(ps, &clip);
    SetColor(ps, active ? SYSTEM_COLOR_TITLE_TEXT : SYSTEM_COLOR_INACTIVE_TITLE_TEXT);
    DrawString(ps, {x, baseline}, text.c_str(), int32_t(text.size()));
    EndPaint(ps);
}

// Activates the frame first, then tries the buttons, and starts a drag only if neither was hit.
void OnDown(WindowHandle title, TitleData* data, Point p) {
    WindowHandle frame = ParentOf(title);
    SetActiveWindow(frame);
    Buttons b = ButtonsOf(title);
    if (b.hasMaximize && Inside(b.maximize, p)) {
        SendMessage(frame, QM_SYSTEM_COMMAND,
                    IsFrameMaximized(frame) ? SYSTEM_COMMAND_RESTORE : SYSTEM_COMMAND_MAXIMIZE,
                    MakeParam(COMMAND_FROM_BUTTON, 1));
        return;
    }
    if (b.hasMinimize && Inside(b.minimize, p)) {
        SendMessage(frame, QM_SYSTEM_COMMAND, SYSTEM_COMMAND_MINIMIZE,
                    MakeParam(COMMAND_FROM_BUTTON, 1));
        return;
    }
    // Tested after the buttons, so they still work on a frame that may not be moved.
    if (QueryFrameFlags(frame) & FRAME_NO_MOVE)
        return;
    data->dragging = true;
    // `p` is relative to the bar, which travels with the frame during the drag, so the pointer
    // position is queried instead as a fixed reference.
    data->start = QueryPointerPosition();
    QueryWindowPos(frame, &data->from);
    // The capture keeps mouse messages coming to the bar when the pointer leaves it; without it a
    // fast drag would lose the frame.
    SetCapture(title);
}

} // namespace

MResult TitleBarProc(WindowHandle window, MessageId msg, MParam mp1, MParam mp2) {
    // Null until QM_CREATE has stored the data and again after QM_DESTROY, so the mouse handlers
    // test it.
    TitleData* data = DataOf(window);
    switch (msg) {
    case QM_CREATE:
        SetWindowWord(window, 0, reinterpret_cast<uintptr_t>(new TitleData));
        return 0;
    case QM_DESTROY:
        delete data;
        SetWindowWord(window, 0, 0);
        return 0;
    case QM_PAINT:
        Paint(window);
        return 0;
    case QM_BUTTON1_DOWN:
        if (data)
            OnDown(window, data, {LowShort(mp1), HighShort(mp1)});
        return 0;
    // A double click on the bar switches between maximised and restored, but only for a frame that
    // has the maximise flag.
    case QM_BUTTON1_DOUBLE: {
        WindowHandle frame = ParentOf(window);
        if (QueryFrameFlags(frame) & FRAME_MAXIMIZE)
            SendMessage(frame, QM_SYSTEM_COMMAND,
                        IsFrameMaximized(frame) ? SYSTEM_COMMAND_RESTORE : SYSTEM_COMMAND_MAXIMIZE,
                        MakeParam(COMMAND_FROM_BUTTON, 1));
        return 0;
    }
    case QM_MOUSE_MOVE:
        if (data && data->dragging) {
            Point now = QueryPointerPosition();
            // Each move is worked out from the press, not from the previous move, so no error
            // builds up. Pressed at (300, 200) with the frame at (50, 40), a pointer at (310, 195)
            // puts the frame at (60, 35).
            SetWindowPos(ParentOf(window), NO_WINDOW, data->from.x + now.x - data->start.x,
                         data->from.y + now.y - data->start.y, 0, 0, POS_MOVE);
        }
        return 0;
    case QM_BUTTON1_UP:
        if (data && data->dragging) {
            // Cleared before the capture is released, so a QM_CAPTURE_LOST that follows finds the
            // drag already over.
            data->dragging = false;
            SetCapture(NO_WINDOW);
        }
        return 0;
    // If the capture is taken away in mid-drag, the drag ends and the frame stays where the last
    // move put it.
    case QM_CAPTURE_LOST:
        if (data)
            data->dragging = false;
        return 0;
    case QM_SCRIPT_ROLE:
        return MakeParam(SCRIPT_ROLE_OTHER, 0);
    default:
        return DefaultWindowProc(window, msg, mp1, mp2);
    }
}

} // namespace qrx::shell
