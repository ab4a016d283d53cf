/*
 * Runs the standard frame window: it creates the frame with its title bar, menus and client, lays
 * them out, paints the border, and carries out sizing, moving, minimizing and maximizing. The
 * state of a frame is a FrameData kept in a window word, made at QM_CREATE and deleted at
 * QM_DESTROY. FrameProc handles those two messages and passes the rest to FrameDefault, which also
 * accepts dialogs. Commands, control notices and close requests go on to the client when there is
 * one. CreateStandardFrame builds the frame hidden and shows it once its parts are in place.
 */
#include "platform/shell/Frame.h"

#include "platform/shell/HelpManager.h"

#include "platform/shell/Controls.h"
#include "platform/shell/Dialog.h"
#include "platform/shell/Input.h"
#include "platform/shell/Menu.h"
#include "platform/shell/Paint.h"
#include "platform/shell/Queue.h"
#include "platform/shell/Shell.h"
#include "platform/shell/ShellError.h"
#include "platform/shell/TaskList.h"
#include "platform/shell/Window.h"
#include "platform/shell/private/ControlPaint.h"
#include "platform/shell/private/ControlProcs.h"
#include "platform/shell/private/FrameData.h"

#include <algorithm>
#include <atomic>

namespace qrx {

using namespace shell;

namespace shell {

// Null for windows of other classes, and for a frame whose word is still or again 0, before
// QM_CREATE has stored the data or after QM_DESTROY. Callers must test for it.
FrameData* FrameDataOf(WindowHandle frame) {
    if (!IsClass(frame, CLASS_FRAME) && !IsClass(frame, CLASS_DIALOG))
        return nullptr;
    return reinterpret_cast<FrameData*>(QueryWindowWord(frame, FRAME_DATA_WORD));
}

// The widest border wins when several flags are set. Layout, painting and QueryFrameClientRect
// take the width from here, so they agree on where the inside begins.
int32_t FrameBorderWidth(uint32_t flags) {
    if (flags & FRAME_SIZE_BORDER)
        return 4;
    if (flags & FRAME_DIALOG_BORDER)
        return 3;
    if (flags & FRAME_BORDER)
        return 1;
    return 0;
}

int32_t TitleBarHeight() {
    return LineHeight() + 6;
}
int32_t MenuBarHeight() {
    return LineHeight() + 6;
}

// Safe to call again: a frame that already has a title bar keeps it.
void CreateTitleBar(WindowHandle frame) {
    if (WindowFromId(frame, FRAME_ID_TITLE_BAR) == NO_WINDOW)
        CreateWindow(frame, CLASS_TITLE_BAR, "", WIN_VISIBLE, 0, 0, 1, 1, frame, PLACE_TOP,
                     FRAME_ID_TITLE_BAR, nullptr);
}

void LayOutFrameControls(WindowHandle frame) {
    FrameData* data = FrameDataOf(frame);
    WindowPos pos;
    // A minimized frame must be skipped, because the POS_SHOW below would bring back children that
    // Minimize has hidden.
    if (!data || !QueryWindowPos(frame, &pos) || data->minimized)
        return;
    int32_t b = FrameBorderWidth(data->flags);
    // The y axis points up, so top starts under the upper border and sinks as bars are placed. In
    // a frame 300 high with a border of 4 and bars of 20, the title sits at 276, the menu at 256,
    // and the client runs from 4 with a height of 252.
    int32_t top = pos.cy - b;
    WindowHandle title = WindowFromId(frame, FRAME_ID_TITLE_BAR);
    WindowHandle system = WindowFromId(frame, FRAME_ID_SYSTEM_MENU);
    // The system menu is a square at the left of the title row. The row's height is taken off even
    // when just one of the two exists.
    if (title || system) {
        int32_t h = TitleBarHeight();
        int32_t x = b;
        if (system) {
            SetWindowPos(system, PLACE_TOP, b, top - h, h, h,
                         POS_MOVE | POS_SIZE | POS_ZORDER | POS_SHOW);
            x += h;
        }
        // The lower limit of 1 keeps sizes positive when the frame is smaller than its own border
        // and bars.
        if (title)
            SetWindowPos(title, NO_WINDOW, x, top - h, std::max(1, pos.cx - b - x), h,
                         POS_MOVE | POS_SIZE);
        top -= h;
    }
    if (WindowHandle menu = WindowFromId(frame, FRAME_ID_MENU)) {
        int32_t h = MenuBarHeight();
        SetWindowPos(menu, NO_WINDOW, b, top - h, std::max(1, pos.cx - 2 * b), h,
                     POS_MOVE | POS_SIZE | POS_SHOW);
        top -= h;
    }
    if (WindowHandle client = WindowFromId(frame, FRAME_ID_CLIENT))
        SetWindowPos(client, NO_WINDOW, b, b, std::max(1, pos.cx - 2 * b), std::max(1, top - b),
                     POS_MOVE | POS_SIZE);
}

} // namespace shell

namespace {

int32_t BackgroundColor(WindowHandle frame) {
    return IsClass(frame, CLASS_DIALOG) ? SYSTEM_COLOR_DIALOG_BACKGROUND : SYSTEM_COLOR_WINDOW;
}

void PaintFrame(WindowHandle frame, FrameData* data) {
    PsHandle ps = BeginPaint(frame, nullptr);
    Rect r;
    QueryWindowRect(frame, &r);
    if (data->minimized) {
        FillRect(ps, &r, SYSTEM_COLOR_DESKTOP);
        BitmapHandle icon = data->icon ? data->icon : QuerySystemBitmap(SYSTEM_BITMAP_PROGRAM);
        int32_t w = 0, h = 0;
        QueryBitmapSize(icon, &w, &h);
        DrawBitmap(ps, icon, {(r.xRight - w) / 2, (r.yTop - h) / 2});
        // This early return needs its own EndPaint to match BeginPaint.
        EndPaint(ps);
        return;
    }
    FillRect(ps, &r, BackgroundColor(frame));
    int32_t b = FrameBorderWidth(data->flags);
    if (b > 1) {
        // Draws the border as nested one-pel rings, the outermost and innermost in the frame
        // color. With a border of 4, rings 0 and 3 are frame lines and 1 and 2 carry the sizing
        // color.
        for (int32_t i = 0; i < b; ++i) {
            Rect ring{r.xLeft + i, r.yBottom + i, r.xRight - i, r.yTop - i};
            DrawOutline(ps, ring,
                        i == 0 || i == b - 1 ? SYSTEM_COLOR_WINDOW_FRAME
                                             : SYSTEM_COLOR_SIZING_BORDER);
        }
    } else if (b == 1) {
        DrawOutline(ps, r, SYSTEM_COLOR_WINDOW_FRAME);
    }
    EndPaint(ps);
}

void Minimize(WindowHandle frame, FrameData* data) {
    if (data->minimized)
        return;
    // A maximized frame keeps the rectangle saved by Maximize; saving now would record the
    // full-screen size as the one to return to.
    if (!data->maximized)
        QueryWindowPos(frame, &data->restore);
    // Set before the frame shrinks, so that LayOutFrameControls leaves the children alone if
    // QM_SIZE arrives meanwhile.
    data->minimized = true;
    data->shownBeforeMinimize.clear();
    // Records just the children visible now, so Restore does not reveal one that was hidden
    // before.
    for (WindowHandle c = FirstChild(frame); c; c = NextSibling(c))
        if (WindowStyle(c) & WIN_VISIBLE)
            data->shownBeforeMinimize.push_back(c);
    for (WindowHandle c : data->shownBeforeMinimize)
        ShowWindow(c, false);
    SetWindowPos(frame, PLACE_BOTTOM, 4, 4, 40, 40, POS_MOVE | POS_SIZE | POS_ZORDER);
    InvalidateRect(frame, nullptr, false);
}

void Restore(WindowHandle frame, FrameData* data) {
    bool wasMinimized = data->minimized;
    // Both flags are cleared before the move, so layout works again. A frame minimized while
    // maximized therefore returns to its normal size, not to full screen.
    data->minimized = data->maximized = false;
    SetWindowPos(frame, PLACE_TOP, data->restore.x, data->restore.y, data->restore.cx,
                 data->restore.cy, POS_MOVE | POS_SIZE | POS_ZORDER | POS_ACTIVATE);
    if (wasMinimized) {
        // A child may have been destroyed while the frame was minimized, hence the check.
        for (WindowHandle c : data->shownBeforeMinimize)
            if (IsWindow(c))
                ShowWindow(c, true);
        data->shownBeforeMinimize.clear();
    }
    LayOutFrameControls(frame);
    InvalidateRect(frame, nullptr, true);
}

void Maximize(WindowHandle frame, FrameData* data) {
    // Restore comes first so that the rectangle saved below is the normal one and not the 40 by 40
    // icon. It also clears maximized, so the next test does not stop a frame that was maximized
    // before it was minimized.
    if (data->minimized)
        Restore(frame, data);
    if (data->maximized)
        return;
    QueryWindowPos(frame, &data->restore);
    data->maximized = true;
    SetWindowPos(frame, PLACE_TOP, 0, 0, ScreenWidth(), ScreenHeight(),
                 POS_MOVE | POS_SIZE | POS_ZORDER | POS_ACTIVATE);
}

void ShowTaskList(WindowHandle frame);

MResult SystemCommand(WindowHandle frame, FrameData* data, uint16_t command) {
    switch (command) {
    case SYSTEM_COMMAND_CLOSE:
        SendMessage(frame, QM_CLOSE, 0, 0);
        return 0;
    case SYSTEM_COMMAND_MINIMIZE:
        // The frame's creation flags decide whether the command has an effect; without the flag it
        // is quietly ignored.
        if (data->flags & FRAME_MINIMIZE)
            Minimize(frame, data);
        return 0;
    case SYSTEM_COMMAND_MAXIMIZE:
        if (data->flags & FRAME_MAXIMIZE)
            Maximize(frame, data);
        return 0;
    case SYSTEM_COMMAND_RESTORE:
        if (data->minimized || data->maximized)
            Restore(frame, data);
        return 0;
    case SYSTEM_COMMAND_MOVE:
        // The arrow keys move the frame until Enter or Esc.
        data->keyboardMove = true;
        // The frame takes the focus itself so that the arrow keys reach its QM_CHAR; the previous
        // focus is kept for KeyboardMove to give back.
        data->moveFocus = QueryFocus();
        SetFocus(frame);
        return 0;
    case SYSTEM_COMMAND_TASK_LIST:
        ShowTaskList(frame);
        return 0;
    default:
        return 0;
    }
}

bool KeyboardMove(WindowHandle frame, FrameData* data, MParam mp1, MParam mp2) {
    uint16_t flags = LowWord(mp1);
    // Key releases and plain characters are not part of the move and get the default handling.
    // Other virtual keys are swallowed while the move lasts, even those without an effect.
    if (!data->keyboardMove || (flags & KEY_UP) || !(flags & KEY_VIRTUAL))
        return false;
    WindowPos pos;
    QueryWindowPos(frame, &pos);
    int32_t dx = 0, dy = 0;
    switch (HighWord(mp2)) {
    case VKEY_LEFT:
        dx = -8;
        break;
    case VKEY_RIGHT:
        dx = 8;
        break;
    // Up adds to y because the origin is at the bottom.
    case VKEY_UP:
        dy = 8;
        break;
    case VKEY_DOWN:
        dy = -8;
        break;
    case VKEY_ENTER:
    case VKEY_NEWLINE:
    case VKEY_ESC:
        data->keyboardMove = false;
        // The window that had the focus may be gone by the time the move ends.
        if (IsWindow(data->moveFocus))
            SetFocus(data->moveFocus);
        return true;
    default:
        return true;
    }
    SetWindowPos(frame, NO_WINDOW, pos.x + dx, pos.y + dy, 0, 0, POS_MOVE);
    return true;
}

// The point is relative to the frame. With a grip of 6 and a width of 200, x from 0 to 5 takes the
// left edge and 194 to 199 the right; near a corner two edges are dragged together. A press
// elsewhere starts nothing.
void BeginSizing(WindowHandle frame, FrameData* data, Point p) {
    WindowPos pos;
    QueryWindowPos(frame, &pos);
    int32_t grip = 6;
    data->dragLeft = p.x < grip;
    data->dragRight = p.x >= pos.cx - grip;
    data->dragBottom = p.y < grip;
    data->dragTop = p.y >= pos.cy - grip;
    if (!(data->dragLeft || data->dragRight || data->dragBottom || data->dragTop))
        return;
    data->sizing = true;
    // The start comes from the same call that ContinueSizing uses, so the difference stays right
    // while the frame itself moves under the pointer.
    data->dragStart = QueryPointerPosition();
    data->dragFrom = pos;
    // With the capture, moves and the button release still come to the frame when the pointer
    // leaves it.
    SetCapture(frame);
}

void ContinueSizing(WindowHandle frame, FrameData* data) {
    Point now = QueryPointerPosition();
    int32_t dx = now.x - data->dragStart.x, dy = now.y - data->dragStart.y;
    // Works from the rectangle at the start of the drag and not from the last step, so reaching
    // the minimum size and coming back adds up no error.
    WindowPos p = data->dragFrom;
    const int32_t least = 3 * TitleBarHeight();
    if (data->dragLeft) {
        // Dragging the left edge must leave the right one in place. From x 100 and width 300, a dx
        // of 50 gives width 250 at x 150. With a minimum of 60, a dx of 280 stops at width 60 and
        // x 340; the right edge is at 400 both times. The bottom edge works alike.
        int32_t cx = std::max(least, p.cx - dx);
        p.x += p.cx - cx;
        p.cx = cx;
    }
    if (data->dragRight)
        p.cx = std::max(least, p.cx + dx);
    if (data->dragBottom) {
        int32_t cy = std::max(least, p.cy - dy);
        p.y += p.cy - cy;
        p.cy = cy;
    }
    if (data->dragTop)
        p.cy = std::max(least, p.cy + dy);
    SetWindowPos(frame, NO_WINDOW, p.x, p.y, p.cx, p.cy, POS_MOVE | POS_SIZE);
}

// Tries the frame's menu before the system menu and stops at the first that carries out the
// choice. If neither does, a disabled item outranks a missing one in the answer.
MResult ScriptMenu(WindowHandle frame, MParam mp1) {
    MResult best = SCRIPT_MENU_MISSING;
    for (uint16_t id : {FRAME_ID_MENU, FRAME_ID_SYSTEM_MENU}) {
        WindowHandle menu = WindowFromId(frame, id);
        if (!menu)
            continue;
        MResult r = SendMessage(menu, QM_MENU_CHOOSE, mp1, 0);
        if (r == SCRIPT_MENU_DONE)
            return r;
        if (r == SCRIPT_MENU_DISABLED)
            best = r;
    }
    return best;
}

// The task list: a small modal dialog of the visible entries; "Switch to"
// (or Enter, or a double click) brings the chosen entry's window to the front.
constexpr uint16_t TASK_LIST_BOX = 10;

MResult TaskListProc(WindowHandle dialog, MessageId msg, MParam mp1, MParam mp2) {
    // The vector belongs to ShowTaskList, which stays in ProcessDialog while the dialog runs, so
    // the pointer holds for the dialog's life.
    auto* tasks = static_cast<std::vector<TaskEntry>*>(QueryDialogCreateParam(dialog));
    WindowHandle list = DialogItem(dialog, TASK_LIST_BOX);
    switch (msg) {
    case QM_INIT_DIALOG:
        // Entries are appended in the vector's order, because the chosen list index is used later
        // as an index into the vector.
        for (const TaskEntry& task : *tasks)
            ListInsert(list, LIST_END, task.title.c_str());
        ListSelect(list, 0, true);
        // Answering 0 lets the dialog give the focus to its first tab stop, the list.
        return 0;
    case QM_CONTROL:
        // Turns the list's own notice into the OK command, so both ways of choosing end in the
        // same code below.
        if (HighWord(mp1) == LIST_NOTIFY_ENTER && LowWord(mp1) == TASK_LIST_BOX)
            Deliver(dialog, QM_COMMAND, MakeParam(DIALOG_ID_OK, 0),
                    MakeParam(COMMAND_FROM_OTHER, 0));
        return 0;
    case QM_COMMAND:
        if (LowWord(mp1) == DIALOG_ID_OK) {
            int32_t chosen = ListNextSelected(list, LIST_FIRST);
            DismissDialog(dialog, chosen == LIST_NONE ? DIALOG_ERROR : uint32_t(chosen));
            return 0;
        }
        // Commands other than OK count as cancel. DIALOG_ERROR also stands for an empty selection,
        // and ShowTaskList treats the two alike.
        DismissDialog(dialog, DIALOG_ERROR);
        return 0;
    default:
        return DefaultDialogProc(dialog, msg, mp1, mp2);
    }
}

void ShowTaskList(WindowHandle frame) {
    std::vector<TaskEntry> tasks = QueryTasks(false);
    if (tasks.empty()) {
        Alarm(ALARM_WARNING);
        return;
    }
    static const DialogItemTemplate items[] = {
        {CLASS_LIST_BOX, TASK_LIST_BOX, "", 4, 24, 152, 60, WIN_VISIBLE | WIN_TAB_STOP},
        {CLASS_BUTTON, DIALOG_ID_OK, "~Switch to", 14, 4, 60, 14,
         WIN_VISIBLE | WIN_TAB_STOP | BUTTON_DEFAULT},
        {CLASS_BUTTON, DIALOG_ID_CANCEL, "Cancel", 86, 4, 60, 14, WIN_VISIBLE | WIN_TAB_STOP},
    };
    static const DialogTemplate list{
        "Task List", 0, 0, 160, 88, FRAME_TITLE_BAR | FRAME_DIALOG_BORDER, 0, items, 3};
    // The frame is passed as owner, so it is disabled while the list is up. The dialog starts
    // hidden, which lets it be centered before ProcessDialog shows it.
    WindowHandle dialog = CreateDialogFromTemplate(DESKTOP_WINDOW, frame, TaskListProc, &list,
                                                   TASK_LIST_WINDOW_ID, &tasks);
    if (!dialog)
        return;
    WindowPos pos;
    QueryWindowPos(dialog, &pos);
    SetWindowPos(dialog, NO_WINDOW, (ScreenWidth() - pos.cx) / 2, (ScreenHeight() - pos.cy) / 2, 0,
                 0, POS_MOVE);
    uint32_t chosen = ProcessDialog(dialog);
    // The dialog is gone before the switch, so nothing its removal does to the focus comes after
    // it.
    DestroyWindow(dialog);
    // The size test also filters out DIALOG_ERROR, which lies far beyond a usual number of tasks.
    if (chosen < tasks.size())
        SwitchToTask(tasks[chosen].handle);
}

} // namespace

namespace shell {

// Default handling shared by frames and dialogs. Without FrameData, as during creation or after
// QM_DESTROY, the message gets the plain window default.
MResult FrameDefault(WindowHandle frame, MessageId msg, MParam mp1, MParam mp2) {
    FrameData* data = FrameDataOf(frame);
    if (!data)
        return DefaultWindowProc(frame, msg, mp1, mp2);
    WindowHandle client = WindowFromId(frame, FRAME_ID_CLIENT);
    switch (msg) {
    case QM_PAINT:
        PaintFrame(frame, data);
        return 0;
    case QM_SIZE:
        LayOutFrameControls(frame);
        return 0;
    // For use after a frame control was added or removed: places the rest anew and repaints the
    // whole frame.
    case QM_UPDATE_FRAME:
        LayOutFrameControls(frame);
        InvalidateRect(frame, nullptr, true);
        return 1;
    case QM_ACTIVATE:
        if (WindowHandle title = WindowFromId(frame, FRAME_ID_TITLE_BAR))
            InvalidateRect(title, nullptr, false);
        return 0;
    case QM_SYSTEM_COMMAND:
        return SystemCommand(frame, data, LowWord(mp1));
    case QM_HELP:
        // The help manager answers for the frame and its items.
        RequestHelp(frame, LowWord(mp1));
        return 0;
    case QM_COMMAND:
    case QM_CONTROL:
    case QM_CLOSE:
        // The client decides on commands and closing; SYSTEM_COMMAND_CLOSE gets here too, since it
        // sends QM_CLOSE to the frame.
        if (client)
            return SendMessage(client, msg, mp1, mp2);
        return DefaultWindowProc(frame, msg, mp1, mp2);
    case QM_CHAR:
        if (KeyboardMove(frame, data, mp1, mp2))
            return 1;
        return DefaultWindowProc(frame, msg, mp1, mp2);
    case QM_BUTTON1_DOWN:
        // A click on the minimized icon brings the frame back and must not start a sizing drag.
        if (data->minimized) {
            Restore(frame, data);
            return 0;
        }
        if (data->flags & FRAME_SIZE_BORDER)
            BeginSizing(frame, data, {LowShort(mp1), HighShort(mp1)});
        return DefaultWindowProc(frame, msg, mp1, mp2);
    case QM_MOUSE_MOVE:
        if (data->sizing)
            ContinueSizing(frame, data);
        return 0;
    case QM_BUTTON1_UP:
        if (data->sizing) {
            // Cleared before the capture is released, since SetCapture sends QM_CAPTURE_LOST
            // straight back to this frame.
            data->sizing = false;
            SetCapture(NO_WINDOW);
        }
        return 0;
    case QM_CAPTURE_LOST:
        // Ends the drag when another window takes the capture; otherwise the frame would go on
        // resizing at later mouse moves.
        data->sizing = false;
        return 0;
    case QM_SCRIPT_ROLE:
        return MakeParam(SCRIPT_ROLE_FRAME, 0);
    case QM_SCRIPT_MENU:
        return ScriptMenu(frame, mp1);
    default:
        return DefaultWindowProc(frame, msg, mp1, mp2);
    }
}

MResult FrameProc(WindowHandle frame, MessageId msg, MParam mp1, MParam mp2) {
    switch (msg) {
    case QM_CREATE: {
        auto* data = new FrameData;
        // CreateStandardFrame passes the frame flags as creation data, and they arrive here in
        // mp1.
        data->flags = uint32_t(mp1);
        SetWindowWord(frame, FRAME_DATA_WORD, reinterpret_cast<uintptr_t>(data));
        return 0;
    }
    case QM_DESTROY: {
        FrameData* data = FrameDataOf(frame);
        // The frame owns its icon and frees it here. The accelerator table is merely pointed to
        // and stays with whoever supplied it.
        if (data && data->icon)
            DeleteBitmap(data->icon);
        delete data;
        // Messages that still come after this find no data and take the plain default path.
        SetWindowWord(frame, FRAME_DATA_WORD, 0);
        return 0;
    }
    default:
        return FrameDefault(frame, msg, mp1, mp2);
    }
}

} // namespace shell

namespace {

// Frames placed by the shell go one under another from the top left.
std::atomic<int32_t> g_nextCascade{0};

} // namespace

WindowHandle CreateStandardFrame(WindowHandle parent, uint32_t style, uint32_t frameFlags,
                                 const char* clientClass, const char* title, uint32_t clientStyle,
                                 ModuleHandle module, uint16_t resourceId, WindowHandle* client) {
    // Set first, so the caller reads NO_WINDOW after a failure on the way.
    if (client)
        *client = NO_WINDOW;
    EnsureControlClasses();
    InstallFrameKeys();
    // Menu and accelerators are looked up before the window is created, so a missing resource
    // leaves nothing to destroy.
    const MenuTemplate* menu = nullptr;
    const AccelTable* accel = nullptr;
    if (frameFlags & FRAME_MENU) {
        menu = FindMenuResource(module, resourceId);
        if (!menu) {
            SetShellError(SHELL_ERROR_RESOURCE_NOT_FOUND);
            return NO_WINDOW;
        }
    }
    if (frameFlags & FRAME_ACCELERATORS) {
        accel = LoadAccelTable(module, resourceId);
        if (!accel) {
            SetShellError(SHELL_ERROR_RESOURCE_NOT_FOUND);
            return NO_WINDOW;
        }
    }
    int32_t cx = ScreenWidth() / 2, cy = ScreenHeight() / 2;
    int32_t x = 0, y = 0;
    if (frameFlags & FRAME_SHELL_POSITION) {
        // Eight positions, then the first again. With title bars of 20, the third frame gets a
        // step of 40: on a screen 768 high with frames of 384 it sits at x 40, y 344.
        int32_t step = (g_nextCascade++ % 8) * TitleBarHeight();
        x = step;
        y = ScreenHeight() - cy - step;
    }
    // The flags travel as QM_CREATE's mp1 (the creation data).
    void* flags = reinterpret_cast<void*>(uintptr_t(frameFlags));
    // Created without WIN_VISIBLE whatever the caller asked, so the half-built frame does not
    // show; the last step below makes it visible.
    WindowHandle frame =
        CreateWindow(parent ? parent : DESKTOP_WINDOW, CLASS_FRAME, title ? title : "",
                     style & ~WIN_VISIBLE, x, y, cx, cy, NO_WINDOW, PLACE_TOP, 1, flags);
    if (!frame) {
        SetShellError(SHELL_ERROR_CREATE_FAILED);
        return NO_WINDOW;
    }
    FrameData* data = FrameDataOf(frame);
    data->accel = accel;
    if (frameFlags & FRAME_ICON)
        data->icon = LoadPointerResource(module, resourceId);
    if (frameFlags & FRAME_TITLE_BAR)
        CreateTitleBar(frame);
    if (frameFlags & FRAME_SYSTEM_MENU) {
        static const MenuItemTemplate systemItems[] = {
            {SYSTEM_COMMAND_RESTORE, MENU_STYLE_TEXT, 0, "~Restore\tAlt+F5", nullptr},
            {SYSTEM_COMMAND_MOVE, MENU_STYLE_TEXT, 0, "~Move\tAlt+F7", nullptr},
            {SYSTEM_COMMAND_SIZE, MENU_STYLE_TEXT, MENU_ATTR_DISABLED, "~Size", nullptr},
            {SYSTEM_COMMAND_MINIMIZE, MENU_STYLE_TEXT, 0, "Mi~nimize\tAlt+F9", nullptr},
            {SYSTEM_COMMAND_MAXIMIZE, MENU_STYLE_TEXT, 0, "Ma~ximize\tAlt+F10", nullptr},
            {0, MENU_STYLE_SEPARATOR, 0, "", nullptr},
            {SYSTEM_COMMAND_CLOSE, MENU_STYLE_TEXT, 0, "~Close\tAlt+F4", nullptr},
            {0, MENU_STYLE_SEPARATOR, 0, "", nullptr},
            {SYSTEM_COMMAND_TASK_LIST, MENU_STYLE_TEXT, 0, "Switch ~to...\tCtrl+Esc", nullptr},
        };
        static const MenuTemplate systemSubmenu{systemItems, int32_t(std::size(systemItems))};
        static const MenuItemTemplate systemButton[] = {
            {0x8007, MENU_STYLE_BITMAP | MENU_STYLE_SUBMENU, 0, "#6", &systemSubmenu}};
        static const MenuTemplate systemMenu{systemButton, 1};
        CreateMenu(frame, &systemMenu, FRAME_ID_SYSTEM_MENU, MENU_TITLE_BUTTON);
    }
    // From here on a failure has to destroy the frame, which takes its FrameData with it through
    // QM_DESTROY.
    if (menu && !CreateMenu(frame, menu, FRAME_ID_MENU, 0)) {
        DestroyWindow(frame);
        SetShellError(SHELL_ERROR_CREATE_FAILED);
        return NO_WINDOW;
    }
    if (clientClass) {
        WindowHandle c = CreateWindow(frame, clientClass, "", clientStyle | WIN_VISIBLE, 0, 0, 1, 1,
                                      frame, PLACE_BOTTOM, FRAME_ID_CLIENT, nullptr);
        if (!c) {
            DestroyWindow(frame);
            SetShellError(SHELL_ERROR_CREATE_FAILED);
            return NO_WINDOW;
        }
        if (client)
            *client = c;
    }
    // The title bar and client were created 1 by 1 pel; this gives them their real places.
    LayOutFrameControls(frame);
    if (frameFlags & FRAME_TASK_LIST)
        AddTask(frame, 0, title ? title : "", TASK_VISIBLE | TASK_JUMPABLE);
    if (style & WIN_VISIBLE)
        SetWindowPos(frame, PLACE_TOP, 0, 0, 0, 0, POS_SHOW | POS_ACTIVATE | POS_ZORDER);
    return frame;
}

// Stores the pointer without copying, so the table must outlive its use by the frame. Null removes
// the table.
bool SetFrameAccelTable(WindowHandle frame, const AccelTable* table) {
    FrameData* data = FrameDataOf(frame);
    if (!data)
        return false;
    data->accel = table;
    return true;
}

const AccelTable* QueryFrameAccelTable(WindowHandle frame) {
    FrameData* data = FrameDataOf(frame);
    return data ? data->accel : nullptr;
}

uint32_t QueryFrameFlags(WindowHandle frame) {
    FrameData* data = FrameDataOf(frame);
    return data ? data->flags : 0;
}

bool QueryFrameClientRect(WindowHandle frame, Rect* rect) {
    FrameData* data = FrameDataOf(frame);
    WindowPos pos;
    if (!data || !rect || !QueryWindowPos(frame, &pos))
        return false;
    // Repeats the sums of LayOutFrameControls and must change with them. A 400 by 300 frame with a
    // border of 4 and two bars of 20 gives {4, 4, 396, 256}. A frame too low for its bars gives an
    // empty height, where the layout keeps the client at 1.
    int32_t b = FrameBorderWidth(data->flags);
    int32_t top = pos.cy - b;
    if (WindowFromId(frame, FRAME_ID_TITLE_BAR) || WindowFromId(frame, FRAME_ID_SYSTEM_MENU))
        top -= TitleBarHeight();
    if (WindowFromId(frame, FRAME_ID_MENU))
        top -= MenuBarHeight();
    *rect = {b, b, pos.cx - b, std::max(b, top)};
    return true;
}

BitmapHandle QueryFrameIcon(WindowHandle frame) {
    FrameData* data = FrameDataOf(frame);
    return data ? data->icon : 0;
}

bool IsFrameMinimized(WindowHandle frame) {
    FrameData* data = FrameDataOf(frame);
    return data && data->minimized;
}

// Can be true together with IsFrameMinimized, because Minimize leaves the maximized flag set.
bool IsFrameMaximized(WindowHandle frame) {
    FrameData* data = FrameDataOf(frame);
    return data && data->maximized;
}

} // namespace qrx
