/*
 * Keeps track of the window with the focus, the active top-level window and the window holding the
 * capture, and tells windows when these change. The three handles live in the shared state and
 * change under the lock; the messages go out after it is released. Activation happens inside
 * SetFocus: focusing a window under another top-level window makes that one active and raises it.
 * SetActiveWindow and MoveFocusAway choose a window to focus and end in SetFocus when the focus
 * has to move.
 */
#include "platform/shell/Messages.h"
#include "platform/shell/Window.h"
#include "platform/shell/private/ShellState.h"

#include <algorithm>

namespace qrx {

using namespace shell;

namespace {

// Climbs the parents to the window directly below the desktop. The desktop itself, an unknown
// handle and a broken parent chain give null. The caller holds the lock.
Window* TopLevelLocked(WindowHandle window) {
    Window* w = FindWindow(window);
    if (!w || window == DESKTOP_WINDOW)
        return nullptr;
    while (w && w->parent != DESKTOP_WINDOW)
        w = FindWindow(w->parent);
    return w;
}

// Brings a top-level window to the top, with the shown windows it owns
// kept above it in their order.
void RaiseLocked(Window& top) {
    Window* desktop = FindWindow(DESKTOP_WINDOW);
    if (!desktop)
        return;
    // Children are ordered topmost first. With A, B, C, D where A owns C, raising A gives C, A, B,
    // D.
    auto& c = desktop->children;
    std::vector<WindowHandle> before = c;
    std::vector<WindowHandle> lifted{top.handle};
    for (WindowHandle h : before) {
        Window* w = FindWindow(h);
        // Follows the whole owner chain, so a window owned by an owned window rises too.
        for (Window* o = w ? FindWindow(w->owner) : nullptr; o; o = FindWindow(o->owner))
            if (o->handle == top.handle) {
                lifted.push_back(h);
                break;
            }
    }
    // Keep the owned windows in their z-order, above the owner.
    std::vector<WindowHandle> ordered;
    for (WindowHandle h : before)
        if (h != top.handle && std::find(lifted.begin(), lifted.end(), h) != lifted.end())
            ordered.push_back(h);
    ordered.push_back(top.handle);
    std::vector<WindowHandle> rest;
    for (WindowHandle h : before)
        if (std::find(lifted.begin(), lifted.end(), h) == lifted.end())
            rest.push_back(h);
    ordered.insert(ordered.end(), rest.begin(), rest.end());
    // An unchanged order needs neither a new layout version nor a repaint.
    if (ordered == before)
        return;
    c = ordered;
    ++State().layoutVersion;
    for (WindowHandle h : lifted)
        if (Window* w = FindWindow(h); w && (w->style & WIN_VISIBLE)) {
            Rect r{w->x, w->y, w->x + w->cx, w->y + w->cy};
            InvalidateLocked(*desktop, &r, true);
        }
}

// True for the window itself, its descendants, and windows that reach it through their own owners
// or a parent's owners. MoveFocusAway uses it to avoid picking a window that hangs on the one
// being left.
bool DependsOn(WindowHandle candidate, WindowHandle window) {
    for (Window* w = FindWindow(candidate); w; w = FindWindow(w->parent)) {
        if (w->handle == window)
            return true;
        for (Window* o = FindWindow(w->owner); o; o = FindWindow(o->owner))
            if (o->handle == window)
                return true;
    }
    return false;
}

} // namespace

bool SetFocus(WindowHandle window) {
    WindowHandle old, oldActive = NO_WINDOW, newActive = NO_WINDOW;
    bool activeChanged = false;
    {
        auto lock = Lock();
        auto& s = State();
        if (window != NO_WINDOW) {
            Window* w = FindWindow(window);
            if (!w || w->destroying || window == DESKTOP_WINDOW)
                return false;
        }
        old = s.focus;
        // Focusing the same window again succeeds without sending messages. NO_WINDOW clears the
        // focus but leaves the active window as it is.
        if (old == window)
            return true;
        s.focus = window;
        if (Window* top = TopLevelLocked(window)) {
            // Remembered so that SetActiveWindow can come back to this window later.
            top->lastFocus = window;
            if (s.active != top->handle) {
                oldActive = s.active;
                newActive = s.active = top->handle;
                activeChanged = true;
                RaiseLocked(*top);
            }
        }
    }
    // The losing side hears first: old focus, old active window, new active window, new focus. The
    // old handles are checked again because the lock is no longer held and an earlier handler may
    // have destroyed them.
    if (old != NO_WINDOW && IsWindow(old))
        SendMessage(old, QM_FOCUS_CHANGE, window, 0);
    if (activeChanged && oldActive != NO_WINDOW && IsWindow(oldActive))
        SendMessage(oldActive, QM_ACTIVATE, 0, newActive);
    if (activeChanged)
        SendMessage(newActive, QM_ACTIVATE, 1, oldActive);
    if (window != NO_WINDOW)
        SendMessage(window, QM_FOCUS_CHANGE, old, 1);
    return true;
}

WindowHandle QueryFocus() {
    auto lock = Lock();
    return State().focus;
}

bool SetActiveWindow(WindowHandle window) {
    WindowHandle target;
    {
        auto lock = Lock();
        Window* top = TopLevelLocked(window);
        if (!top)
            return false;
        Window* last = FindWindow(top->lastFocus);
        target = top->handle;
        // The remembered window counts if its parent chain still leads to this top-level window;
        // otherwise the top-level window itself gets the focus.
        if (last && !last->destroying) {
            for (Window* a = last; a; a = FindWindow(a->parent))
                if (a == top) {
                    target = last->handle;
                    break;
                }
        }
        // When the window is already active and the focus is on an existing window, the z-order is
        // the one thing to change.
        Window* focus = FindWindow(State().focus);
        if (focus && State().active == top->handle) {
            RaiseLocked(*top);
            return true;
        }
    }
    return SetFocus(target);
}

WindowHandle QueryActiveWindow() {
    auto lock = Lock();
    return State().active;
}

bool SetCapture(WindowHandle window) {
    WindowHandle old;
    {
        auto lock = Lock();
        if (window != NO_WINDOW && !FindWindow(window))
            return false;
        // The new holder is stored before the old one is told, so the handler of QM_CAPTURE_LOST
        // already finds it in QueryCapture.
        old = State().capture;
        State().capture = window;
    }
    if (old != NO_WINDOW && old != window && IsWindow(old))
        SendMessage(old, QM_CAPTURE_LOST, 0, 0);
    return true;
}

WindowHandle QueryCapture() {
    auto lock = Lock();
    return State().capture;
}

namespace shell {

// Returns at once unless the focus or the active window depends on this window. The shared focus
// is cleared before SetFocus runs, so the window losing it gets no QM_FOCUS_CHANGE from there.
void MoveFocusAway(WindowHandle window) {
    WindowHandle next = NO_WINDOW;
    bool clearOnly = false, childOnly = false;
    {
        auto lock = Lock();
        auto& s = State();
        bool focusInside = s.focus != NO_WINDOW && DependsOn(s.focus, window);
        bool activeInside = s.active != NO_WINDOW && DependsOn(s.active, window);
        if (!focusInside && !activeInside)
            return;
        Window* top = TopLevelLocked(window);
        if (!activeInside) {
            // Only a child lost the focus: it goes to its top-level window.
            s.focus = NO_WINDOW;
            if (top && !DependsOn(top->handle, window)) {
                top->lastFocus = NO_WINDOW;
                next = top->handle;
            }
            childOnly = true;
        } else {
            // The owner's top-level window is preferred; failing that, the topmost shown window
            // that does not depend on this one. When there is none, nothing is focused or active.
            Window* owner = top ? FindWindow(top->owner) : nullptr;
            Window* ownerTop = owner ? TopLevelLocked(owner->handle) : nullptr;
            if (ownerTop && IsShownLocked(*ownerTop) && !DependsOn(ownerTop->handle, window))
                next = ownerTop->handle;
            else if (Window* desktop = FindWindow(DESKTOP_WINDOW))
                for (WindowHandle h : desktop->children) {
                    Window* w = FindWindow(h);
                    if (w && !w->destroying && IsShownLocked(*w) && !DependsOn(h, window)) {
                        next = h;
                        break;
                    }
                }
            if (next == NO_WINDOW) {
                s.focus = NO_WINDOW;
                s.active = NO_WINDOW;
                clearOnly = true;
            } else {
                s.focus = NO_WINDOW;
                s.active = NO_WINDOW;
            }
        }
    }
    if (childOnly && next != NO_WINDOW)
        SetFocus(next);
    else if (!clearOnly && next != NO_WINDOW)
        SetActiveWindow(next);
}

} // namespace shell

} // namespace qrx
