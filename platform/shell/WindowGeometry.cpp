/*
 * Keeps the place, size, z-order and visibility of windows, whether they are enabled, and which
 * areas wait for painting. Calls look a window up under the shell lock, change its record there
 * and mark stale areas through InvalidateLocked. UpdateWindow turns such areas into QM_PAINT
 * messages at once instead of leaving them to the queue. Messages go to window procedures only
 * after the lock is released, carrying values copied to locals while it was held.
 */
#include "platform/shell/Window.h"

#include "platform/shell/Messages.h"
#include "platform/shell/Shell.h"
#include "platform/shell/private/ShellState.h"

#include <algorithm>

namespace qrx {

using namespace shell;

namespace shell {

// Depth-first search that tests a window before its children, so a parent paints before what lies
// on top of it. Siblings are tried topmost first.
Window* FindPaintWindowLocked(Window& w, QueueHandle queue) {
    // A hidden window ends the search of its whole subtree, since nothing below it can show
    // either.
    if (!(w.style & WIN_VISIBLE)) {
        w.update.Clear();
        return nullptr;
    }
    // A window of another queue, or one being destroyed, is passed over, but its children are
    // still searched.
    if (w.queue == queue && !w.update.Empty() && !w.destroying)
        return &w;
    for (WindowHandle child : w.children)
        if (Window* c = FindWindow(child))
            if (Window* found = FindPaintWindowLocked(*c, queue))
                return found;
    return nullptr;
}

} // namespace shell

namespace {

Rect RectInParent(const Window& w) {
    return Rect{w.x, w.y, w.x + w.cx, w.y + w.cy};
}

// Invalidates what changes when `w` moves in z-order from `before` to its
// current place among its siblings: only where it overlaps a sibling it
// passed.
void InvalidateZOrderChange(Window& parent, Window& w, const std::vector<WindowHandle>& before) {
    auto indexIn = [](const std::vector<WindowHandle>& v, WindowHandle h) {
        return std::find(v.begin(), v.end(), h) - v.begin();
    };
    // A sibling was passed when it changed sides relative to the window. With A moved from {A, B,
    // C} to {B, C, A}, its index goes from 0 to 2; B and C were behind it and are now in front, so
    // both overlaps are invalidated.
    auto oldIndex = indexIn(before, w.handle);
    auto newIndex = indexIn(parent.children, w.handle);
    Rect own = RectInParent(w);
    for (WindowHandle other : parent.children) {
        if (other == w.handle)
            continue;
        bool wasInFront = indexIn(before, other) < oldIndex;
        bool isInFront = indexIn(parent.children, other) < newIndex;
        if (wasInFront == isInFront)
            continue;
        Window* o = FindWindow(other);
        if (!o || !(o->style & WIN_VISIBLE))
            continue;
        Rect overlap = IntersectRects(own, RectInParent(*o));
        if (!RectEmpty(overlap))
            InvalidateLocked(parent, &overlap, true);
    }
}

void PlaceInZOrder(Window& parent, Window& w, WindowHandle behind) {
    auto& c = parent.children;
    // Being placed behind itself leaves the order alone. Without this test the handle would be
    // erased, not found again, and put on top.
    if (behind == w.handle)
        return;
    // Erasing comes before the search because it shifts later positions. Moving A behind B in {A,
    // B, C} first leaves {B, C}, then inserts after B to give {B, A, C}. A `behind` that is not a
    // sibling puts the window on top.
    c.erase(std::remove(c.begin(), c.end(), w.handle), c.end());
    auto it = std::find(c.begin(), c.end(), behind);
    if (behind == PLACE_BOTTOM)
        c.push_back(w.handle);
    else if (behind == PLACE_TOP || it == c.end())
        c.insert(c.begin(), w.handle);
    else
        c.insert(it + 1, w.handle);
}

} // namespace

bool SetWindowPos(WindowHandle window, WindowHandle behind, int32_t x, int32_t y, int32_t cx,
                  int32_t cy, uint32_t flags) {
    int32_t oldCx, oldCy, newCx, newCy;
    bool moved = false, sized = false, shownChanged = false, nowShown = false, topLevel = false;
    {
        auto lock = Lock();
        Window* w = FindWindow(window);
        if (!w || window == DESKTOP_WINDOW || w->destroying)
            return false;
        Window* parent = FindWindow(w->parent);
        // Counted before it is known whether anything changes, so even a call without effect makes
        // spaces work out their visible part again.
        ++State().layoutVersion;
        Rect oldRect = RectInParent(*w);
        bool wasVisible = w->style & WIN_VISIBLE;
        oldCx = w->cx;
        oldCy = w->cy;
        if ((flags & POS_MOVE) && (w->x != x || w->y != y)) {
            w->x = x;
            w->y = y;
            moved = true;
        }
        // Negative sizes become 0, and the comparison uses the clamped values: asking for -5 by -5
        // on a window already 0 by 0 is no resize and sends no QM_SIZE.
        if ((flags & POS_SIZE) && (w->cx != std::max(cx, 0) || w->cy != std::max(cy, 0))) {
            w->cx = std::max(cx, 0);
            w->cy = std::max(cy, 0);
            sized = true;
        }
        if (flags & POS_SHOW)
            w->style |= WIN_VISIBLE;
        // Tested after POS_SHOW, so hiding wins when both flags are given.
        if (flags & POS_HIDE)
            w->style &= ~WIN_VISIBLE;
        nowShown = w->style & WIN_VISIBLE;
        shownChanged = nowShown != wasVisible;
        newCx = w->cx;
        newCy = w->cy;
        topLevel = w->parent == DESKTOP_WINDOW;
        if (parent) {
            // PlaceInZOrder edits the list in place, so the old order must be copied first to tell
            // which siblings were passed.
            std::vector<WindowHandle> before = parent->children;
            if (flags & POS_ZORDER)
                PlaceInZOrder(*parent, *w, behind);
            // The parent must repaint both the area the window left and the one it now covers. A
            // pure z-order change takes the narrower branch below, and only for a shown window.
            if (moved || sized || shownChanged) {
                Rect area{};
                if (wasVisible)
                    area = UnionRects(area, oldRect);
                if (nowShown)
                    area = UnionRects(area, RectInParent(*w));
                InvalidateLocked(*parent, &area, true);
            } else if (nowShown && before != parent->children) {
                InvalidateZOrderChange(*parent, *w, before);
            }
        }
        if (sized && (w->classStyles & CLASS_SIZE_REDRAW))
            InvalidateLocked(*w, nullptr, true);
    }
    // From here the window pointer must not be used: the lock is gone and a procedure may destroy
    // the window. The handle and the saved locals are enough.
    if (sized)
        SendMessage(window, QM_SIZE, MakeParam(uint16_t(oldCx), uint16_t(oldCy)),
                    MakeParam(uint16_t(newCx), uint16_t(newCy)));
    if (moved)
        SendMessage(window, QM_MOVE, 0, 0);
    // Sent only when the window's own visible bit changed, so showing a shown window is silent.
    // Focus moves after QM_SHOW, and MoveFocusAway needs the lock released.
    if (shownChanged) {
        SendMessage(window, QM_SHOW, nowShown ? 1 : 0, 0);
        if (!nowShown)
            MoveFocusAway(window);
        else if (topLevel)
            TranscribeWindowShown(window);
    }
    // Comes last, so a window shown and activated in one call is already visible when it becomes
    // active.
    if (flags & POS_ACTIVATE)
        SetActiveWindow(window);
    return true;
}

bool QueryWindowPos(WindowHandle window, WindowPos* position) {
    auto lock = Lock();
    Window* w = FindWindow(window);
    if (!w || !position)
        return false;
    *position = WindowPos{w->x, w->y, w->cx, w->cy};
    return true;
}

// The rectangle is in the window's own coordinates, so it starts at (0, 0); QueryWindowPos gives
// the place in the parent.
bool QueryWindowRect(WindowHandle window, Rect* rect) {
    auto lock = Lock();
    Window* w = FindWindow(window);
    if (!w || !rect)
        return false;
    *rect = Rect{0, 0, w->cx, w->cy};
    return true;
}

bool MapWindowPoints(WindowHandle from, WindowHandle to, Point* points, int32_t count) {
    auto lock = Lock();
    Window* f = FindWindow(from);
    Window* t = FindWindow(to);
    if (!f || !t || !points)
        return false;
    // Both origins are bottom left corners on the screen. With `from` at (100, 50) and `to` at
    // (30, 20), the point (5, 5) becomes (75, 35).
    Rect fr = ScreenRectOf(*f), tr = ScreenRectOf(*t);
    for (int32_t i = 0; i < count; ++i) {
        points[i].x += fr.xLeft - tr.xLeft;
        points[i].y += fr.yBottom - tr.yBottom;
    }
    return true;
}

bool ShowWindow(WindowHandle window, bool show) {
    // The zeros and NO_WINDOW are ignored, because neither POS_MOVE, POS_SIZE nor POS_ZORDER is
    // set.
    return SetWindowPos(window, NO_WINDOW, 0, 0, 0, 0, show ? POS_SHOW : POS_HIDE);
}

bool IsWindowVisible(WindowHandle window) {
    auto lock = Lock();
    Window* w = FindWindow(window);
    return w && !w->destroying && IsShownLocked(*w);
}

bool EnableWindow(WindowHandle window, bool enable) {
    {
        auto lock = Lock();
        Window* w = FindWindow(window);
        if (!w || window == DESKTOP_WINDOW)
            return false;
        bool enabled = !(w->style & WIN_DISABLED);
        // Already in the wanted state: this succeeds without a repaint or a QM_ENABLE message.
        if (enabled == enable)
            return true;
        if (enable)
            w->style &= ~WIN_DISABLED;
        else
            w->style |= WIN_DISABLED;
        InvalidateLocked(*w, nullptr, true);
    }
    SendMessage(window, QM_ENABLE, enable ? 1 : 0, 0);
    return true;
}

bool IsWindowEnabled(WindowHandle window) {
    auto lock = Lock();
    Window* w = FindWindow(window);
    return w && !(w->style & WIN_DISABLED);
}

bool InvalidateRect(WindowHandle window, const Rect* rect, bool includeChildren) {
    auto lock = Lock();
    Window* w = FindWindow(window);
    if (!w)
        return false;
    InvalidateLocked(*w, rect, includeChildren);
    return true;
}

bool ValidateRect(WindowHandle window, const Rect* rect) {
    auto lock = Lock();
    Window* w = FindWindow(window);
    if (!w)
        return false;
    // Without a rectangle the whole update area is dropped.
    if (rect)
        w->update.Subtract(*rect);
    else
        w->update.Clear();
    return true;
}

bool QueryUpdateRect(WindowHandle window, Rect* rect) {
    auto lock = Lock();
    Window* w = FindWindow(window);
    // False means either an unknown window or nothing to paint, and `rect` is then left untouched.
    if (!w || w->update.Empty())
        return false;
    // The bounding box may cover pels that need no painting when the update area has several
    // rectangles. A null `rect` just asks whether there is any.
    if (rect)
        *rect = w->update.Bounds();
    return true;
}

bool UpdateWindow(WindowHandle window) {
    // Each round searches again from the root, because a paint procedure may change the tree. A
    // window that never validates its area would be found every time, so the count bounds the
    // loop.
    for (int guard = 0; guard < 100000; ++guard) {
        QueueMessage m;
        {
            auto lock = Lock();
            Window* root = FindWindow(window);
            Queue* q = QueueOfThisThread();
            // A thread without a queue has no windows to paint here; the answer then only tells
            // whether the window exists.
            if (!root || !q)
                return root != nullptr;
            Window* w = FindPaintWindowLocked(*root, q->handle);
            if (!w)
                return true;
            m.window = w->handle;
            m.msg = QM_PAINT;
        }
        // The lock is released before dispatching, since the procedure calls back into functions
        // that take it.
        DispatchMessage(0, &m);
    }
    return true;
}

int32_t QuerySystemValue(int32_t which) {
    auto lock = Lock();
    switch (which) {
    case SYSTEM_VALUE_SCREEN_WIDTH:
        return State().screen.width;
    case SYSTEM_VALUE_SCREEN_HEIGHT:
        return State().screen.height;
    case SYSTEM_VALUE_DOUBLE_CLICK_TIME:
        return 500;
    case SYSTEM_VALUE_CURSOR_BLINK:
        return 500;
    default:
        return 0;
    }
}

} // namespace qrx
