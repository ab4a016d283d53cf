#pragma once
// The shell's internal state: windows, classes, queues, presentation spaces
// and bitmaps, behind one lock. Not for use outside platform/shell.
//
// Rule: every field here is read and written with ShellLock() held, and no
// window procedure, hook or presenter call is made while holding it.

#include "platform/shell/Paint.h"
#include "platform/shell/Queue.h"
#include "platform/shell/Types.h"
#include "platform/shell/Window.h"
#include "platform/shell/private/PathGeometry.h"
#include "platform/shell/private/Region.h"
#include "platform/shell/private/Surface.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace qrx::shell {

struct ClassInfo {
    std::string name;
    WindowProc procedure = nullptr;
    uint32_t styles = 0;
    uint16_t wordBytes = 0;
};

struct Window {
    WindowHandle handle = NO_WINDOW;
    WindowHandle parent = NO_WINDOW;
    WindowHandle owner = NO_WINDOW;
    std::vector<WindowHandle> children; // z-order, topmost first
    std::string className;
    WindowProc procedure = nullptr;
    uint32_t classStyles = 0;
    uint32_t style = 0;
    int32_t x = 0, y = 0, cx = 0, cy = 0;
    uint16_t id = 0;
    std::string text;
    std::vector<uintptr_t> words;
    QueueHandle queue = 0;
    Region update;                      // window coordinates
    WindowHandle lastFocus = NO_WINDOW; // top-level windows: where the focus was
    bool destroying = false;
};

// A message handed to another thread's window by SendMessage.
struct SendRecord {
    WindowHandle window = NO_WINDOW;
    MessageId msg = 0;
    MParam mp1 = 0, mp2 = 0;
    MResult result = 0;
    bool done = false;
    bool abandoned = false;                  // the sender gave up waiting
    std::condition_variable* wake = nullptr; // the sender's
};

struct PostedEntry {
    QueueMessage message;
    bool counted = true; // against the queue's size
};

struct TimerEntry {
    WindowHandle window = NO_WINDOW;
    uint16_t id = 0;
    uint32_t interval = 0;
    uint64_t due = 0;     // shell time in ms
    bool waiting = false; // a QM_TIMER of it is in the queue
};

struct Queue {
    QueueHandle handle = 0;
    AnchorHandle anchor = 0;
    std::thread::id thread;
    int32_t size = DEFAULT_QUEUE_SIZE;
    int32_t countedPosted = 0;
    std::deque<PostedEntry> posted;
    std::deque<std::shared_ptr<SendRecord>> sends;
    std::vector<TimerEntry> timers;
    std::vector<InputHook> hooks; // newest last
    std::condition_variable wake;
    // Counts every wake-up (post, send, input, timer, paint). A take that
    // dropped the lock compares it before waiting, so work that arrived in
    // the gap is never slept through.
    uint64_t signals = 0;
    int32_t dispatchDepth = 0; // the owner is inside a procedure call
};

// A raw input event from a presenter or the script, routed when it is taken.
struct InputEvent {
    enum Kind { Mouse, Key, Wheel } kind = Mouse;
    uint64_t sequence = 0;
    Point point;         // screen
    uint16_t button = 0; // 0 = move
    bool down = false;
    uint16_t keyFlags = 0; // mouse: modifiers; key: KEY_*
    uint16_t character = 0;
    uint16_t virtualKey = 0;
    uint8_t scanCode = 0;
    int16_t wheel = 0;               // wheel: notches, positive away from the user
    WindowHandle target = NO_WINDOW; // mouse: forced target; keys go to the focus
    uint32_t time = 0;
};

struct PresentationSpace {
    PsHandle handle = 0;
    WindowHandle window = NO_WINDOW; // window spaces
    DcHandle dc = 0;                 // memory spaces
    BitmapHandle bitmap = 0;         // memory spaces: the surface
    bool paint = false;              // from BeginPaint
    Region paintArea;                // BeginPaint: the update area (window coordinates)
    int32_t color = COLOR_DEFAULT;
    int32_t backColor = COLOR_DEFAULT;
    int32_t lineWidth = 1;
    uint16_t fontFace = 0;
    int32_t fontPixels = 12;
    Point current;
    bool inPath = false;
    Path path;             // being built between BeginPath and EndPath
    bool pathDone = false; // EndPath was called: the path waits for its use
    bool hasClipRect = false;
    Rect clipRect;
    bool hasClipMask = false;
    Mask clipMask;               // window or bitmap coordinates
    uint64_t visibleVersion = 0; // layoutVersion when `visible` was worked out
    Region visible;
};

