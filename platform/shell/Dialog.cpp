/*
 * Creates dialogs from templates, runs them modally and gives them their default behaviour.
 * CreateDialogFromTemplate makes a hidden frame, adds the items, lets the procedure initialize and
 * then shows the dialog. ProcessDialog disables the owner and runs a message loop until
 * DismissDialog or destruction sets the state's done flag, then enables the owner again.
 * DialogClassProc receives the messages first and passes most on to the dialog's procedure, which
 * falls back on DefaultDialogProc. The states are shared through a registry guarded by one mutex,
 * keyed by window handle.
 */
#include "platform/shell/Dialog.h"

#include "platform/shell/Controls.h"
#include "platform/shell/Frame.h"
#include "platform/shell/HelpManager.h"
#include "platform/shell/Paint.h"
#include "platform/shell/Queue.h"
#include "platform/shell/Shell.h"
#include "platform/shell/ShellError.h"
#include "platform/shell/Window.h"
#include "platform/shell/private/ControlProcs.h"
#include "platform/shell/private/DialogState.h"

#include <map>
#include <mutex>
#include <vector>

namespace qrx {

using namespace shell;

namespace {

constexpr MessageId QM_DIALOG_DISMISS = 0x0290; // mp1: the result
constexpr MessageId QM_DIALOG_FOCUS = 0x0291;   // give the focus the initialization chose

// One entry per disabled owner. It exists only while running is above 0, and wasEnabled holds what
// the owner was before the first dialog.
struct ModalCount {
    int32_t running = 0;
    bool wasEnabled = true;
};

// Owns a reference to each dialog's state from CreateDialogFrame until QM_DESTROY; the window
// words hold only raw pointers.
struct Registry {
    std::mutex lock;
    std::map<WindowHandle, std::shared_ptr<DialogState>> dialogs;
    std::map<WindowHandle, ModalCount> disabledBy; // owner -> its running modal dialogs
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

// Owners stay disabled while any modal dialog of theirs runs; the last one
// to end enables the owner again, if it was enabled before the first began.
void DisableOwner(WindowHandle owner) {
    if (owner == NO_WINDOW)
        return;
    Registry& r = TheRegistry();
    bool first;
    {
        std::lock_guard guard(r.lock);
        ModalCount& count = r.disabledBy[owner];
        first = count.running++ == 0;
    }
    if (!first)
        return;
    // The window calls are made without the lock: a dialog's procedure reached from them would
    // call DialogStateOf, which takes the same non-recursive mutex.
    bool enabled = IsWindowEnabled(owner);
    {
        std::lock_guard guard(r.lock);
        r.disabledBy[owner].wasEnabled = enabled;
    }
    if (enabled)
        EnableWindow(owner, false);
}

void EnableOwner(WindowHandle owner) {
    if (owner == NO_WINDOW)
        return;
    Registry& r = TheRegistry();
    bool enable = false;
    {
        std::lock_guard guard(r.lock);
        auto it = r.disabledBy.find(owner);
        // With two dialogs on one owner the first to end only lowers the count from 2 to 1; the
        // second removes the entry and may enable the owner.
        if (it == r.disabledBy.end() || --it->second.running > 0)
            return;
        enable = it->second.wasEnabled;
        r.disabledBy.erase(it);
    }
    if (enable && IsWindow(owner))
        EnableWindow(owner, true);
}

// The whole top-level window is disabled, even when the owner is a control inside it. The desktop
// is never disabled.
WindowHandle ModalOwner(WindowHandle dialog) {
    WindowHandle owner = OwnerOf(dialog);
    if (owner == NO_WINDOW || owner == DESKTOP_WINDOW)
        return NO_WINDOW;
    return TopLevelOf(owner);
}

bool IsTabStop(WindowHandle w) {
    uint32_t style = WindowStyle(w);
    // The item's own visibility: the dialog itself may not be shown yet.
    return (style & WIN_TAB_STOP) && (style & WIN_VISIBLE) && !(style & WIN_DISABLED);
}

// The dialog's items in tab order (z-order, topmost first), frame controls left out.
std::vector<WindowHandle> Items(WindowHandle dialog) {
    std::vector<WindowHandle> items;
    for (WindowHandle c = FirstChild(dialog); c; c = NextSibling(c))
        if (WindowId(c) < FRAME_ID_SYSTEM_MENU || WindowId(c) > FRAME_ID_CLIENT)
            items.push_back(c);
    return items;
}

// The item of the dialog that holds `w` (w itself or an ancestor).
WindowHandle ItemHolding(WindowHandle dialog, WindowHandle w) {
    // Ends with no window when `w` is not inside the dialog, as when the focus is elsewhere.
    while (w && ParentOf(w) != dialog)
        w = ParentOf(w);
    return w;
}

WindowHandle NextTabStop(WindowHandle dialog, WindowHandle from, bool back) {
    std::vector<WindowHandle> items = Items(dialog);
    int32_t n = int32_t(items.size());
    if (n == 0)
        return NO_WINDOW;
    int32_t at = -1;
    WindowHandle holder = ItemHolding(dialog, from);
    for (int32_t i = 0; i < n; ++i)
        if (items[size_t(i)] == holder)
            at = i;
    for (int32_t k = 1; k <= n; ++k) {
        // Wraps around in both directions: with 4 items, going back from 0 gives ((0 - 1) % 4 + 4)
        // % 4 = 3. Without a starting item the search begins at the first item, or at the last
        // when going back. The last k comes back to the starting item, which is answered if it is
        // the only tab stop.
        int32_t i = at < 0 ? (back ? n - k : k - 1) : ((at + (back ? -k : k)) % n + n) % n;
        if (IsTabStop(items[size_t(i)]))
            return items[size_t(i)];
    }
    return NO_WINDOW;
}

bool IsPushButton(WindowHandle w) {
    return w && IsClass(w, CLASS_BUTTON);
}

WindowHandle DefaultButton(WindowHandle dialog) {
    for (WindowHandle item : Items(dialog))
        if (IsPushButton(item) && (WindowStyle(item) & BUTTON_DEFAULT) && IsWindowVisible(item))
            return item;
    return NO_WINDOW;
}

void PressButton(WindowHandle button) {
    if (IsWindowEnabled(button) && IsWindowVisible(button))
        SendMessage(button, QM_BUTTON_CLICK, 0, 0);
}

// Answers 1 when the key was used up by the dialog, 0 when it was not.
MResult DialogKeys(WindowHandle dialog, MParam mp1, MParam mp2) {
    uint16_t flags = LowWord(mp1);
    if (flags & KEY_UP)
        return 0;
    uint16_t vkey = (flags & KEY_VIRTUAL) ? HighWord(mp2) : 0;
    WindowHandle focus = QueryFocus();
    switch (vkey) {
    case VKEY_TAB:
    case VKEY_BACKTAB: {
        bool back = vkey == VKEY_BACKTAB || (flags & KEY_SHIFT);
        if (WindowHandle next = NextTabStop(dialog, focus, back))
            SetFocus(next);
        return 1;
    }
    case VKEY_ENTER:
    case VKEY_NEWLINE: {
        // A focused push button takes Enter before the default button does. The key counts as used
        // even when no button could be pressed.
        WindowHandle item = ItemHolding(dialog, focus);
        if (IsPushButton(item) && IsWindowEnabled(item))
            PressButton(item);
        else if (WindowHandle def = DefaultButton(dialog))
            PressButton(def);
        return 1;
    }
    case VKEY_ESC:
        // Escape becomes the command a cancel button would give, so the procedure can handle both
        // in one place.
        Deliver(dialog, QM_COMMAND, MakeParam(DIALOG_ID_CANCEL, 0),
                MakeParam(COMMAND_FROM_OTHER, 0));
        return 1;
    default:
        break;
    }
    if (!(flags & KEY_CHAR) || (flags & KEY_CTRL))
        return 0;
    // In an edit a plain character is text to type, so there a mnemonic needs Alt; elsewhere the
    // bare letter will do.
    bool inEdit = IsClass(ItemHolding(dialog, focus), CLASS_EDIT);
    if (!(flags & KEY_ALT) && inEdit)
        return 0;
    for (WindowHandle item : Items(dialog)) {
        if (!IsPushButton(item) || !IsWindowVisible(item) || !IsWindowEnabled(item))
            continue;
        if (SendMessage(item, QM_MATCH_MNEMONIC, MakeParam(LowWord(mp2), 0), 0)) {
            SetFocus(item);
            PressButton(item);
            return 1;
        }
    }
    return 0;
}

void GivePendingFocus(WindowHandle dialog, DialogState& state) {
    WindowHandle focus = state.pendingFocus;
    if (!focus || !IsWindowVisible(dialog))
        return;
    // Cleared before SetFocus, so messages caused by the focus change cannot give it a second
    // time. While the dialog is hidden the choice is kept for later.
    state.pendingFocus = NO_WINDOW;
    if (IsWindow(focus))
        SetFocus(focus);
}

int32_t DialogUnitsX(int32_t units) {
    return DialogUnitsToPelsX(units);
}
int32_t DialogUnitsY(int32_t units) {
    return DialogUnitsToPelsY(units);
}

} // namespace

namespace shell {

// The answered pointer keeps the state alive for the caller even if the dialog is destroyed and
// leaves the registry meanwhile.
std::shared_ptr<DialogState> DialogStateOf(WindowHandle dialog) {
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    auto it = r.dialogs.find(dialog);
    return it == r.dialogs.end() ? nullptr : it->second;
}

Point DialogInsideOrigin(WindowHandle dialog) {
    int32_t b = FrameBorderWidth(QueryFrameFlags(dialog));
    return {b, b};
}

WindowHandle CreateDialogFrame(WindowHandle parent, WindowHandle owner, const char* title,
                               int32_t x, int32_t y, int32_t insideCx, int32_t insideCy,
                               uint32_t frameFlags, uint32_t style, uint16_t id,
                               std::shared_ptr<DialogState> state) {
    EnsureControlClasses();
    InstallFrameKeys();
    state->frame.flags = frameFlags;
    int32_t b = FrameBorderWidth(frameFlags);
    int32_t titleHeight =
        (frameFlags & (FRAME_TITLE_BAR | FRAME_SYSTEM_MENU)) ? TitleBarHeight() : 0;
    // The caller gives the inside size; borders and title are added. With a border of 4 and a
    // title of 20, an inside of 200 by 100 makes a window of 208 by 128.
    int32_t cx = insideCx + 2 * b, cy = insideCy + 2 * b + titleHeight;
    // WIN_VISIBLE is held back so that the dialog does not appear before its items exist. The raw
    // state pointer reaches QM_CREATE, which runs before the handle is known and can be
    // registered.
    WindowHandle dialog =
        CreateWindow(parent ? parent : DESKTOP_WINDOW, CLASS_DIALOG, title ? title : "",
                     style & ~WIN_VISIBLE, x, y, cx, cy, owner, PLACE_TOP, id, state.get());
    if (!dialog)
        return NO_WINDOW;
    {
        Registry& r = TheRegistry();
        std::lock_guard guard(r.lock);
        r.dialogs[dialog] = state;
    }
    if (frameFlags & FRAME_TITLE_BAR)
        CreateTitleBar(dialog);
    LayOutFrameControls(dialog);
    return dialog;
}

void InitializeDialog(WindowHandle dialog) {
    std::shared_ptr<DialogState> state = DialogStateOf(dialog);
    if (!state)
        return;
    // This is only a proposal for the procedure, which may add, hide or disable items; the tab
    // stop is therefore looked up again afterwards.
    WindowHandle first = NextTabStop(dialog, NO_WINDOW, false);
    state->initializing = true;
    MResult answer = SendMessage(dialog, QM_INIT_DIALOG, MParam(first),
                                 reinterpret_cast<MParam>(state->createParam));
    state->initializing = false;
    // The flag is read and cleared in one step, and the showing is reported only after the
    // procedure has finished initializing.
    if (state->shownWhileInitializing.exchange(false) && IsWindow(dialog) &&
        IsWindowVisible(dialog))
        TranscribeWindowShown(dialog);
    // A nonzero answer means the procedure has dealt with the focus itself; it may also have
    // destroyed the dialog.
    if (answer != 0 || !IsWindow(dialog))
        return;
    first = NextTabStop(dialog, NO_WINDOW, false);
    // A dialog still hidden gets its focus later, through GivePendingFocus. If there is no tab
    // stop, the dialog itself takes it.
    if (IsWindowVisible(dialog))
        SetFocus(first ? first : dialog);
    else
        state->pendingFocus = first ? first : dialog;
}

MResult DialogClassProc(WindowHandle dialog, MessageId msg, MParam mp1, MParam mp2) {
    if (msg == QM_CREATE) {
        auto* state = reinterpret_cast<DialogState*>(mp1);
        SetWindowWord(dialog, 0, reinterpret_cast<uintptr_t>(state));
        SetWindowWord(dialog, FRAME_DATA_WORD, reinterpret_cast<uintptr_t>(&state->frame));
        return 0;
    }
    // This local reference keeps the state valid to the end of the call, even when the procedure
    // destroys the dialog. Before registration, messages other than QM_CREATE get the default
    // handling.
    std::shared_ptr<DialogState> state = DialogStateOf(dialog);
    if (!state)
        return DefaultWindowProc(dialog, msg, mp1, mp2);
    switch (msg) {
    case QM_DIALOG_DISMISS:
        // The result is stored before done, because done ends the modal loop and lets the result
        // be read. The window is only hidden, not destroyed.
        state->result = uint32_t(mp1);
        state->done = true;
        ShowWindow(dialog, false);
        return 1;
    case QM_SHOW:
        // Shown by someone else: give the first focus once showing is done.
        if (mp1 && state->pendingFocus)
            PostMessage(dialog, QM_DIALOG_FOCUS, 0, 0);
        break;
    case QM_DIALOG_FOCUS:
        GivePendingFocus(dialog, *state);
        return 0;
    default:
        break;
    }
    // The procedure sees QM_DESTROY before the cleanup below, so it can still query its create
    // parameter.
    MResult result = state->procedure ? state->procedure(dialog, msg, mp1, mp2)
                                      : DefaultDialogProc(dialog, msg, mp1, mp2);
    if (msg == QM_DESTROY) {
        // Ends a modal loop whose dialog was destroyed without being dismissed. The window words
        // are cleared before the registry drops its reference, so they never point to a freed
        // state.
        state->done = true;
        SetWindowWord(dialog, FRAME_DATA_WORD, 0);
        SetWindowWord(dialog, 0, 0);
        Registry& r = TheRegistry();
        std::lock_guard guard(r.lock);
        r.dialogs.erase(dialog);
    }
    return result;
}

} // namespace shell

int32_t DialogUnitsToPelsX(int32_t units) {
    // A horizontal unit is a quarter of the average character width: at 8 pels, 50 units make 100.
    // Multiplying first keeps the fraction until the end.
    return units * DefaultFontMetrics().averageCharWidth / 4;
}

int32_t DialogUnitsToPelsY(int32_t units) {
    // A vertical unit is an eighth of the line height: at 16 pels, 10 units make 20.
    return units * DefaultFontMetrics().maxBaselineExtent / 8;
}

WindowHandle CreateDialogFromTemplate(WindowHandle parent, WindowHandle owner, WindowProc procedure,
                                      const DialogTemplate* t, uint16_t id, void* createParam) {
    if (!t) {
        SetShellError(SHELL_ERROR_RESOURCE_NOT_FOUND);
        return NO_WINDOW;
    }
    auto state = std::make_shared<DialogState>();
    state->procedure = procedure;
    state->createParam = createParam;
    WindowHandle dialog = CreateDialogFrame(
        parent, owner, t->title, DialogUnitsX(t->x), DialogUnitsY(t->y), DialogUnitsX(t->cx),
        DialogUnitsY(t->cy), t->frameFlags, t->style, id, state);
    if (!dialog) {
        SetShellError(SHELL_ERROR_CREATE_FAILED);
        return NO_WINDOW;
    }
    Point origin = DialogInsideOrigin(dialog);
    for (int32_t i = 0; i < t->count; ++i) {
        const DialogItemTemplate& item = t->items[i];
        // Placing each item at the bottom makes the template's order the z-order, and so the tab
        // order. The dialog is both parent and owner, so it receives the items' notifications.
        WindowHandle w = CreateWindow(
            dialog, item.className, item.text ? item.text : "", item.style,
            origin.x + DialogUnitsX(item.x), origin.y + DialogUnitsY(item.y), DialogUnitsX(item.cx),
            DialogUnitsY(item.cy), dialog, PLACE_BOTTOM, item.id, nullptr);
        if (!w) {
            // The error is set after the half-built dialog is destroyed, so nothing done during
            // destruction can replace it.
            DestroyWindow(dialog);
            SetShellError(SHELL_ERROR_CREATE_FAILED);
            return NO_WINDOW;
        }
    }
    InitializeDialog(dialog);
    // The procedure may have destroyed or already shown the dialog while initializing, so both are
    // checked. The state is looked up again after showing for the same reason.
    if (IsWindow(dialog) && (t->style & WIN_VISIBLE) && !IsWindowVisible(dialog)) {
        SetWindowPos(dialog, PLACE_TOP, 0, 0, 0, 0, POS_SHOW | POS_ACTIVATE | POS_ZORDER);
        if (std::shared_ptr<DialogState> state = DialogStateOf(dialog))
            GivePendingFocus(dialog, *state);
    }
    return IsWindow(dialog) ? dialog : NO_WINDOW;
}

WindowHandle LoadDialog(WindowHandle parent, WindowHandle owner, WindowProc procedure,
                        ModuleHandle module, uint16_t id, void* createParam) {
    return CreateDialogFromTemplate(parent, owner, procedure, FindDialogResource(module, id), id,
                                    createParam);
}

uint32_t ProcessDialog(WindowHandle dialog) {
    std::shared_ptr<DialogState> state = DialogStateOf(dialog);
    if (!state) {
        SetShellError(SHELL_ERROR_INVALID_WINDOW);
        return DIALOG_ERROR;
    }
    // A dialog dismissed during initialization answers at once, without touching the owner or
    // showing itself.
    if (state->done)
        return state->result;
    WindowHandle owner = ModalOwner(dialog);
    DisableOwner(owner);
    state->modal = true;
    if (!IsWindowVisible(dialog))
        SetWindowPos(dialog, PLACE_TOP, 0, 0, 0, 0, POS_SHOW | POS_ACTIVATE | POS_ZORDER);
    else if (QueryActiveWindow() != dialog)
        SetActiveWindow(dialog);
    GivePendingFocus(dialog, *state);
    bool ended = RunModalLoop(0, &state->done);
    // The loop gave up although nobody dismissed the dialog, so it is ended here with
    // DIALOG_ERROR.
    if (!ended && !state->done) {
        state->result = DIALOG_ERROR;
        state->done = true;
        if (IsWindow(dialog))
            ShowWindow(dialog, false);
    }
    state->modal = false;
    // The owner must be enabled before the check below, which activates only an enabled window. It
    // is activated only if no other visible window is active, so a user who has moved elsewhere is
    // not pulled back.
    EnableOwner(owner);
    if (owner && IsWindowVisible(owner) && IsWindowEnabled(owner) &&
        (QueryActiveWindow() == NO_WINDOW || QueryActiveWindow() == dialog ||
         !IsWindowVisible(QueryActiveWindow())))
        SetActiveWindow(owner);
    return state->result;
}

// Loads, runs and destroys the dialog in one call. ProcessDialog leaves the window hidden but
// alive, so it must be destroyed here.
uint32_t DialogBox(WindowHandle parent, WindowHandle owner, WindowProc procedure,
                   ModuleHandle module, uint16_t id, void* createParam) {
    WindowHandle dialog = LoadDialog(parent, owner, procedure, module, id, createParam);
    if (!dialog)
        return DIALOG_ERROR;
    uint32_t result = ProcessDialog(dialog);
    DestroyWindow(dialog);
    return result;
}

// Sending the message runs the dismissal in DialogClassProc, which handles it before the dialog's
// own procedure could see it. Destroying the window is left to others.
bool DismissDialog(WindowHandle dialog, uint32_t result) {
    if (!DialogStateOf(dialog))
        return false;
    return SendMessage(dialog, QM_DIALOG_DISMISS, MParam(result), 0) != 0;
}

uint32_t QueryDialogResult(WindowHandle dialog) {
    std::shared_ptr<DialogState> state = DialogStateOf(dialog);
    // Until the dialog is done the answer is DIALOG_ERROR, the same as for an unknown window.
    return state && state->done ? state->result : DIALOG_ERROR;
}

MResult DefaultDialogProc(WindowHandle dialog, MessageId msg, MParam mp1, MParam mp2) {
    std::shared_ptr<DialogState> state = DialogStateOf(dialog);
    switch (msg) {
    case QM_INIT_DIALOG:
        return 0;
    case QM_COMMAND:
        // Unless the procedure handles it, any command closes the dialog with the command's id as
        // the result: a button with id 5 gives 5.
        DismissDialog(dialog, LowWord(mp1));
        return 0;
    case QM_CLOSE:
        Deliver(dialog, QM_COMMAND, MakeParam(DIALOG_ID_CANCEL, 0),
                MakeParam(COMMAND_FROM_OTHER, 0));
        return 0;
    case QM_CHAR:
        if (state && state->frame.keyboardMove)
            return FrameDefault(dialog, msg, mp1, mp2); // the arrows move the dialog
        if (DialogKeys(dialog, mp1, mp2))
            return 1;
        return 0;
    case QM_HELP:
        RequestHelp(dialog, LowWord(mp1));
        return 0;
    case QM_SCRIPT_ROLE:
        return MakeParam(state && state->messageBox ? SCRIPT_ROLE_MESSAGE_BOX : SCRIPT_ROLE_DIALOG,
                         0);
    case QM_SCRIPT_TEXT:
        if (state && state->messageBox) {
            *ParamPointer<std::string>(mp1) = state->messageText;
            return 1;
        }
        return 0;
    case QM_CONTROL:
        return 0;
    default:
        return FrameDefault(dialog, msg, mp1, mp2);
    }
}

WindowHandle DialogItem(WindowHandle dialog, uint16_t id) {
    return WindowFromId(dialog, id);
}

bool SetDialogItemText(WindowHandle dialog, uint16_t id, const char* text) {
    WindowHandle item = WindowFromId(dialog, id);
    return item && SetWindowText(item, text ? text : "");
}

int32_t QueryDialogItemText(WindowHandle dialog, uint16_t id, char* buffer, int32_t capacity) {
    WindowHandle item = WindowFromId(dialog, id);
    if (!item) {
        // A missing item leaves an empty string, so the caller's buffer never keeps old contents.
        if (buffer && capacity > 0)
            buffer[0] = '\0';
        return 0;
    }
    return QueryWindowText(item, buffer, capacity);
}

MResult SendDialogItemMessage(WindowHandle dialog, uint16_t id, MessageId msg, MParam mp1,
                              MParam mp2) {
    WindowHandle item = WindowFromId(dialog, id);
    // 0 can mean a missing item as well as the item's own answer.
    return item ? SendMessage(item, msg, mp1, mp2) : 0;
}

void* QueryDialogCreateParam(WindowHandle dialog) {
    std::shared_ptr<DialogState> state = DialogStateOf(dialog);
    return state ? state->createParam : nullptr;
}

} // namespace qrx
