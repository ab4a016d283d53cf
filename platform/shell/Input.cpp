/*
 * Mouse, wheel and key events are stamped and placed in one input queue in the shell state;
 * TakeInputLocked later turns the front one into a message for the message queue that asks. The
 * target of an event that names none is chosen only then, so a key follows a focus change made
 * after it was injected. Events leave strictly in order, and inputSequence and inputTaken record
 * how far injection and taking have come. The injecting functions take the shell lock through
 * Push, while TakeInputLocked takes none and relies on its caller holding it. Alarms, pointer
 * shape and clipboard go to the current presenter, if there is one.
 */
#include "platform/shell/Input.h"

#include "platform/shell/CodePage.h"
#include "platform/shell/Messages.h"
#include "platform/shell/Shell.h"
#include "platform/shell/private/InputRouting.h"
#include "platform/shell/private/Presenter.h"
#include "platform/shell/private/ShellState.h"

#include <cctype>
#include <cstdlib>

namespace qrx {

using namespace shell;

namespace {

// Stamps and queues one event. A merged move takes over the slot and the newer sequence number, so
// with moves 7 and 8 in a row only 8 remains and numbers still rise from front to back.
void Push(InputEvent e) {
    auto lock = Lock();
    auto& s = State();
    e.sequence = ++s.inputSequence;
    e.time = NowMs();
    // Key events carry no point, so they must leave the known pointer position alone.
    if (e.kind != InputEvent::Key)
        s.pointer = e.point;
    // Moves in a row are one move: only the last position matters.
    if (e.kind == InputEvent::Mouse && e.button == 0 && !s.input.empty()) {
        // Only the very last event may be replaced. Searching further back would carry a move
        // across a press or a key and change the order the user produced.
        InputEvent& last = s.input.back();
        if (last.kind == InputEvent::Mouse && last.button == 0 && last.target == e.target) {
            last = e;
            return;
        }
    }
    s.input.push_back(e);
    // The receiving window is not known yet, so every queue is signalled and the right one finds
    // the event in TakeInputLocked.
    for (auto& [handle, q] : s.queues)
        SignalQueue(*q);
}

// Walks from the window up through its parents and stops at the desktop; one disabled parent is
// enough to disable the whole branch below it.
bool EnabledChain(const Window* w) {
    for (; w && w->handle != DESKTOP_WINDOW; w = FindWindow(w->parent))
        if (w->style & WIN_DISABLED)
            return false;
    return true;
}

MessageId MouseMessage(const InputEvent& e) {
    if (e.button == MOUSE_BUTTON_1)
        return e.down ? QM_BUTTON1_DOWN : QM_BUTTON1_UP;
    if (e.button == MOUSE_BUTTON_2)
        return e.down ? QM_BUTTON2_DOWN : QM_BUTTON2_UP;
    return QM_MOUSE_MOVE;
}

// Two presses on one window, at most 500 ms and 4 units apart each way, make a double click,
// posted in addition to the second press. Clearing lastClickWindow makes the next press start a
// new pair: presses at 0, 200, 400 and 600 ms give doubles at 200 and 600 only.
void NoteDoubleClick(Queue& q, const QueueMessage& m, const InputEvent& e) {
    auto& s = State();
    if (m.msg != QM_BUTTON1_DOWN)
        return;
    bool near = std::abs(e.point.x - s.lastClickPoint.x) <= 4 &&
                std::abs(e.point.y - s.lastClickPoint.y) <= 4;
    if (s.lastClickWindow == m.window && near && e.time - s.lastClickTime <= 500) {
        QueueMessage d = m;
        d.msg = QM_BUTTON1_DOUBLE;
        q.posted.push_back(PostedEntry{d, false});
        s.lastClickWindow = NO_WINDOW;
        return;
    }
    s.lastClickWindow = m.window;
    s.lastClickTime = e.time;
    s.lastClickPoint = e.point;
}

} // namespace

namespace shell {

// Fills `out` from the first deliverable event if it belongs to `q`. Without `remove` that event
// stays at the front for a later call, but undeliverable events ahead of it are discarded either
// way.
bool TakeInputLocked(Queue& q, QueueMessage* out, bool remove) {
    auto& s = State();
    while (!s.input.empty()) {
        InputEvent e = s.input.front();
        WindowHandle target = NO_WINDOW;
        bool mouse = e.kind != InputEvent::Key;
        // A press or a turn of the wheel on a disabled window goes nowhere.
        bool acts = e.kind == InputEvent::Wheel || (e.button && e.down);
        if (mouse) {
            // A window named by the event wins over the capture, and the capture wins over the
            // window under the point.
            target = e.target ? e.target : s.capture;
            if (target == NO_WINDOW)
                if (Window* desktop = FindWindow(DESKTOP_WINDOW))
                    target = WindowFromPointLocked(*desktop, e.point);
        } else {
            target = s.focus ? s.focus : s.active;
        }
        Window* w = FindWindow(target);
        // Releases and moves still reach disabled windows, and a capture skips the enabled test
        // altogether. Dropped events advance inputTaken just like delivered ones.
        if (!w || target == DESKTOP_WINDOW || w->destroying ||
            (mouse && acts && !s.capture && !EnabledChain(w))) {
            s.input.pop_front(); // nobody takes it
            s.inputTaken = e.sequence;
            continue;
        }
        // The front event belongs to another queue: wake that one and give up, even if later
        // events are meant for `q`. Skipping ahead would break the order of input between windows.
        if (w->queue != q.handle) {
            WakeQueue(w->queue);
            return false;
        }
        *out = QueueMessage{};
        out->window = target;
        out->time = e.time;
        out->pointer = e.point;
        if (e.kind == InputEvent::Mouse) {
            Rect r = ScreenRectOf(*w);
            out->msg = MouseMessage(e);
            // Relative to the window's lower left corner. With a capture the point can lie
            // outside, so the sign is kept in 16 bits: x 97 in a window starting at 100 gives -3,
            // stored as 0xFFFD.
            out->mp1 = MakeParam(uint16_t(int16_t(e.point.x - r.xLeft)),
                                 uint16_t(int16_t(e.point.y - r.yBottom)));
            out->mp2 = MakeParam(0, e.keyFlags);
        } else if (e.kind == InputEvent::Wheel) {
            out->msg = QM_MOUSE_WHEEL;
            // Unlike the other mouse messages, the wheel reports screen coordinates.
            out->mp1 = MakeParam(uint16_t(int16_t(e.point.x)), uint16_t(int16_t(e.point.y)));
            out->mp2 = MakeParam(uint16_t(e.wheel), e.keyFlags);
        } else {
            out->msg = QM_CHAR;
            // The high word holds a fixed 1 in its low byte and the scan code above it: scan code
            // 0x1C gives 0x1C01.
            out->mp1 = MakeParam(e.keyFlags, uint16_t(1 | (e.scanCode << 8)));
            out->mp2 = MakeParam(e.character, e.virtualKey);
        }
        if (remove) {
            s.input.pop_front();
            s.inputTaken = e.sequence;
            // Done on removal only; otherwise peeking at a press and then taking it would count it
            // twice.
            if (e.kind == InputEvent::Mouse)
                NoteDoubleClick(q, *out, e);
        }
        return true;
    }
    return false;
}

uint64_t LastInjectedSequence() {
    auto lock = Lock();
    return State().inputSequence;
}

// The front event has the lowest number in the queue, so it alone decides: with 13 at the front,
// nothing up to 12 is pending.
bool InputPending(uint64_t sequence) {
    auto lock = Lock();
    auto& input = State().input;
    return !input.empty() && input.front().sequence <= sequence;
}

} // namespace shell

namespace {

InputEvent MouseEvent(Point screenPoint, uint16_t button, bool down, uint16_t keyFlags,
                      WindowHandle target) {
    InputEvent e;
    e.kind = InputEvent::Mouse;
    e.point = screenPoint;
    e.button = button;
    e.down = down;
    e.keyFlags = keyFlags;
    e.target = target;
    return e;
}

} // namespace

void InjectMouse(Point screenPoint, uint16_t button, bool down, uint16_t keyFlags) {
    Push(MouseEvent(screenPoint, button, down, keyFlags, NO_WINDOW));
}

void InjectWheel(Point screenPoint, int16_t notches, uint16_t keyFlags) {
    if (notches == 0)
        return;
    InputEvent e;
    e.kind = InputEvent::Wheel;
    e.point = screenPoint;
    e.wheel = notches;
    e.keyFlags = keyFlags;
    Push(e);
}

// The centre is computed once under the lock, which is released before Push takes it again. Both
// events name the window, so if it is gone by the time they are taken, they are dropped.
bool InjectClickOn(WindowHandle window) {
    Point centre;
    {
        auto lock = Lock();
        Window* w = FindWindow(window);
        if (!w)
            return false;
        Rect r = ScreenRectOf(*w);
        centre = Point{(r.xLeft + r.xRight) / 2, (r.yBottom + r.yTop) / 2};
    }
    for (bool down : {true, false})
        Push(MouseEvent(centre, MOUSE_BUTTON_1, down, 0, window));
    return true;
}

void InjectKey(uint16_t flags, uint16_t character, uint16_t virtualKey, uint8_t scanCode) {
    InputEvent e;
    e.kind = InputEvent::Key;
    e.keyFlags = flags;
    e.character = character;
    e.virtualKey = virtualKey;
    e.scanCode = scanCode;
    Push(e);
}

// Strips modifier prefixes, then tries the named keys, the F keys and finally a single character.
// The stroke is cleared first, so it stays all zero when the answer is false.
bool ParseKeyName(const std::string& name, KeyStroke* stroke) {
    struct Named {
        const char* name;
        uint16_t virtualKey;
        uint16_t character;
    };
    static const Named kNamed[] = {
        {"Enter", VKEY_NEWLINE, '\r'},
        {"Esc", VKEY_ESC, 0x1B},
        {"Tab", VKEY_TAB, '\t'},
        {"BackTab", VKEY_BACKTAB, 0},
        {"Left", VKEY_LEFT, 0},
        {"Right", VKEY_RIGHT, 0},
        {"Up", VKEY_UP, 0},
        {"Down", VKEY_DOWN, 0},
        {"Space", VKEY_SPACE, ' '},
        {"Home", VKEY_HOME, 0},
        {"End", VKEY_END, 0},
        {"PageUp", VKEY_PAGE_UP, 0},
        {"PageDown", VKEY_PAGE_DOWN, 0},
        {"Delete", VKEY_DELETE, 0},
        {"Backspace", VKEY_BACKSPACE, 8},
        {"Insert", VKEY_INSERT, 0},
    };
    *stroke = KeyStroke{};
    std::string rest = name;
    uint16_t modifiers = 0;
    for (;;) {
        // Something must remain after the prefix, so "Ctrl++" means Ctrl with the plus key.
        // Prefixes may come in any order.
        if (rest.rfind("Alt+", 0) == 0 && rest.size() > 4) {
            modifiers |= KEY_ALT;
            rest = rest.substr(4);
        } else if (rest.rfind("Ctrl+", 0) == 0 && rest.size() > 5) {
            modifiers |= KEY_CTRL;
            rest = rest.substr(5);
        } else if (rest.rfind("Shift+", 0) == 0 && rest.size() > 6) {
            modifiers |= KEY_SHIFT;
            rest = rest.substr(6);
        } else {
            break;
        }
    }
    for (const Named& n : kNamed)
        if (rest == n.name) {
            stroke->virtualKey = n.virtualKey;
            stroke->character = n.character;
            // Keys with a character in the table set both flags, as Tab does; those with 0, such
            // as Left, are virtual only.
            stroke->flags = modifiers | KEY_VIRTUAL | (n.character ? KEY_CHAR : 0);
            if (rest == "BackTab")
                stroke->flags |= KEY_SHIFT;
            return true;
        }
    // A lone "F" has no digit after it and goes on to the single character case. The sum relies on
    // consecutive key codes: "F12" gives VKEY_F1 + 11.
    if (rest.size() >= 2 && rest[0] == 'F' && std::isdigit(uint8_t(rest[1]))) {
        int number = std::atoi(rest.c_str() + 1);
        if (number < 1 || number > 12 || rest.size() > 3)
            return false;
        stroke->virtualKey = uint16_t(VKEY_F1 + number - 1);
        stroke->flags = modifiers | KEY_VIRTUAL;
        return true;
    }
    // The length is tested after conversion, because one character can take several bytes in UTF-8
    // but a single one in the code page.
    std::string bytes = Utf8ToCodePage(rest);
    if (bytes.size() != 1)
        return false;
    uint8_t c = uint8_t(bytes[0]);
    if (modifiers & (KEY_ALT | KEY_CTRL))
        c = uint8_t(std::tolower(c)); // the key, not what Shift would make of it
    else if (std::isupper(c))
        modifiers |= KEY_SHIFT;
    // "A" ends up as 'A' with KEY_SHIFT, "Ctrl+A" as 'a' with KEY_CTRL. No virtual key is set for
    // either.
    stroke->character = c;
    stroke->flags = modifiers | KEY_CHAR;
    return true;
}

void InjectKeyStroke(const KeyStroke& stroke) {
    InjectKey(stroke.flags, stroke.character, stroke.virtualKey, 0);
    InjectKey(uint16_t(stroke.flags | KEY_UP), stroke.character, stroke.virtualKey, 0);
}

// A kind above ALARM_ERROR is written to the transcript as a warning but reaches the presenter
// unchanged.
bool Alarm(uint16_t kind) {
    static const char* kNames[] = {"warning", "note", "error"};
    WriteTranscript(std::string("alarm ") + (kind <= ALARM_ERROR ? kNames[kind] : "warning"));
    if (Presenter* p = CurrentPresenter())
        p->Alarm(kind);
    return true;
}

bool SetPointer(uint16_t pointer) {
    if (pointer < POINTER_ARROW || pointer > POINTER_TEXT)
        return false;
    {
        // The lock covers only the stored shape and is released before the presenter is called.
        auto lock = Lock();
        State().pointerShape = pointer;
    }
    if (Presenter* p = CurrentPresenter())
        p->PointerChanged(pointer);
    return true;
}

uint16_t QueryPointer() {
    auto lock = Lock();
    return State().pointerShape;
}

// The point of the latest mouse or wheel event injected, even if no window has taken that event
// yet.
Point QueryPointerPosition() {
    auto lock = Lock();
    return State().pointer;
}

bool SetClipboardText(const std::string& text) {
    Presenter* p = CurrentPresenter();
    return p && p->SetClipboard(CodePageToUtf8(text));
}

// `text` is written only on success, so the caller's string survives a false answer.
bool QueryClipboardText(std::string* text) {
    Presenter* p = CurrentPresenter();
    std::string utf8;
    if (!p || !text || !p->QueryClipboard(&utf8))
        return false;
    *text = Utf8ToCodePage(utf8);
    return true;
}

bool EmptyClipboard() {
    Presenter* p = CurrentPresenter();
    return p && p->SetClipboard(std::string());
}

} // namespace qrx
