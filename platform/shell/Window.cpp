#include "platform/shell/Window.h"

#include "platform/shell/Messages.h"
#include "platform/shell/Shell.h"
#include "platform/shell/private/ShellState.h"

#include <algorithm>
#include <cstring>

namespace qrx {

using namespace shell;

namespace shell {

MResult CallProcedure(WindowHandle window, MessageId msg, MParam mp1, MParam mp2) {
    // The request DestroyWindow sends when it is called on another thread. It is answered here and
    // does not reach the window's own procedure.
    if (msg == QM_INTERNAL_DESTROY)
        return DestroyWindow(window) ? 1 : 0;
    // Copied under the lock and called without it; the window may be gone by the time the
    // procedure returns.
    WindowProc procedure;
    {
        auto lock = Lock();
        Window* w = FindWindow(window);
        if (!w || !w->procedure)
            return 0;
        procedure = w->procedure;
    }
    return procedure(window, msg, mp1, mp2);
}

} // namespace shell

namespace {

void Unlink(Window& w) {
    if (Window* parent = FindWindow(w.parent)) {
        auto& c = parent->children;
        c.erase(std::remove(c.begin(), c.end(), w.handle), c.end());
    }
}

// The front of `children` is the top of the stack. If `behind` is not a child of this parent, the
// window goes on top, as with PLACE_TOP.
void LinkAt(Window& w, Window& parent, WindowHandle behind) {
    auto& c = parent.children;
    if (behind == PLACE_BOTTOM) {
        c.push_back(w.handle);
        return;
    }
    auto it = std::find(c.begin(), c.end(), behind);
    if (behind == PLACE_TOP || it == c.end())
        c.insert(c.begin(), w.handle);
    else
        c.insert(it + 1, w.handle);
}

// A window belongs to the thread of the queue it was created with. If that queue is gone, no
// thread counts as the owner.
bool OnOwnerThread(const Window& w) {
    Queue* q = FindQueue(w.queue);
    return q && q->thread == std::this_thread::get_id();
}

// Everything destroyed with `window`: its descendants and the windows it
// owns (with theirs), depth first, the window itself first.
void CollectDoomed(WindowHandle window, std::vector<WindowHandle>& out) {
    // A window can be reached both as a child and as an owned window, and SetOwner does not
    // prevent owners in a circle. This test lists each window once and ends the recursion.
    if (std::find(out.begin(), out.end(), window) != out.end())
        return;
    Window* w = FindWindow(window);
    if (!w)
        return;
    out.push_back(window);
    for (WindowHandle child : w->children)
        CollectDoomed(child, out);
    // Owned windows may sit anywhere in the tree, so all windows are searched. Owned direct
    // children were collected by the loop above.
    for (auto& [handle, other] : State().windows)
        if (other->owner == window && other->parent != window)
            CollectDoomed(handle, out);
}

} // namespace

bool RegisterClass(AnchorHandle /*anchor*/, const char* className, WindowProc procedure,
                   uint32_t classStyles, uint16_t windowWordBytes) {
    if (!className || !*className || !procedure)
        return false;
    auto lock = Lock();
    auto& classes = State().classes;
    auto it = classes.find(className);
    // A name may be registered again with the same procedure, which replaces the styles and word
    // size for later windows; existing windows keep their copies. Another procedure under the same
    // name is refused.
    if (it != classes.end() && it->second.procedure != procedure)
        return false;
    classes[className] = ClassInfo{className, procedure, classStyles, windowWordBytes};
    return true;
}

WindowProc ClassProcedure(const char* className) {
    if (!className)
        return nullptr;
    auto lock = Lock();
    auto it = State().classes.find(className);
    return it == State().classes.end() ? nullptr : it->second.procedure;
}

WindowHandle CreateWindow(WindowHandle parent, const char* className, const char* text,
                          uint32_t style, int32_t x, int32_t y, int32_t cx, int32_t cy,
                          WindowHandle owner, WindowHandle behind, uint16_t id, void* createData) {
    WindowHandle handle;
    CreateParams params{};
    {
        auto lock = Lock();
        auto& s = State();
        Queue* q = QueueOfThisThread();
        Window* p = FindWindow(parent);
        auto cls = className ? s.classes.find(className) : s.classes.end();
        // The calling thread needs a queue, because the new window's messages go there; the parent
        // and the class must exist.
        if (!q || !p || cls == s.classes.end())
            return NO_WINDOW;
        auto w = std::make_unique<Window>();
        handle = w->handle = NewHandle();
        w->parent = parent;
        // An unknown owner does not stop the creation; the window just has none.
        w->owner = FindWindow(owner) ? owner : NO_WINDOW;
        w->className = cls->second.name;
        w->procedure = cls->second.procedure;
        w->classStyles = cls->second.styles;
        w->style = style & ~WIN_VISIBLE; // shown after QM_CREATE
        w->x = x;
        w->y = y;
        w->cx = std::max(cx, 0);
        w->cy = std::max(cy, 0);
        w->id = id;
        w->text = text ? text : "";
        // The byte count is rounded up to whole slots of four, all zero: 6 bytes give (6 + 3) / 4
        // = 2 slots.
        w->words.assign((cls->second.wordBytes + 3) / 4, 0);
        w->queue = q->handle;
        // Must come before the move into `windows` below, which leaves `w` empty.
        LinkAt(*w, *p, behind);
        ++s.layoutVersion;
        s.windows[handle] = std::move(w);
        // Holds the caller's values, such as a style that still includes WIN_VISIBLE. It lives on
        // this stack frame and points to the caller's strings, so a procedure must copy what it
        // wants to keep after QM_CREATE.
        params = CreateParams{parent, owner, className, text, style, x, y, cx, cy, id, createData};
    }
    // A non-zero answer refuses the creation. The window already exists by then, so it goes
    // through DestroyWindow and its procedure also gets QM_DESTROY.
    if (CallProcedure(handle, QM_CREATE, PointerParam(createData), PointerParam(&params)) != 0) {
        DestroyWindow(handle);
        return NO_WINDOW;
    }
    // The procedure may have destroyed the window during QM_CREATE, and ShowWindow may lead to the
    // same, hence the check here and the one on return.
    if ((style & WIN_VISIBLE) && IsWindow(handle))
        ShowWindow(handle, true);
    return IsWindow(handle) ? handle : NO_WINDOW;
}

bool DestroyWindow(WindowHandle window) {
    std::vector<WindowHandle> doomed;
    {
        auto lock = Lock();
        Window* w = FindWindow(window);
        // A second call from within a QM_DESTROY handler finds the mark and returns false, so the
        // procedure is not told twice.
        if (!w || window == DESKTOP_WINDOW || w->destroying)
            return false;
        if (!OnOwnerThread(*w)) {
            // The owning thread needs the shell lock to do the work; waiting for its answer with
            // the lock held would block both.
            lock.unlock();
            return SendMessage(window, QM_INTERNAL_DESTROY, 0, 0) != 0;
        }
        CollectDoomed(window, doomed);
    }
    // Done while the windows are still unmarked and still count as windows.
    MoveFocusAway(window);
    for (WindowHandle d : doomed) {
        auto lock = Lock();
        Window* w = FindWindow(d);
        if (!w)
            continue;
        // The area is worked out in the parent's coordinates. WIN_VISIBLE is cleared after the
        // test that reads it and before the parent is asked to repaint.
        if (IsShownLocked(*w) && d == window)
            if (Window* parent = FindWindow(w->parent)) {
                Rect r{w->x, w->y, w->x + w->cx, w->y + w->cy};
                w->style &= ~WIN_VISIBLE;
                InvalidateLocked(*parent, &r, true);
            }
        // From here on IsWindow says no, but FindWindow still finds the record. That lets a
        // procedure read its window words during QM_DESTROY, as TitleBarProc does to free its
        // data.
        w->destroying = true;
        auto& s = State();
        ++s.layoutVersion;
        if (s.capture == d)
            s.capture = NO_WINDOW;
        // Timers go before the procedures are told, so none is left for a window whose data has
        // been freed.
        if (Queue* q = FindQueue(w->queue))
            q->timers.erase(std::remove_if(q->timers.begin(), q->timers.end(),
                                           [&](const TimerEntry& t) { return t.window == d; }),
                            q->timers.end());
    }
    // The windows are told in collection order, so a parent hears QM_DESTROY before its children.
    // Each is looked up again because an earlier procedure ran without the lock.
    for (WindowHandle d : doomed) {
        WindowProc procedure;
        {
            auto lock = Lock();
            Window* w = FindWindow(d);
            if (!w)
                continue;
            procedure = w->procedure;
        }
        procedure(d, QM_DESTROY, 0, 0);
    }
    // Held to the end, so other threads see the removal as one step.
    auto lock = Lock();
    ++State().layoutVersion;
    for (WindowHandle d : doomed) {
        Window* w = FindWindow(d);
        if (!w)
            continue;
        Unlink(*w);
        // Sends still waiting in any queue lose their target, so none refers to a window that no
        // longer exists.
        for (auto& [h, q] : State().queues)
            for (auto& record : q->sends)
                if (record->window == d)
                    record->window = NO_WINDOW;
        State().windows.erase(d);
    }
    // Owned windows were collected above, but a procedure could still have given a surviving
    // window a doomed owner during QM_DESTROY. Such a window lives on without one.
    for (auto& [h, w] : State().windows)
        if (std::find(doomed.begin(), doomed.end(), w->owner) != doomed.end())
            w->owner = NO_WINDOW;
    return true;
}

// False as soon as destruction has marked the window, even though its record lasts until the end
// of DestroyWindow.
bool IsWindow(WindowHandle window) {
    auto lock = Lock();
    Window* w = FindWindow(window);
    return w && !w->destroying;
}

MResult DefaultWindowProc(WindowHandle window, MessageId msg, MParam mp1, MParam mp2) {
    switch (msg) {
    case QM_CLOSE:
        PostMessage(window, QM_QUIT, 0, 0);
        return 0;
    case QM_CHAR: {
        // Keys nobody handled go up to the owner, else the parent.
        WindowHandle next = OwnerOf(window);
        if (next == NO_WINDOW)
            next = ParentOf(window);
        if (next == NO_WINDOW || next == DESKTOP_WINDOW)
            return 0;
        return SendMessage(next, msg, mp1, mp2);
    }
    case QM_MOUSE_WHEEL: {
        // A wheel over a window that does not scroll scrolls what holds it.
        WindowHandle parent = ParentOf(window);
        if (parent == NO_WINDOW || parent == DESKTOP_WINDOW)
            return 0;
        return SendMessage(parent, msg, mp1, mp2);
    }
    case QM_BUTTON1_DOWN:
    case QM_BUTTON2_DOWN:
        if (IsWindowEnabled(window) && !IsDescendant(QueryFocus(), window))
            SetFocus(window);
        return 0;
    case QM_PAINT: {
        PsHandle ps = BeginPaint(window, nullptr);
        EndPaint(ps);
        return 0;
    }
    default:
        return 0;
    }
}

WindowHandle ParentOf(WindowHandle window) {
    auto lock = Lock();
    Window* w = FindWindow(window);
    return w ? w->parent : NO_WINDOW;
}

WindowHandle OwnerOf(WindowHandle window) {
    auto lock = Lock();
    Window* w = FindWindow(window);
    return w ? w->owner : NO_WINDOW;
}

bool SetParent(WindowHandle window, WindowHandle parent) {
    auto lock = Lock();
    Window* w = FindWindow(window);
    Window* p = FindWindow(parent);
    if (!w || !p || window == DESKTOP_WINDOW)
        return false;
    // Starts at the new parent itself, so making a window its own parent is refused as well.
    for (Window* a = p; a; a = FindWindow(a->parent))
        if (a == w)
            return false; // would make a loop
    // The old place must be invalidated while `parent` still names the old parent. x and y are
    // kept and from now on count from the new parent.
    if (Window* old = FindWindow(w->parent)) {
        Rect r{w->x, w->y, w->x + w->cx, w->y + w->cy};
        InvalidateLocked(*old, &r, true);
    }
    Unlink(*w);
    w->parent = parent;
    LinkAt(*w, *p, PLACE_TOP);
    ++State().layoutVersion;
    InvalidateLocked(*w, nullptr, true);
    return true;
}

bool SetOwner(WindowHandle window, WindowHandle owner) {
    auto lock = Lock();
    Window* w = FindWindow(window);
    if (!w || (owner != NO_WINDOW && !FindWindow(owner)))
        return false;
    w->owner = owner;
    return true;
}

WindowHandle FirstChild(WindowHandle window) {
    auto lock = Lock();
    Window* w = FindWindow(window);
    return w && !w->children.empty() ? w->children.front() : NO_WINDOW;
}

// A positive step goes towards the back of the stack, any other towards the front. The end of the
// list and a window without a parent give NO_WINDOW.
static WindowHandle Sibling(WindowHandle window, int step) {
    auto lock = Lock();
    Window* w = FindWindow(window);
    Window* p = w ? FindWindow(w->parent) : nullptr;
    if (!p)
        return NO_WINDOW;
    auto& c = p->children;
    auto it = std::find(c.begin(), c.end(), window);
    if (it == c.end())
        return NO_WINDOW;
    if (step > 0)
        return it + 1 == c.end() ? NO_WINDOW : *(it + 1);
    return it == c.begin() ? NO_WINDOW : *(it - 1);
}

WindowHandle NextSibling(WindowHandle window) {
    return Sibling(window, 1);
}
WindowHandle PreviousSibling(WindowHandle window) {
    return Sibling(window, -1);
}

WindowHandle TopLevelOf(WindowHandle window) {
    auto lock = Lock();
    Window* w = FindWindow(window);
    if (!w || window == DESKTOP_WINDOW)
        return NO_WINDOW;
    // A top-level window is a direct child of the desktop; the climb stops there and gives
    // NO_WINDOW if the chain breaks first.
    while (w->parent != DESKTOP_WINDOW) {
        w = FindWindow(w->parent);
        if (!w)
            return NO_WINDOW;
    }
    return w->handle;
}

// A window counts as its own descendant.
bool IsDescendant(WindowHandle window, WindowHandle ancestor) {
    auto lock = Lock();
    for (Window* w = FindWindow(window); w; w = FindWindow(w->parent))
        if (w->handle == ancestor)
            return true;
    return false;
}

WindowHandle WindowFromId(WindowHandle parent, uint16_t id) {
    auto lock = Lock();
    Window* p = FindWindow(parent);
    if (!p)
        return NO_WINDOW;
    // Looks at direct children, front to back, so with equal ids the frontmost wins. Windows being
    // destroyed are passed over.
    for (WindowHandle child : p->children)
        if (Window* c = FindWindow(child); c && c->id == id && !c->destroying)
            return child;
    return NO_WINDOW;
}

uint16_t WindowId(WindowHandle window) {
    auto lock = Lock();
    Window* w = FindWindow(window);
    return w ? w->id : 0;
}

bool SetWindowId(WindowHandle window, uint16_t id) {
    auto lock = Lock();
    Window* w = FindWindow(window);
    if (!w)
        return false;
    w->id = id;
    return true;
}

bool WindowClassName(WindowHandle window, char* buffer, int32_t capacity) {
    auto lock = Lock();
    Window* w = FindWindow(window);
    if (!w || !buffer || capacity <= 0)
        return false;
    // A long name is cut to leave room for the NUL: with a capacity of 8, ten characters become
    // seven.
    size_t n = std::min<size_t>(w->className.size(), size_t(capacity - 1));
    std::memcpy(buffer, w->className.data(), n);
    buffer[n] = 0;
    return true;
}

namespace shell {

WindowHandle WindowFromPointLocked(Window& w, Point screen) {
    if (!(w.style & WIN_VISIBLE) || w.destroying)
        return NO_WINDOW;
    Rect r = ScreenRectOf(w);
    if (!PointInRect(r, screen.x, screen.y))
        return NO_WINDOW;
    // Children are tried front to back, so the topmost one under the point wins, and the window
    // itself answers when none does. A child is not hit where it sticks out of its parent, because
    // the parent's rectangle is tested first.
    for (WindowHandle child : w.children)
        if (Window* c = FindWindow(child))
            if (WindowHandle hit = WindowFromPointLocked(*c, screen))
                return hit;
    return w.handle;
}

} // namespace shell

WindowHandle WindowFromPoint(WindowHandle parent, Point screenPoint) {
    auto lock = Lock();
    Window* p = FindWindow(parent);
    return p ? WindowFromPointLocked(*p, screenPoint) : NO_WINDOW;
}

uint32_t WindowStyle(WindowHandle window) {
    auto lock = Lock();
    Window* w = FindWindow(window);
    return w ? w->style : 0;
}

bool SetWindowStyle(WindowHandle window, uint32_t style, uint32_t mask) {
    // Visibility and enabling have their own calls with their messages.
    bool show = style & WIN_VISIBLE, toggleShow = mask & WIN_VISIBLE;
    // WIN_DISABLED has the opposite sense of EnableWindow's argument, hence the negation.
    bool enable = !(style & WIN_DISABLED), toggleEnable = mask & WIN_DISABLED;
    mask &= ~(WIN_VISIBLE | WIN_DISABLED);
    {
        auto lock = Lock();
        Window* w = FindWindow(window);
        if (!w)
            return false;
        // The mask picks the bits to replace: old bits 1010, style 0101 and mask 0011 give 1001.
        w->style = (w->style & ~mask) | (style & mask);
        InvalidateLocked(*w, nullptr, false);
    }
    // Called after the lock is released, because these calls bring messages to window procedures.
    if (toggleEnable)
        EnableWindow(window, enable);
    if (toggleShow)
        ShowWindow(window, show);
    return true;
}

bool SetWindowText(WindowHandle window, const char* text) {
    {
        auto lock = Lock();
        Window* w = FindWindow(window);
        if (!w || window == DESKTOP_WINDOW)
            return false;
        w->text = text ? text : "";
        InvalidateLocked(*w, nullptr, false);
    }
    // Sent without the lock and after the change, so the procedure reads the new text.
    SendMessage(window, QM_TEXT_CHANGED, 0, 0);
    return true;
}

int32_t QueryWindowText(WindowHandle window, char* buffer, int32_t capacity) {
    auto lock = Lock();
    Window* w = FindWindow(window);
    if (!w || !buffer || capacity <= 0)
        return 0;
    size_t n = std::min<size_t>(w->text.size(), size_t(capacity - 1));
    std::memcpy(buffer, w->text.data(), n);
    buffer[n] = 0;
    return int32_t(n);
}

int32_t QueryWindowTextLength(WindowHandle window) {
    auto lock = Lock();
    Window* w = FindWindow(window);
    return w ? int32_t(w->text.size()) : 0;
}

bool SetWindowWord(WindowHandle window, uint32_t offset, uintptr_t value) {
    auto lock = Lock();
    Window* w = FindWindow(window);
    // The offset counts bytes but picks a slot, and must be a multiple of 4. A class with 10 word
    // bytes has three slots, so offset 8 is the last and 12 fails.
    if (!w || offset % 4 != 0 || offset / 4 >= w->words.size())
        return false;
    w->words[offset / 4] = value;
    return true;
}

uintptr_t QueryWindowWord(WindowHandle window, uint32_t offset) {
    auto lock = Lock();
    Window* w = FindWindow(window);
    // A bad window or offset gives 0, the same as a word that was not set.
    if (!w || offset % 4 != 0 || offset / 4 >= w->words.size())
        return 0;
    return w->words[offset / 4];
}

} // namespace qrx
