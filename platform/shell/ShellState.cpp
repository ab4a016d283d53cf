/*
 * Keeps the process-wide table of windows, queues, drawing spaces and bitmaps, and works out from
 * it what part of a window shows and what must be repainted. The lookups do not lock: a caller
 * takes Lock() first and holds it while it uses the pointer returned. The mutex is not recursive,
 * so code running under it must not call Lock() again. Damage enters through InvalidateLocked,
 * gathers in each window's update region and wakes the window's queue; the desktop is painted on
 * the spot instead.
 */
#include "platform/shell/private/ShellState.h"

#include "platform/shell/Paint.h"
#include "platform/shell/private/Presenter.h"

#include <chrono>

namespace qrx::shell {

ShellState& State() {
    static ShellState* state = new ShellState; // never destroyed: threads may outlive main
    return *state;
}

std::unique_lock<std::mutex> Lock() {
    return std::unique_lock<std::mutex>(State().lock);
}

Window* FindWindow(WindowHandle window) {
    auto& s = State();
    auto it = s.windows.find(window);
    return it == s.windows.end() ? nullptr : it->second.get();
}

Queue* FindQueue(QueueHandle queue) {
    auto& s = State();
    auto it = s.queues.find(queue);
    return it == s.queues.end() ? nullptr : it->second.get();
}

// A linear search by thread id; null when the calling thread has no queue.
Queue* QueueOfThisThread() {
    auto id = std::this_thread::get_id();
    for (auto& [handle, queue] : State().queues)
        if (queue->thread == id)
            return queue.get();
    return nullptr;
}

PresentationSpace* FindSpace(PsHandle ps) {
    auto& s = State();
    auto it = s.spaces.find(ps);
    return it == s.spaces.end() ? nullptr : it->second.get();
}

Surface* FindBitmap(BitmapHandle bitmap) {
    auto& s = State();
    auto it = s.bitmaps.find(bitmap);
    return it == s.bitmaps.end() ? nullptr : it->second.get();
}

uint32_t NewHandle() {
    return State().nextHandle++;
}

static uint64_t SteadyMs() {
    using namespace std::chrono;
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The difference is taken in 64 bits and then cut to 32, so the result wraps to 0 after 2^32 ms,
// about 49.7 days.
uint32_t NowMs() {
    return uint32_t(SteadyMs() - State().startMs);
}

void ResetClock() {
    State().startMs = SteadyMs();
}

// Positions are relative to the parent, so the ancestors' offsets are summed until a parent handle
// finds no window. A 30 by 20 child at (10, 5) in a top window at (100, 200) gives {110, 205, 140,
// 225}.
Rect ScreenRectOf(const Window& window) {
    int32_t x = window.x, y = window.y;
    for (Window* p = FindWindow(window.parent); p; p = FindWindow(p->parent)) {
        x += p->x;
        y += p->y;
    }
    return Rect{x, y, x + window.cx, y + window.cy};
}

bool IsShownLocked(const Window& window) {
    const Window* w = &window;
    while (w) {
        if (!(w->style & WIN_VISIBLE))
            return false;
        w = FindWindow(w->parent);
    }
    return true;
}

// Starts from the whole window, cuts it to each ancestor, then takes away what lies on top:
// siblings at each level and its own visible children.
Region VisibleRegion(const Window& window) {
    if (!IsShownLocked(window))
        return Region{};
    Rect own = ScreenRectOf(window);
    Region region(own);
    const Window* current = &window;
    for (Window* parent = FindWindow(window.parent); parent; parent = FindWindow(parent->parent)) {
        region.Intersect(ScreenRectOf(*parent));
        for (WindowHandle sibling : parent->children) {
            // Children are listed topmost first, so the siblings before this one cover it and
            // those after it do not.
            if (sibling == current->handle)
                break;
            Window* s = FindWindow(sibling);
            if (s && (s->style & WIN_VISIBLE))
                region.Subtract(ScreenRectOf(*s));
        }
        current = parent;
    }
    for (WindowHandle child : window.children) {
        Window* c = FindWindow(child);
        if (c && (c->style & WIN_VISIBLE))
            region.Subtract(ScreenRectOf(*c));
    }
    // The work was done in screen coordinates; callers get the region relative to the window's
    // bottom left.
    region.Offset(-own.xLeft, -own.yBottom);
    return region;
}

static void PaintDesktopLocked(Window& desktop) {
    auto& s = State();
    Region area = VisibleRegion(desktop);
    area.Intersect(desktop.update);
    desktop.update.Clear();
    uint32_t pixel = PixelOfColor(SYSTEM_COLOR_DESKTOP);
    for (const Rect& r : area.Rects())
        for (int32_t y = r.yBottom; y < r.yTop; ++y)
            for (int32_t x = r.xLeft; x < r.xRight; ++x)
                if (s.screen.Contains(x, y))
                    s.screen.At(x, y) = pixel;
    if (!area.Empty())
        ScreenChangedLocked();
}

void InvalidateLocked(Window& window, const Rect* rect, bool includeChildren) {
    if (!(window.style & WIN_VISIBLE) || window.destroying)
        return;
    Rect full{0, 0, window.cx, window.cy};
    Rect r = rect ? IntersectRects(*rect, full) : full;
    if (RectEmpty(r))
        return;
    window.update.Add(r);
    if (window.handle == DESKTOP_WINDOW)
        PaintDesktopLocked(window);
    else
        WakeQueue(window.queue);
    if (!includeChildren)
        return;
    for (WindowHandle child : window.children) {
        Window* c = FindWindow(child);
        if (!c)
            continue;
        // The damage moves into the child's coordinates and the recursive call clips it: {10, 10,
        // 50, 50} over a child at (20, 5) becomes {-10, 5, 30, 45}, then starts at x = 0.
        Rect cr = OffsetRect(r, -c->x, -c->y);
        InvalidateLocked(*c, &cr, true);
    }
}

void SignalQueue(Queue& queue) {
    ++queue.signals;
    queue.wake.notify_all();
}

void WakeQueue(QueueHandle queue) {
    if (Queue* q = FindQueue(queue))
        SignalQueue(*q);
}

void ScreenChangedLocked() {
    auto& s = State();
    ++s.screenVersion;
    if (Presenter* p = CurrentPresenter())
        p->ScreenChanged();
}

} // namespace qrx::shell
