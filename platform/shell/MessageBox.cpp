/*
 * Lays out a message box from scratch, runs it as a dialog and answers the button that ended it.
 * Everything is measured first, on the desktop's presentation space, because the frame's inside
 * size must be known before the frame and its controls are created. The style picks the buttons
 * and the icon, and the same button list then drives both the measuring and the creating, so the
 * widths match by index. While the dialog runs, its procedure turns button commands into a
 * dismissal whose value is the button's id. Coordinates grow upwards, so the buttons sit at the
 * bottom margin and the text hangs from the top.
 */
#include "platform/shell/MessageBox.h"

#include "platform/shell/Controls.h"
#include "platform/shell/Dialog.h"
#include "platform/shell/Frame.h"
#include "platform/shell/Queue.h"
#include "platform/shell/Shell.h"
#include "platform/shell/ShellError.h"
#include "platform/shell/Window.h"
#include "platform/shell/private/ControlPaint.h"
#include "platform/shell/private/ControlProcs.h"
#include "platform/shell/private/DialogState.h"

#include <algorithm>
#include <vector>

namespace qrx {

using namespace shell;

namespace {

constexpr uint16_t TEXT_ID = 0xFF00;
constexpr uint16_t ICON_ID = 0xFF01;
constexpr int32_t MARGIN = 10;
constexpr int32_t ICON_SIZE = 32;

// One push button to create. The id doubles as the answer of the box, so it must be the
// MESSAGE_RESULT_* value the caller expects, except for Help.
struct ButtonChoice {
    uint16_t id;
    const char* text;
};

// The order matters: buttons are placed from left to right and the first one becomes the default.
// Help is appended last, so it is not the default in any combination. A button value not listed
// here gets a lone OK, so the box can still be dismissed.
std::vector<ButtonChoice> ButtonsOf(uint32_t style) {
    std::vector<ButtonChoice> buttons;
    switch (style & MESSAGE_BUTTON_MASK) {
    case MESSAGE_OK_CANCEL:
        buttons = {{MESSAGE_RESULT_OK, "~OK"}, {MESSAGE_RESULT_CANCEL, "Cancel"}};
        break;
    case MESSAGE_RETRY_CANCEL:
        buttons = {{MESSAGE_RESULT_RETRY, "~Retry"}, {MESSAGE_RESULT_CANCEL, "Cancel"}};
        break;
    case MESSAGE_YES_NO:
        buttons = {{MESSAGE_RESULT_YES, "~Yes"}, {MESSAGE_RESULT_NO, "~No"}};
        break;
    default:
        buttons = {{MESSAGE_RESULT_OK, "~OK"}};
        break;
    }
    if (style & MESSAGE_HELP)
        buttons.push_back({MESSAGE_BUTTON_HELP_ID, "Help"});
    return buttons;
}

// Answers 0 for no icon or an unlisted icon value, and the layout then reserves no room for one.
uint16_t IconBitmapOf(uint32_t style) {
    switch (style & MESSAGE_ICON_MASK) {
    case MESSAGE_ICON_QUESTION:
        return SYSTEM_BITMAP_ICON_QUESTION;
    case MESSAGE_ICON_WARNING:
        return SYSTEM_BITMAP_ICON_WARNING;
    case MESSAGE_ICON_INFORMATION:
        return SYSTEM_BITMAP_ICON_INFORMATION;
    case MESSAGE_ICON_ERROR:
        return SYSTEM_BITMAP_ICON_ERROR;
    default:
        return 0;
    }
}

// Tells whether `id` is a button that may end the box. Help is excluded because its command must
// leave the box open, and the class test keeps the text and icon controls from counting as
// answers.
bool HasButton(WindowHandle box, uint16_t id) {
    WindowHandle b = WindowFromId(box, id);
    return b && IsClass(b, CLASS_BUTTON) && id != MESSAGE_BUTTON_HELP_ID;
}

MResult MessageBoxProc(WindowHandle box, MessageId msg, MParam mp1, MParam mp2) {
    if (msg == QM_COMMAND) {
        uint16_t id = LowWord(mp1);
        if (HasButton(box, id)) {
            // The button id becomes the result that ProcessDialog hands back to MessageBox.
            DismissDialog(box, id);
        } else if (id == DIALOG_ID_CANCEL && !HasButton(box, MESSAGE_RESULT_NO) &&
                   !HasButton(box, MESSAGE_RESULT_CANCEL) && HasButton(box, MESSAGE_RESULT_OK)) {
            DismissDialog(box, MESSAGE_RESULT_OK); // Esc on a box with only OK
        }
        return 0;
    }
    return DefaultDialogProc(box, msg, mp1, mp2);
}

// Half the difference in size is added to the owner's corner: an owner at x = 100 that is 400 wide
// puts a box 200 wide at 100 + 100 = 200. A missing or hidden owner, or the desktop, leaves the
// screen's centre in force.
Point Centre(WindowHandle owner, int32_t cx, int32_t cy) {
    int32_t x = (ScreenWidth() - cx) / 2, y = (ScreenHeight() - cy) / 2;
    WindowPos pos;
    if (owner && owner != DESKTOP_WINDOW && IsWindowVisible(TopLevelOf(owner)) &&
        QueryWindowPos(TopLevelOf(owner), &pos)) {
        x = pos.x + (pos.cx - cx) / 2;
        y = pos.y + (pos.cy - cy) / 2;
    }
    // Keeps the box on the screen when its owner is near an edge. The inner max matters for a box
    // larger than the screen: without it the upper limit would fall below 0, which std::clamp does
    // not allow.
    x = std::clamp(x, 0, std::max(0, ScreenWidth() - cx));
    y = std::clamp(y, 0, std::max(0, ScreenHeight() - cy));
    return {x, y};
}

} // namespace

uint16_t MessageBox(WindowHandle parent, WindowHandle owner, const char* text, const char* caption,
                    uint16_t windowId, uint32_t style) {
    if (!ShellStarted()) {
        SetShellError(SHELL_ERROR_NOT_STARTED);
        return MESSAGE_RESULT_ERROR;
    }
    std::string message = text ? text : "";
    std::vector<ButtonChoice> buttons = ButtonsOf(style);
    uint16_t iconId = IconBitmapOf(style);

    PsHandle ps = GetPS(DESKTOP_WINDOW);
    int32_t line = LineHeight();
    // Text may take half the screen's width before it wraps, but 200 pels are allowed even on a
    // very narrow screen.
    int32_t widest = std::max(ScreenWidth() / 2, 200);
    // The first wrapping uses a width of 1,048,576, in effect unlimited, to find the longest line
    // as written. On a 640 pel screen a natural width of 100 gives a text width of 102, while 500
    // is cut to 320 and the second wrapping then counts the lines.
    int32_t natural = 0;
    for (const std::string& l : WrapText(ps, message, 1 << 20))
        natural = std::max(natural, TextWidth(ps, l.c_str(), int32_t(l.size())));
    int32_t textWidth = std::clamp(natural + 2, 40, widest);
    int32_t textHeight = int32_t(WrapText(ps, message, textWidth).size()) * line;
    int32_t buttonHeight = line + 10;
    std::vector<int32_t> widths;
    int32_t row = 0;
    for (const ButtonChoice& b : buttons) {
        // A gap is added only before the second and later buttons: two of 60 pels give 60 + 10 +
        // 60 = 130.
        widths.push_back(std::max(60, MnemonicTextWidth(ps, b.text) + 20));
        row += widths.back() + (row ? MARGIN : 0);
    }
    ReleasePS(ps);

    int32_t iconRoom = iconId ? ICON_SIZE + MARGIN : 0;
    // The wider of the text row and the button row decides. With an icon, 102 pels of text need 10
    // + 42 + 102 + 10 = 164, more than the 150 of a 130 pel button row.
    int32_t insideCx = std::max(MARGIN + iconRoom + textWidth + MARGIN, row + 2 * MARGIN);
    int32_t bodyHeight = std::max(textHeight, iconId ? ICON_SIZE : 0);
    int32_t insideCy = MARGIN + buttonHeight + MARGIN + bodyHeight + MARGIN;

    auto state = std::make_shared<DialogState>();
    state->procedure = MessageBoxProc;
    state->messageBox = true;
    state->messageText = message;
    uint32_t frameFlags = FRAME_TITLE_BAR | FRAME_DIALOG_BORDER;
    if (!(style & MESSAGE_MOVABLE))
        frameFlags |= FRAME_NO_MOVE;
    WindowHandle box =
        CreateDialogFrame(parent ? parent : DESKTOP_WINDOW, owner, caption ? caption : "", 0, 0,
                          insideCx, insideCy, frameFlags, 0, windowId, state);
    if (!box) {
        SetShellError(SHELL_ERROR_CREATE_FAILED);
        return MESSAGE_RESULT_ERROR;
    }
    Point o = DialogInsideOrigin(box);
    // The shared top edge of icon and text. Each is placed by subtracting its own height, so they
    // align at the top even when their heights differ.
    int32_t bodyTop = o.y + insideCy - MARGIN;
    if (iconId) {
        WindowHandle icon = CreateWindow(box, CLASS_STATIC, "", STATIC_ICON | WIN_VISIBLE,
                                         o.x + MARGIN, bodyTop - ICON_SIZE, ICON_SIZE, ICON_SIZE,
                                         box, PLACE_BOTTOM, ICON_ID, nullptr);
        SendMessage(icon, QM_STATIC_SET_BITMAP, MParam(QuerySystemBitmap(iconId)), 0);
    }
    CreateWindow(box, CLASS_STATIC, message.c_str(), STATIC_TEXT | STATIC_WORD_WRAP | WIN_VISIBLE,
                 o.x + MARGIN + iconRoom, bodyTop - textHeight, textWidth, textHeight, box,
                 PLACE_BOTTOM, TEXT_ID, nullptr);
    int32_t x = o.x + (insideCx - row) / 2;
    for (size_t i = 0; i < buttons.size(); ++i) {
        uint32_t bstyle = WIN_VISIBLE | WIN_TAB_STOP | (i == 0 ? BUTTON_DEFAULT | WIN_GROUP : 0);
        if (buttons[i].id == MESSAGE_BUTTON_HELP_ID)
            bstyle |= BUTTON_HELP | BUTTON_NO_FOCUS;
        CreateWindow(box, CLASS_BUTTON, buttons[i].text, bstyle, x, o.y + MARGIN, widths[i],
                     buttonHeight, box, PLACE_BOTTOM, buttons[i].id, nullptr);
        x += widths[i] + MARGIN;
    }
    // The size is read back because centring needs the whole frame, not just the inside size
    // computed above.
    WindowPos pos;
    QueryWindowPos(box, &pos);
    Point at = Centre(owner, pos.cx, pos.cy);
    SetWindowPos(box, NO_WINDOW, at.x, at.y, 0, 0, POS_MOVE);
    InitializeDialog(box);
    uint32_t result = ProcessDialog(box);
    // The box is destroyed only after its result has been taken, and on the error path as well.
    DestroyWindow(box);
    return result == DIALOG_ERROR ? MESSAGE_RESULT_ERROR : uint16_t(result);
}

} // namespace qrx
