/*
 * Implements the test windows: their procedures answer script queries with fixed data and turn
 * what happens to them into lines of one shared log. A button turns a mouse release into a command
 * posted to its parent, where the dialog procedure logs it. The prompt and the message box answer
 * a few queries themselves and hand the rest to that same dialog procedure. Register has to run
 * before the creating functions, as they name its classes, and it also empties the log.
 */
#include "TestWindows.h"

#include <string>

using namespace qrx;

namespace testwin {

// One log for the whole process, created at first use. It outlives a test, which is why Register
// clears it.
std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
}

namespace {

std::string Id(WindowHandle w) {
    return std::to_string(WindowId(w));
}

MResult DialogProc(WindowHandle w, MessageId msg, MParam mp1, MParam mp2) {
    switch (msg) {
    case QM_SCRIPT_ROLE:
        return MakeParam(SCRIPT_ROLE_DIALOG, 0);
    case QM_SCRIPT_MENU:
        // Three kinds of item for the tests: 50 works and is logged, 51 is there but disabled, any
        // other number is missing.
        if (LowWord(mp1) == 50) {
            Log().push_back("menu " + std::to_string(LowWord(mp1)));
            return SCRIPT_MENU_DONE;
        }
        return LowWord(mp1) == 51 ? SCRIPT_MENU_DISABLED : SCRIPT_MENU_MISSING;
    case QM_COMMAND:
        // Logged before the window may be destroyed, because Id(w) asks the window for its id.
        Log().push_back("command " + std::to_string(LowWord(mp1)) + " in " + Id(w));
        if (LowWord(mp1) == 4)
            DestroyWindow(w); // button 4 closes its dialog
        return 0;
    case QM_CHAR:
        // Releases are left out, so a key pressed and released gives one line.
        if (!(LowWord(mp1) & KEY_UP))
            Log().push_back("key " + std::to_string(LowWord(mp1)) + " " +
                            std::to_string(LowWord(mp2)) + " " + std::to_string(HighWord(mp2)) +
                            " in " + Id(w));
        return 0;
    }
    return DefaultWindowProc(w, msg, mp1, mp2);
}

MResult DiskettePromptProc(WindowHandle w, MessageId msg, MParam mp1, MParam mp2) {
    // Asks for medium 2 in drive A.
    if (msg == QM_SCRIPT_MEDIUM)
        return MakeParam('A', 2);
    return DialogProc(w, msg, mp1, mp2);
}

MResult MessageBoxProc(WindowHandle w, MessageId msg, MParam mp1, MParam mp2) {
    if (msg == QM_SCRIPT_ROLE)
        return MakeParam(SCRIPT_ROLE_MESSAGE_BOX, 0);
    // The parameter carries a pointer to the caller's string, which is filled in place; 1 says
    // that there is a text. The line break lets tests see how breaks are matched and recorded.
    if (msg == QM_SCRIPT_TEXT) {
        *ParamPointer<std::string>(mp1) = "Exit the\nfacility.";
        return 1;
    }
    return DialogProc(w, msg, mp1, mp2);
}

MResult ButtonProc(WindowHandle w, MessageId msg, MParam mp1, MParam mp2) {
    switch (msg) {
    case QM_SCRIPT_ROLE:
        return MakeParam(SCRIPT_ROLE_PUSH_BUTTON,
                         (WindowStyle(w) & BUTTON_DEFAULT) ? SCRIPT_FLAG_DEFAULT : 0);
    case QM_BUTTON1_DOWN:
        SetFocus(w);
        return 0;
    case QM_BUTTON1_UP:
        // Posted, not called directly, so the button's procedure has returned before the parent
        // acts. Command 4 destroys the dialog and this button with it.
        PostMessage(ParentOf(w), QM_COMMAND, WindowId(w), COMMAND_FROM_BUTTON);
        return 0;
    }
    return DefaultWindowProc(w, msg, mp1, mp2);
}

MResult ListProc(WindowHandle w, MessageId msg, MParam mp1, MParam mp2) {
    switch (msg) {
    case QM_SCRIPT_ROLE:
        return MakeParam(SCRIPT_ROLE_LIST_BOX, 0);
    case QM_SCRIPT_TEXT:
        *ParamPointer<std::string>(mp1) = "alpha\nbeta\ngamma";
        return 1;
    case QM_SCRIPT_SELECT: {
        // The selection is taken whole or not at all: 0,2 logs "select 0 2", while a 5 anywhere in
        // it returns 0 and logs nothing. An empty selection is accepted and logs "select".
        const auto& lines = *ParamPointer<const std::vector<int32_t>>(mp1);
        std::string line = "select";
        for (int32_t l : lines) {
            if (l > 2)
                return 0;
            line += " " + std::to_string(l);
        }
        Log().push_back(line);
        return 1;
    }
    }
    return DefaultWindowProc(w, msg, mp1, mp2);
}

} // namespace

void Register(AnchorHandle anchor) {
    RegisterClass(anchor, "TestDialog", DialogProc, 0, 0);
    RegisterClass(anchor, "TestPrompt", DiskettePromptProc, 0, 0);
    RegisterClass(anchor, "TestMessageBox", MessageBoxProc, 0, 0);
    RegisterClass(anchor, "TestButton", ButtonProc, 0, 0);
    RegisterClass(anchor, "TestList", ListProc, 0, 0);
    Log().clear();
}

WindowHandle Dialog(uint16_t id, const char* title, int32_t x, int32_t y, const char* className) {
    return CreateWindow(DESKTOP_WINDOW, className, title, WIN_VISIBLE, x, y, 100, 60, NO_WINDOW,
                        PLACE_TOP, id, nullptr);
}

WindowHandle Button(WindowHandle parent, uint16_t id, const char* text, int32_t x, uint32_t style) {
    // Position and size are fixed except for x, so buttons side by side need different x values:
    // at 5 and 40, with a width of 30, they are 5 apart.
    return CreateWindow(parent, "TestButton", text, WIN_VISIBLE | style, x, 5, 30, 12, parent,
                        PLACE_TOP, id, nullptr);
}

WindowHandle List(WindowHandle parent, uint16_t id) {
    return CreateWindow(parent, "TestList", "", WIN_VISIBLE, 5, 25, 80, 30, parent, PLACE_TOP, id,
                        nullptr);
}

} // namespace testwin