struct ShellState {
    std::mutex lock;
    bool started = false;
    uint64_t startMs = 0;
    uint32_t nextHandle = 0x100;
    std::unordered_map<WindowHandle, std::unique_ptr<Window>> windows;
    std::map<std::string, ClassInfo> classes;
    std::unordered_map<QueueHandle, std::shared_ptr<Queue>> queues;
    std::unordered_map<AnchorHandle, std::thread::id> anchors;
    std::unordered_map<PsHandle, std::unique_ptr<PresentationSpace>> spaces;
    std::unordered_map<DcHandle, PsHandle> memoryDcs; // dc -> its space (0 none yet)
    std::unordered_map<BitmapHandle, std::unique_ptr<Surface>> bitmaps;
    std::map<uint16_t, BitmapHandle> systemBitmaps;
    Surface screen;
    uint64_t screenVersion = 0; // bumped by every change of the screen's pixels
    // Bumped by every change of a window's place, size, visibility or z-order,
    // so spaces know when the visible part they keep is out of date.
    uint64_t layoutVersion = 1;
    WindowHandle focus = NO_WINDOW;
    WindowHandle active = NO_WINDOW;
    WindowHandle capture = NO_WINDOW;
    KeyTranslator translator = nullptr;
    std::deque<InputEvent> input;
    uint64_t inputSequence = 0;
    uint64_t inputTaken = 0; // sequence of the last event taken
    Point pointer;
    uint16_t pointerShape = 1;
    std::string clipboard; // headless
    bool clipboardHasText = false;
    // Double click detection.
    WindowHandle lastClickWindow = NO_WINDOW;
    uint32_t lastClickTime = 0;
    Point lastClickPoint;
};

ShellState& State();
std::unique_lock<std::mutex> Lock();

// Lookups with the lock held; nullptr when absent or being destroyed (for
// FindWindow: destroyed windows are gone from the table).
Window* FindWindow(WindowHandle window);
Queue* FindQueue(QueueHandle queue);
Queue* QueueOfThisThread();
PresentationSpace* FindSpace(PsHandle ps);
Surface* FindBitmap(BitmapHandle bitmap);
uint32_t NewHandle();
uint32_t NowMs(); // shell time
void ResetClock();
// Tells the presenter the screen changed (lock held).
void ScreenChangedLocked();

// The screen rectangle of a window (lock held).
Rect ScreenRectOf(const Window& window);
// The visible part of a window in its own coordinates: inside its ancestors,
// minus the shown siblings in front of it and of its ancestors, minus its
// shown children. Empty when it or an ancestor is hidden.
Region VisibleRegion(const Window& window);
bool IsShownLocked(const Window& window);

// Invalidation with the lock held; paints the desktop at once.
void InvalidateLocked(Window& window, const Rect* rect, bool includeChildren);
// Wakes the thread of a queue (lock held).
void WakeQueue(QueueHandle queue);
// Wakes the owner of `queue` for new work. Lock held.
void SignalQueue(Queue& queue);

// Calls a window's procedure on the calling thread (lock NOT held).
MResult CallProcedure(WindowHandle window, MessageId msg, MParam mp1, MParam mp2);

// A send that gives up after `milliseconds` (the script's queries); *answered
// tells whether the window answered in time.
MResult SendMessageTimeout(WindowHandle window, MessageId msg, MParam mp1, MParam mp2,
                           uint32_t milliseconds, bool* answered);

// The deepest shown window under a screen point inside `w`, or NO_WINDOW.
WindowHandle WindowFromPointLocked(Window& w, Point screen);
// The first shown window of `queue` in `root`'s tree with an update area,
// parents before children; hidden windows lose their update areas.
Window* FindPaintWindowLocked(Window& root, QueueHandle queue);

// Posts without counting against the queue's size.
bool PostUncounted(QueueHandle queue, const QueueMessage& message);

// Focus bookkeeping when windows are hidden or destroyed (lock NOT held):
// moves the focus and activation off `window`'s subtree if they are in it.
void MoveFocusAway(WindowHandle window);

// The core's internal messages, never seen by window procedures.
constexpr MessageId QM_INTERNAL_DESTROY = 0x01F0;

} // namespace qrx::shell
