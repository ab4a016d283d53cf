// Push buttons: a click (press and release inside), Space while focused, or
// the dialog's Enter and mnemonic handling press them; a press sends the
// owner QM_COMMAND with the button's id, or QM_HELP for a help button.

#include "platform/shell/Controls.h"
#include "platform/shell/Window.h"
#include "platform/shell/private/ControlPaint.h"
#include "platform/shell/private/ControlProcs.h"

namespace qrx::shell {

namespace {

// State of one button, allocated on QM_CREATE, kept in window word 0 and freed on QM_DESTROY. The
// two flags are separate: dragging off the button clears pressed but keeps tracking, and Space
// sets pressed without tracking.
struct ButtonData {
    bool tracking = false; // button 1 went down on us
    bool pressed = false;  // drawn pushed in
};

// Null after QM_DESTROY has cleared the word, so the handlers test it before use.
ButtonData* DataOf(WindowHandle window) {
    return reinterpret_cast<ButtonData*>(QueryWindowWord(window, 0));
}

// The enabled test sits here so that it also covers Space and QM_BUTTON_CLICK, which do not test
// it themselves.
void Press(WindowHandle window) {
    if (!IsWindowEnabled(window))
        return;
    uint16_t id = WindowId(window);
    WindowHandle target = NotifyTarget(window);
    if (WindowStyle(window) & BUTTON_HELP)
        Deliver(target, QM_HELP, MakeParam(id, 0), MakeParam(COMMAND_FROM_BUTTON, 1));
    else
        Deliver(target, QM_COMMAND, MakeParam(id, 0), MakeParam(COMMAND_FROM_BUTTON, 1));
}

void SetPressed(WindowHandle window, ButtonData* data, bool pressed) {
    // Without this test, mouse moves during a drag would repaint the button even when its look
    // stays the same.
    if (data->pressed == pressed)
        return;
    data->pressed = pressed;
    InvalidateRect(window, nullptr, false);
}

void Paint(WindowHandle window, const ButtonData* data) {
    PsHandle ps = BeginPaint(window, nullptr);
    Rect r;
    QueryWindowRect(window, &r);
    uint32_t style = WindowStyle(window);
    FillRect(ps, &r, BackgroundOf(window));
    Rect face = r;
    if (style & BUTTON_DEFAULT) {
        DrawOutline(ps, r, SYSTEM_COLOR_WINDOW_FRAME);
        // The frame takes one pixel on each side: a window of {0, 0, 80, 24} leaves a face of {1,
        // 1, 79, 23}.
        face = {r.xLeft + 1, r.yBottom + 1, r.xRight - 1, r.yTop - 1};
    }
    FillRect(ps, &face, SYSTEM_COLOR_BUTTON_FACE);
    DrawBevel(ps, face, !data->pressed, 2);
    std::string text = TextOf(window);
    FontMetrics m;
    QueryFontMetrics(ps, &m);
    int32_t w = MnemonicTextWidth(ps, text);
    // A pressed label moves one pixel right and one down. The y axis points up, so the shift is
    // added to x but subtracted from the baseline.
    int32_t shift = data->pressed ? 1 : 0;
    // With a face from 1 to 79 and a text 40 wide, x is 1 + (78 - 40) / 2 = 20, or 21 when
    // pressed.
    int32_t x = face.xLeft + (face.xRight - face.xLeft - w) / 2 + shift;
    int32_t height = face.yTop - face.yBottom;
    // Centres the whole line of text, then goes up by the descender to reach the baseline. For a
    // face bottom of 1, height 22, extent 16 and descender 4 this gives 1 + 3 + 4 = 8.
    int32_t baseline = face.yBottom + (height - m.maxBaselineExtent) / 2 + m.maxDescender - shift;
    SetColor(ps, IsWindowEnabled(window) ? SYSTEM_COLOR_WINDOW_TEXT : SYSTEM_COLOR_DISABLED_TEXT);
    DrawMnemonicText(ps, {x, baseline}, text);
    if (QueryFocus() == window) {
        Rect mark{x - 2, baseline - m.maxDescender - 1, x + w + 2, baseline + m.maxAscender + 1};
        DrawDottedOutline(ps, mark, SYSTEM_COLOR_WINDOW_TEXT);
    }
    EndPaint(ps);
}

MResult OnChar(WindowHandle window, ButtonData* data, MParam mp1, MParam mp2) {
    uint16_t flags = LowWord(mp1);
    uint16_t vkey = HighWord(mp2);
    // Space may arrive as a virtual key or as a plain character; the character is looked at only
    // when no virtual key is flagged.
    bool space = ((flags & KEY_VIRTUAL) && vkey == VKEY_SPACE) ||
                 ((flags & KEY_CHAR) && LowWord(mp2) == ' ' && !(flags & KEY_VIRTUAL));
    if (space && !(flags & (KEY_ALT | KEY_CTRL))) {
        if (flags & KEY_UP) {
            // Acts on release, and only after a key down was seen here, so a Space pressed
            // elsewhere and released on this button does nothing. Repeated key downs fall through
            // SetPressed without effect.
            if (data->pressed) {
                // Released before Press, because the owner may destroy the button while handling
                // the command, and data would be gone then.
                SetPressed(window, data, false);
                Press(window);
            }
        } else {
            SetPressed(window, data, true);
        }
        return 1;
    }
    return DefaultWindowProc(window, QM_CHAR, mp1, mp2);
}

} // namespace

MResult ButtonProc(WindowHandle window, MessageId msg, MParam mp1, MParam mp2) {
    ButtonData* data = DataOf(window);
    switch (msg) {
    case QM_CREATE:
        SetWindowWord(window, 0, reinterpret_cast<uintptr_t>(new ButtonData));
        return 0;
    case QM_DESTROY:
        delete data;
        // Cleared so that a message arriving after this finds null and not the freed block.
        SetWindowWord(window, 0, 0);
        return 0;
    case QM_PAINT:
        if (data)
            Paint(window, data);
        else
            DefaultWindowProc(window, msg, mp1, mp2);
        return 0;
    case QM_BUTTON1_DOWN:
        if (!data || !IsWindowEnabled(window))
            return 0;
        if (!(WindowStyle(window) & BUTTON_NO_FOCUS))
            SetFocus(window);
        // The capture keeps mouse messages coming here when the pointer leaves the button, so the
        // drag and the release can be followed.
        SetCapture(window);
        data->tracking = true;
        SetPressed(window, data, true);
        return 0;
    case QM_MOUSE_MOVE:
        if (data && data->tracking) {
            Rect r;
            QueryWindowRect(window, &r);
            // Dragging off raises the button and coming back lowers it again, so pressed tells at
            // release whether the pointer was inside.
            SetPressed(window, data, Inside(r, {LowShort(mp1), HighShort(mp1)}));
        }
        return 0;
    case QM_BUTTON1_UP:
        if (data && data->tracking) {
            // Releasing the capture sends QM_CAPTURE_LOST, which clears the state.
            bool inside = data->pressed;
            data->tracking = false;
            SetCapture(NO_WINDOW);
            SetPressed(window, data, false);
            if (inside)
                Press(window);
        }
        return 0;
    case QM_CAPTURE_LOST:
        // Losing the capture in mid-drag cancels the click: the button is raised and nothing is
        // sent.
        if (data) {
            data->tracking = false;
            SetPressed(window, data, false);
        }
        return 0;
    case QM_BUTTON_CLICK:
        Press(window);
        return 1;
    case QM_CHAR:
        return data ? OnChar(window, data, mp1, mp2) : 0;
    case QM_MATCH_MNEMONIC: {
        char mnemonic = MnemonicOf(TextOf(window).c_str());
        char c = char(LowWord(mp1));
        // The typed letter is folded to upper case before the comparison, so 'm' is compared as
        // 'M'. The test for 0 below keeps a label without a mnemonic from matching a character
        // code of 0.
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        return mnemonic != 0 && mnemonic == c ? 1 : 0;
    }
    case QM_FOCUS_CHANGE:
    case QM_ENABLE:
    case QM_TEXT_CHANGED:
        InvalidateRect(window, nullptr, false);
        return 0;
    case QM_SCRIPT_ROLE:
        return MakeParam(SCRIPT_ROLE_PUSH_BUTTON,
                         (WindowStyle(window) & BUTTON_DEFAULT) ? SCRIPT_FLAG_DEFAULT : 0);
    default:
        return DefaultWindowProc(window, msg, mp1, mp2);
    }
}

} // namespace qrx::shell
