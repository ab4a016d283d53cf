#pragma once
// Window classes and windows: registration, creation and destruction,
// parent and owner, position, size and z-order, visibility, enabling,
// focus and activation, texts, ids, window words, invalidation.
//
// Coordinates: a window's position is its bottom-left corner in its
// parent's coordinates; inside a window (0,0) is its bottom-left pel. The
// desktop is the screen ([screen] of the machine description).
//
// Threading: windows are created on the thread whose queue will own them.
// The queries here may be called from any thread; calls that change a
// window's state run its procedure's messages on the owner's thread
// (through a send when called from another thread).

#include "platform/shell/Types.h"

#include <cstdint>

namespace qrx {

using WindowProc = MResult (*)(WindowHandle window, MessageId msg, MParam mp1, MParam mp2);

// --- Class styles ----------------------------------------------------------
constexpr uint32_t CLASS_SIZE_REDRAW = 0x0001; // the whole window is invalidated when sized
// Accepted for the callers' sake; they change nothing: every window clips
// its children and is painted when its thread runs out of other messages.
constexpr uint32_t CLASS_SYNC_PAINT = 0x0002;
constexpr uint32_t CLASS_CLIP_CHILDREN = 0x0004;
constexpr uint32_t CLASS_SAVE_BITS = 0x0008;

// Registers (or re-registers with the same procedure) a class by name. The
// class is known process-wide. `windowWordBytes`: bytes of window words,
// in 4-byte words, each able to hold a host pointer. Answers false for an
// empty name or a name already registered with another procedure.
bool RegisterClass(AnchorHandle anchor, const char* className, WindowProc procedure,
                   uint32_t classStyles, uint16_t windowWordBytes);
// The procedure registered for a class, or nullptr.
WindowProc ClassProcedure(const char* className);

// --- Window styles (the low 16 bits belong to the class) ------------------
constexpr uint32_t WIN_VISIBLE = 0x80000000;
constexpr uint32_t WIN_DISABLED = 0x40000000;
constexpr uint32_t WIN_CLIP_CHILDREN = 0x20000000;
constexpr uint32_t WIN_CLIP_SIBLINGS = 0x10000000;
constexpr uint32_t WIN_SAVE_BITS = 0x08000000;
constexpr uint32_t WIN_SYNC_PAINT = 0x04000000;
constexpr uint32_t WIN_TAB_STOP = 0x00020000;
constexpr uint32_t WIN_GROUP = 0x00010000;

// z-order places for CreateWindow and SetWindowPos.
constexpr WindowHandle PLACE_TOP = 3;
constexpr WindowHandle PLACE_BOTTOM = 4;

// What QM_CREATE receives in mp2.
struct CreateParams {
    WindowHandle parent;
    WindowHandle owner;
    const char* className;
    const char* text;
    uint32_t style;
    int32_t x, y, cx, cy;
    uint16_t id;
    void* createData;
};

// Creates a window of a registered class as a child of `parent`
// (DESKTOP_WINDOW for a top-level window), owned by `owner` (or NO_WINDOW),
// placed in z-order behind `behind` (PLACE_TOP, PLACE_BOTTOM or a sibling).
// Sends QM_CREATE; a non-zero answer destroys the window and answers 0.
// A WIN_VISIBLE window is shown (QM_SHOW) after QM_CREATE.
WindowHandle CreateWindow(WindowHandle parent, const char* className, const char* text,
                          uint32_t style, int32_t x, int32_t y, int32_t cx, int32_t cy,
                          WindowHandle owner, WindowHandle behind, uint16_t id, void* createData);
// Destroys the window, its children and the windows it owns. QM_DESTROY is
// sent to the window first, then to its descendants.
bool DestroyWindow(WindowHandle window);
bool IsWindow(WindowHandle window);

// The default processing of every message a procedure does not handle.
MResult DefaultWindowProc(WindowHandle window, MessageId msg, MParam mp1, MParam mp2);

// --- Relations -------------------------------------------------------------
WindowHandle ParentOf(WindowHandle window);
WindowHandle OwnerOf(WindowHandle window);
bool SetParent(WindowHandle window, WindowHandle parent);
bool SetOwner(WindowHandle window, WindowHandle owner);
// Children in z-order, topmost first. NO_WINDOW at the end.
WindowHandle FirstChild(WindowHandle window);
WindowHandle NextSibling(WindowHandle window); // the next one below
WindowHandle PreviousSibling(WindowHandle window);
// The child of the desktop that contains `window` (the window itself for a
// top-level window).
WindowHandle TopLevelOf(WindowHandle window);
bool IsDescendant(WindowHandle window, WindowHandle ancestor); // true for window == ancestor
// The direct child of `parent` with that id, or NO_WINDOW.
WindowHandle WindowFromId(WindowHandle parent, uint16_t id);
uint16_t WindowId(WindowHandle window);
bool SetWindowId(WindowHandle window, uint16_t id);
// Copies the class name (at most capacity - 1 bytes and a zero).
bool WindowClassName(WindowHandle window, char* buffer, int32_t capacity);
// The deepest shown descendant of `parent` (enabled or not) under the
// screen point, or `parent` itself; NO_WINDOW when outside it or hidden.
WindowHandle WindowFromPoint(WindowHandle parent, Point screenPoint);

// --- Position, size and z-order ------------------------------------------
constexpr uint32_t POS_MOVE = 0x0001;
constexpr uint32_t POS_SIZE = 0x0002;
constexpr uint32_t POS_ZORDER = 0x0004;
constexpr uint32_t POS_SHOW = 0x0008;
constexpr uint32_t POS_HIDE = 0x0010;
constexpr uint32_t POS_ACTIVATE = 0x0020;

bool SetWindowPos(WindowHandle window, WindowHandle behind, int32_t x, int32_t y, int32_t cx,
                  int32_t cy, uint32_t flags);
struct WindowPos {
    int32_t x, y, cx, cy; // x, y relative to the parent
};
bool QueryWindowPos(WindowHandle window, WindowPos* position);
// The window's own rectangle: (0, 0, cx, cy).
bool QueryWindowRect(WindowHandle window, Rect* rect);
// Converts points from `from`'s coordinates to `to`'s (DESKTOP_WINDOW = screen).
bool MapWindowPoints(WindowHandle from, WindowHandle to, Point* points, int32_t count);

// --- Style, visibility, enabling -----------------------------------------
uint32_t WindowStyle(WindowHandle window);
bool SetWindowStyle(WindowHandle window, uint32_t style, uint32_t mask);
bool ShowWindow(WindowHandle window, bool show);
// The window and all its ancestors are shown.
bool IsWindowVisible(WindowHandle window);
bool EnableWindow(WindowHandle window, bool enable);
bool IsWindowEnabled(WindowHandle window);

// --- Focus, activation, capture ------------------------------------------
// Gives `window` the keyboard focus (NO_WINDOW: nobody) and activates its
// top-level window. QM_FOCUS_CHANGE goes to the old and the new focus.
bool SetFocus(WindowHandle window);
WindowHandle QueryFocus();
// Activates a top-level window (and brings it to the top); its last focus
// window, else the window itself, gets the focus.
bool SetActiveWindow(WindowHandle window);
WindowHandle QueryActiveWindow();
// All mouse messages go to `window` until the capture is released (NO_WINDOW).
bool SetCapture(WindowHandle window);
WindowHandle QueryCapture();

// --- Texts -------------------------------------------------------------------
// Texts are code page bytes. Setting one invalidates the window and sends
// QM_TEXT_CHANGED.
bool SetWindowText(WindowHandle window, const char* text);
// Copies at most capacity - 1 bytes and a zero; answers the length copied.
int32_t QueryWindowText(WindowHandle window, char* buffer, int32_t capacity);
int32_t QueryWindowTextLength(WindowHandle window);

// --- Window words ------------------------------------------------------------
// `offset` is a byte offset, a multiple of 4, below the class's word bytes.
bool SetWindowWord(WindowHandle window, uint32_t offset, uintptr_t value);
uintptr_t QueryWindowWord(WindowHandle window, uint32_t offset);

// --- Invalidation and paint ---------------------------------------------
// Adds `rect` (window coordinates; nullptr = the whole window) to the
// update area, and that of the descendants under it when `includeChildren`.
bool InvalidateRect(WindowHandle window, const Rect* rect, bool includeChildren);
bool ValidateRect(WindowHandle window, const Rect* rect);
bool QueryUpdateRect(WindowHandle window, Rect* rect); // false when nothing is invalid
// Paints the window and its descendants now (sends QM_PAINT to each window
// of the calling thread that has an update area). Called by the owner.
bool UpdateWindow(WindowHandle window);

// --- System values -------------------------------------------------------
constexpr int32_t SYSTEM_VALUE_SCREEN_WIDTH = 1;
constexpr int32_t SYSTEM_VALUE_SCREEN_HEIGHT = 2;
constexpr int32_t SYSTEM_VALUE_DOUBLE_CLICK_TIME = 3; // milliseconds
constexpr int32_t SYSTEM_VALUE_CURSOR_BLINK = 4;      // milliseconds
int32_t QuerySystemValue(int32_t which);

} // namespace qrx
