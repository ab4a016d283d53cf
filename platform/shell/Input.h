#pragma once
// The one input path: the presenter (a person) and the automation script
// both hand mouse and keyboard events to these functions, which turn them
// into the shell's messages and queue them for the window they reach.
// Also: alarms, the mouse pointer and the clipboard.
//
// Threading: any thread may call these.

#include "platform/shell/Types.h"

#include <cstdint>
#include <string>

namespace qrx {

constexpr uint16_t MOUSE_BUTTON_1 = 1; // the left button
constexpr uint16_t MOUSE_BUTTON_2 = 2;

// A mouse event at a screen point. Button 0 with down false is a move. The
// window under the point (or the capture) receives the message; a press on
// a disabled window is dropped. `keyFlags`: KEY_SHIFT, KEY_CTRL, KEY_ALT held.
void InjectMouse(Point screenPoint, uint16_t button, bool down, uint16_t keyFlags);
// The mouse wheel turned `notches` (positive away from the user) with the
// pointer at a screen point: the window under the point (or the capture)
// receives QM_MOUSE_WHEEL, unless it or a parent is disabled.
void InjectWheel(Point screenPoint, int16_t notches, uint16_t keyFlags);
// A press and release of button 1 at the centre of `window`, delivered to
// that window even when something covers the spot (the script's press).
bool InjectClickOn(WindowHandle window);

// A key event: the QM_CHAR message goes to the focus window (the active
// window when nothing has the focus), as a typed key does; a key never
// activates a window. `flags`: KEY_* of the event; KEY_CHAR with
// `character` (a code page byte) and/or KEY_VIRTUAL with `virtualKey`.
void InjectKey(uint16_t flags, uint16_t character, uint16_t virtualKey, uint8_t scanCode);

// Key names of the script: Enter, Esc, Tab, BackTab, Left, Right, Up, Down,
// Space, F1..F12, Alt+X, Ctrl+X, a single character. Fills the press event;
// false for an unknown name.
struct KeyStroke {
    uint16_t flags = 0;
    uint16_t character = 0;
    uint16_t virtualKey = 0;
};
bool ParseKeyName(const std::string& name, KeyStroke* stroke);
// Injects the press and then the release (KEY_UP) of a key stroke.
void InjectKeyStroke(const KeyStroke& stroke);

// --- Alarms and pointer ----------------------------------------------------
constexpr uint16_t ALARM_WARNING = 0;
constexpr uint16_t ALARM_NOTE = 1;
constexpr uint16_t ALARM_ERROR = 2;
// A short sound under sdl; a transcript line in every presenter.
bool Alarm(uint16_t kind);

constexpr uint16_t POINTER_ARROW = 1;
constexpr uint16_t POINTER_WAIT = 2;
constexpr uint16_t POINTER_TEXT = 3;
bool SetPointer(uint16_t pointer);
uint16_t QueryPointer();
Point QueryPointerPosition(); // screen coordinates

// --- Clipboard -------------------------------------------------------------
// Text in code page bytes. The host's clipboard under sdl, an in-memory one
// under headless.
bool SetClipboardText(const std::string& text);
// False when the clipboard holds no text.
bool QueryClipboardText(std::string* text);
bool EmptyClipboard();

} // namespace qrx
