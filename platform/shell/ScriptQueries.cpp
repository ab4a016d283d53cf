/*
 * Answers questions about windows, some by a message with a time limit, the others from the window
 * table under the shell's lock. The lists hold handles, not pointers, because a window can be gone
 * once the lock is released.
 */
#include "platform/shell/private/ScriptQueries.h"

#include "platform/shell/Messages.h"
#include "platform/shell/Window.h"
#include "platform/shell/private/ShellState.h"

namespace qrx::shell {

WindowRole RoleOf(WindowHandle window) {
    bool answered = false;
    MResult r = SendMessageTimeout(window, QM_SCRIPT_ROLE, 0, 0, QUERY_TIMEOUT_MS, &answered);
    return WindowRole{LowWord(r), HighWord(r)};
}

std::string ScriptTextOf(WindowHandle window) {
    std::string text;
    bool answered = false;
    if (SendMessageTimeout(window, QM_SCRIPT_TEXT, PointerParam(&text), 0, QUERY_TIMEOUT_MS,
                           &answered) == 1)
        return text;
    // No answer of 1 came, so the stored text serves, or an empty one for an unknown handle. The
    // lock is taken only after the message, so this function does not hold it while the window
    // answers.
    auto lock = Lock();
    Window* w = FindWindow(window);
    return w ? w->text : std::string();
}

std::string WithoutMnemonic(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != '~')
            out += c;
    return out;
}

static void Collect(Window& w, std::vector<WindowHandle>& out) {
    // Last child first, each followed by its descendants; one being destroyed is left out with its
    // whole subtree.
    for (auto it = w.children.rbegin(); it != w.children.rend(); ++it)
        if (Window* c = FindWindow(*it); c && !c->destroying) {
            out.push_back(c->handle);
            Collect(*c, out);
        }
}

std::vector<WindowHandle> DescendantsOf(WindowHandle window) {
    std::vector<WindowHandle> out;
    auto lock = Lock();
    if (Window* w = FindWindow(window))
        Collect(*w, out);
    return out;
}

std::vector<WindowHandle> ShownTopLevelWindows() {
    std::vector<WindowHandle> out;
    auto lock = Lock();
    Window* desktop = FindWindow(DESKTOP_WINDOW);
    if (!desktop)
        return out;
    for (WindowHandle h : desktop->children)
        if (Window* w = FindWindow(h); w && !w->destroying && (w->style & WIN_VISIBLE))
            out.push_back(h);
    return out;
}

} // namespace qrx::shell
