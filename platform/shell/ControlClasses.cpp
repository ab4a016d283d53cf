/*
 * Registers the window classes of the controls, frames, menus, dialogs and help client, and holds
 * small window helpers the control code shares. Creation code calls EnsureControlClasses, which
 * runs the full registration when the last class of the table is not there yet. The helpers find
 * the background colour, the text, the window to notify and the mnemonic of a control.
 */
#include "platform/shell/Controls.h"
#include "platform/shell/Paint.h"
#include "platform/shell/Queue.h"
#include "platform/shell/Shell.h"
#include "platform/shell/Window.h"
#include "platform/shell/private/ControlProcs.h"

#include <cstring>
#include <vector>

namespace qrx {

using namespace shell;

bool RegisterControlClasses(AnchorHandle anchor) {
    if (!ShellStarted())
        return false;
    struct Entry {
        const char* name;
        WindowProc proc;
        uint32_t styles;
    };
    const Entry entries[] = {
        {CLASS_STATIC, StaticProc, CLASS_SIZE_REDRAW},
        {CLASS_BUTTON, ButtonProc, CLASS_SIZE_REDRAW},
        {CLASS_LIST_BOX, ListBoxProc, CLASS_SIZE_REDRAW},
        {CLASS_EDIT, EditProc, CLASS_SIZE_REDRAW},
        {CLASS_FRAME, FrameProc, CLASS_SIZE_REDRAW},
        {CLASS_TITLE_BAR, TitleBarProc, CLASS_SIZE_REDRAW},
        {CLASS_MENU, MenuProc, CLASS_SIZE_REDRAW},
        {CLASS_DIALOG, DialogClassProc, CLASS_SIZE_REDRAW},
        {CLASS_HELP_CLIENT, HelpClientProc, CLASS_SIZE_REDRAW},
    };
    bool all = true;
    // RegisterClass stands left of the &&, so one failure does not keep the later classes from
    // being registered.
    for (const Entry& e : entries)
        all = RegisterClass(anchor, e.name, e.proc, e.styles, 8) && all;
    return all;
}

namespace shell {

void EnsureControlClasses() {
    if (ClassProcedure(CLASS_HELP_CLIENT) == nullptr)
        RegisterControlClasses(0);
}

int32_t BackgroundOf(WindowHandle window) {
    WindowHandle top = TopLevelOf(window);
    return IsClass(top, CLASS_DIALOG) ? SYSTEM_COLOR_DIALOG_BACKGROUND : SYSTEM_COLOR_WINDOW;
}

std::string TextOf(WindowHandle window) {
    int32_t length = QueryWindowTextLength(window);
    // One byte more than the length leaves room for the closing zero; an empty text still gives a
    // valid buffer.
    std::vector<char> buffer(size_t(length) + 1, '\0');
    QueryWindowText(window, buffer.data(), length + 1);
    return std::string(buffer.data());
}

WindowHandle NotifyTarget(WindowHandle window) {
    WindowHandle owner = OwnerOf(window);
    return owner != NO_WINDOW ? owner : ParentOf(window);
}

void Deliver(WindowHandle window, MessageId msg, MParam mp1, MParam mp2) {
    // Posting comes first; if it fails the message is sent, and is then handled before Deliver
    // returns.
    if (!PostMessage(window, msg, mp1, mp2))
        SendMessage(window, msg, mp1, mp2);
}

bool IsClass(WindowHandle window, const char* className) {
    char name[32];
    return WindowClassName(window, name, sizeof name) && std::strcmp(name, className) == 0;
}

} // namespace shell

char MnemonicOf(const char* text) {
    if (!text)
        return 0;
    for (const char* p = text; *p; ++p) {
        if (*p != '~')
            continue;
        // A doubled "~" is a literal one, so "a~~b~c" answers 'C'. A "~" at the end answers 0, the
        // terminator.
        if (p[1] == '~') {
            ++p;
            continue;
        }
        char c = p[1];
        return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    }
    return 0;
}

} // namespace qrx
