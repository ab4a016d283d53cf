// The key translator of frames and dialogs: accelerator tables, F10 and a
// lone Alt for the menu, Alt+F4 and Alt+F7 for a frame with a system menu,
// F1 for help.

#include "platform/shell/Frame.h"
#include "platform/shell/HelpManager.h"
#include "platform/shell/Menu.h"
#include "platform/shell/Queue.h"
#include "platform/shell/Window.h"
#include "platform/shell/private/ControlProcs.h"
#include "platform/shell/private/FrameData.h"

#include <atomic>

namespace qrx {

using namespace shell;

namespace {

// Alt went down and nothing else since: its release opens the menu.
std::atomic<bool> g_altAlone{false};

// Folds ASCII a to z alone, so other letters of the code page match an accelerator only in the
// same case.
char Upper(uint16_t c) {
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : char(c);
}

// The modifiers must match exactly, for character entries too: an entry for Ctrl+S does not take
// Ctrl+Shift+S, and one for a character typed with Shift held needs ACCEL_SHIFT.
bool Matches(const AccelEntry& e, uint16_t flags, uint16_t character, uint16_t vkey) {
    bool wantShift = e.flags & ACCEL_SHIFT, wantCtrl = e.flags & ACCEL_CTRL,
         wantAlt = e.flags & ACCEL_ALT;
    if (wantShift != bool(flags & KEY_SHIFT) || wantCtrl != bool(flags & KEY_CTRL) ||
        wantAlt != bool(flags & KEY_ALT))
        return false;
    // Tested before ACCEL_CHAR, so an entry with both flags is compared by its virtual key alone.
    if (e.flags & ACCEL_VIRTUAL)
        return (flags & KEY_VIRTUAL) && vkey == e.key;
    if (e.flags & ACCEL_CHAR)
        return (flags & KEY_CHAR) && character != 0 && Upper(character) == Upper(e.key);
    return false;
}

// Overwrites the message in place; whatever is still needed of the old window or parameters must
// be read before the call.
void Rewrite(QueueMessage* m, WindowHandle to, MessageId msg, uint16_t command) {
    m->window = to;
    m->msg = msg;
    m->mp1 = MakeParam(command, 0);
    m->mp2 = MakeParam(COMMAND_FROM_ACCELERATOR, 0);
}

// The frame or dialog whose keys these are: the top-level window of the
// target, or for an open popup menu its frame.
WindowHandle FrameOf(WindowHandle window) {
    WindowHandle top = TopLevelOf(window);
    return FrameDataOf(top) ? top : NO_WINDOW;
}

// On false the message is untouched and goes on as an ordinary key. The system menu stands in only
// when there is no menu bar, not when the bar is hidden.
bool OpenMenu(QueueMessage* m, WindowHandle frame) {
    WindowHandle menu = WindowFromId(frame, FRAME_ID_MENU);
    if (!menu)
        menu = WindowFromId(frame, FRAME_ID_SYSTEM_MENU);
    if (!menu || !IsWindowVisible(menu))
        return false;
    m->window = menu;
    m->msg = QM_MENU_OPEN;
    m->mp1 = m->mp2 = 0;
    return true;
}

// Answers true when the message was rewritten, false when it passes unchanged. The accelerator
// table is searched before the built-in keys, so a program can give F1, F10 or Alt+F4 a meaning of
// its own.
bool Translate(AnchorHandle, QueueMessage* m) {
    if (m->msg != QM_CHAR)
        return false;
    uint16_t flags = LowWord(m->mp1);
    uint16_t character = LowWord(m->mp2), vkey = HighWord(m->mp2);
    bool isVirtual = flags & KEY_VIRTUAL;
    if (isVirtual && vkey == VKEY_ALT) {
        if (!(flags & KEY_UP)) {
            g_altAlone = true;
            return false;
        }
        // Reads and clears the flag in one step, so one press of Alt opens the menu at most once.
        bool alone = g_altAlone.exchange(false);
        WindowHandle frame = FrameOf(m->window);
        return alone && frame && IsWindowEnabled(frame) && OpenMenu(m, frame);
    }
    // Alt down, F4 down, Alt up must not open the menu. Releases of other keys do not count, so a
    // key held since before Alt may be let go.
    if (!(flags & KEY_UP))
        g_altAlone = false;
    if (flags & KEY_UP)
        return false;
    WindowHandle frame = FrameOf(m->window);
    if (!frame || !IsWindowEnabled(frame))
        return false;
    if (const AccelTable* table = QueryFrameAccelTable(frame)) {
        for (int32_t i = 0; i < table->count; ++i) {
            const AccelEntry& e = table->entries[i];
            if (!Matches(e, flags, character, vkey))
                continue;
            // The first matching entry wins, and within it the system command flag goes before the
            // help flag.
            MessageId msg = (e.flags & ACCEL_SYSTEM_COMMAND) ? QM_SYSTEM_COMMAND
                            : (e.flags & ACCEL_HELP)         ? QM_HELP
                                                             : QM_COMMAND;
            Rewrite(m, frame, msg, e.command);
            return true;
        }
    }
    if (!isVirtual)
        return false;
    bool plain = !(flags & (KEY_ALT | KEY_CTRL | KEY_SHIFT));
    if (vkey == VKEY_F10 && plain)
        return OpenMenu(m, frame);
    if (vkey == VKEY_F1 && plain && QueryHelpInstance(frame)) {
        // The id argument is worked out before Rewrite changes m->window, so QM_HELP names the
        // window the key was meant for.
        Rewrite(m, frame, QM_HELP, WindowId(m->window));
        return true;
    }
    // The keys the system menu shows beside its items.
    if (!WindowFromId(frame, FRAME_ID_SYSTEM_MENU))
        return false;
    struct SystemKey {
        uint16_t vkey;
        uint16_t modifier;
        uint16_t command;
    };
    static const SystemKey keys[] = {
        {VKEY_F4, KEY_ALT, SYSTEM_COMMAND_CLOSE},
        {VKEY_F5, KEY_ALT, SYSTEM_COMMAND_RESTORE},
        {VKEY_F7, KEY_ALT, SYSTEM_COMMAND_MOVE},
        {VKEY_F9, KEY_ALT, SYSTEM_COMMAND_MINIMIZE},
        {VKEY_F10, KEY_ALT, SYSTEM_COMMAND_MAXIMIZE},
        {VKEY_ESC, KEY_CTRL, SYSTEM_COMMAND_TASK_LIST},
    };
    // Compared as a whole: with Ctrl+Alt+F4 both bits are held, which differs from KEY_ALT, and
    // nothing is closed.
    uint16_t held = flags & (KEY_ALT | KEY_CTRL | KEY_SHIFT);
    for (const SystemKey& k : keys)
        if (vkey == k.vkey && held == k.modifier) {
            Rewrite(m, frame, QM_SYSTEM_COMMAND, k.command);
            return true;
        }
    return false;
}

} // namespace

void InstallFrameKeys() {
    SetKeyTranslator(Translate);
}

} // namespace qrx
