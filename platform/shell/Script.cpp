/*
 * Drives the shell's windows from a text script, the way a person would with keys and clicks.
 * StartScript reads the lines and hands them to a detached thread, where Run passes each one to
 * RunStep, which picks a function by the line's first word. Such a step usually polls in WaitFor
 * until the screen allows it, acts by injected input or a message, then lets the result sink in
 * through Settle. Once the script turns on auto mode, the same thread also answers dialogs between
 * polls and after the last line. A failed step ends the whole process; otherwise StopScript ends
 * and frees the run, or AbandonScript leaves it to the dying process.
 */
#include "platform/shell/private/Script.h"

#include "platform/kernel/Drives.h"
#include "platform/shell/CodePage.h"
#include "platform/shell/Input.h"
#include "platform/shell/Messages.h"
#include "platform/shell/Shell.h"
#include "platform/shell/Window.h"
#include "platform/shell/private/InputRouting.h"
#include "platform/shell/private/ScriptLine.h"
#include "platform/shell/private/ScriptQueries.h"
#include "platform/shell/private/ShellState.h"

#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <thread>
#include <unistd.h>

namespace qrx {

using namespace shell;

namespace {

// One script's record, shared by the script thread and the callers that start, stop and query it.
// The atomics cross threads; path, lines and timeoutMs are filled in before the thread starts, and
// the auto fields belong to the script thread alone.
struct ScriptRun {
    std::string path;
    std::vector<std::string> lines;
    // Makes waits return early without a failure, so code after a WaitFor may find its result
    // unset.
    std::atomic<bool> stop{false};
    // Also becomes true when a stop cut the lines short, so it means no further line will run, not
    // that all of them ran.
    std::atomic<bool> linesDone{false};
    std::atomic<bool> autoMode{false};
    uint32_t timeoutMs = 30000;
    // Windows that auto has already pressed a button in. One press per window keeps a slow dialog
    // from being clicked again on the next pass.
    std::set<WindowHandle> autoHandled;
    // The last window `auto` answered, by id and texts, and since when the
    // same one has come back in a row: a question that never changes is a
    // loop, not progress.
    std::string autoLast;
    std::chrono::steady_clock::time_point autoLastSince;
    int autoLastCount = 0;
    bool finished = false; // under g_endLock: the thread touches the run no more
};

// Guards the pointer g_run, while g_endLock guards the end of the run. The two are not held
// together anywhere, so they need no order between them.
std::mutex g_runLock;
ScriptRun* g_run = nullptr; // a plain pointer: see AbandonScript
std::mutex g_endLock;
std::condition_variable& g_end =
    *new std::condition_variable; // outlives a script left running at exit

// One line on its way through a step function. The raw text is kept so that a failure can quote
// the line as written.
struct Step {
    ScriptRun& run;
    size_t number; // 1-based line number
    std::string text;
    std::vector<ScriptToken> args; // after the verb
};

// Atomic because it is set from outside while the script thread may be reading it.
std::atomic<ScriptFailureHook> g_failureHook{nullptr};

// Ends the process and does not return. The hook runs first, on the failing thread, so it can
// still act while the shell exists; the message then goes to stderr as UTF-8.
[[noreturn]] void FailScript(const std::string& line) {
    WriteTranscript("failed: " + line);
    if (ScriptFailureHook hook = g_failureHook.load())
        hook(line.c_str());
    std::fprintf(stderr, "%s\n", CodePageToUtf8(line).c_str());
    // _exit runs no exit handlers or static destructors and flushes no streams, so buffered output
    // would be lost without these two calls.
    std::fflush(stderr);
    std::fflush(stdout);
    _exit(125);
}

[[noreturn]] void Fail(const Step& step, const std::string& why) {
    FailScript("script " + step.run.path + " line " + std::to_string(step.number) + ": " +
               step.text + ": " + why);
}

// Declared early because WaitFor calls it, while its definition needs helpers that come later.
void AutoPass(ScriptRun& run);

// Polls `ready` until it answers true or the step's time is up; `why` says
// what is missing when it gives up.
void WaitFor(const Step& step, const std::function<bool(std::string* why)>& ready) {
    auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(step.run.timeoutMs);
    std::string why = "not done";
    for (;;) {
        // A stop is not a failure: the caller gets control back although the condition never held.
        if (step.run.stop)
            return;
        // Tested before the deadline, so a condition that has just come true still counts even
        // when the time is up.
        if (ready(&why))
            return;
        if (std::chrono::steady_clock::now() >= deadline)
            Fail(step, why + " after " + std::to_string(step.run.timeoutMs) + " ms");
        // Dialogs are answered during a wait too; otherwise one that blocks the awaited window
        // would hold the step until it timed out.
        if (step.run.autoMode)
            AutoPass(step.run);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::string Describe(const ScriptToken& window) {
    return window.quoted ? "window \"" + window.text + "\"" : "window " + window.text;
}

// A lone "#" is no name. The length test also lets FindTop cut off the first character of an
// unquoted name.
bool IsWindowName(const ScriptToken& t) {
    return t.quoted || (t.text.size() > 1 && t.text[0] == '#');
}

// Milliseconds and ids: decimal digits in the 32-bit integer range, so
// that the clock arithmetic a number of milliseconds goes into cannot
// overflow.
constexpr long LARGEST_NUMBER = 2147483647;

// Leaves *value alone on failure, so callers can preset a marker such as -1. Signs, blanks and an
// empty text are refused.
bool ParseNumber(const std::string& text, long* value) {
    if (text.empty())
        return false;
    long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
        // Tested after each digit, so v cannot grow far beyond the limit: "2147483648" reaches
        // 2147483648 on its last digit and is refused.
        if (v > LARGEST_NUMBER)
            return false;
    }
    *value = v;
    return true;
}

// The shown top-level window a step names (#ID or "title"); the active
// one for nullptr.
WindowHandle FindTop(const ScriptToken* named) {
    if (!named) {
        WindowHandle active = QueryActiveWindow();
        return IsWindowVisible(active) ? active : NO_WINDOW;
    }
    long id = -1;
    // Quoted names skip the number test, so the title "#12" in quotes is looked up as a title,
    // while a bare #12 is an id. An unquoted name without a valid number falls back to a title
    // comparison.
    bool byId = !named->quoted && ParseNumber(named->text.substr(1), &id);
    // Scripts are UTF-8 but window texts are code page bytes, so the name is converted once before
    // the comparisons.
    std::string title = Utf8ToCodePage(named->text);
    for (WindowHandle w : ShownTopLevelWindows()) {
        if (byId && WindowId(w) == id)
            return w;
        if (!byId) {
            char text[512];
            QueryWindowText(w, text, sizeof text);
            if (title == text)
                return w;
        }
    }
    return NO_WINDOW;
}

// Answers NO_WINDOW only when the script was stopped during the wait.
WindowHandle WaitForTop(const Step& step, const ScriptToken* named) {
    WindowHandle found = NO_WINDOW;
    WaitFor(step, [&](std::string* why) {
        found = FindTop(named);
        *why = named ? Describe(*named) + " is not shown" : "no window is active";
        return found != NO_WINDOW;
    });
    return found;
}

// Waits until the input injected so far is taken, then until the owner of
// `window` has finished handling it (a send is answered only between
// messages, or inside a nested loop that the input started).
void Settle(const Step& step, WindowHandle window) {
    // Read once up front, so the wait covers the input injected up to here and not input that auto
    // adds while polling.
    uint64_t sequence = LastInjectedSequence();
    WaitFor(step, [&](std::string* why) {
        *why = "the input was not taken";
        return !InputPending(sequence);
    });
    bool answered;
    // The input may have closed the window, and then there is nobody left to ask. The answer is
    // ignored: an owner that stays busy past the timeout does not fail the step.
    if (window != NO_WINDOW && IsWindow(window))
        SendMessageTimeout(window, QM_NULL, 0, 0, step.run.timeoutMs, &answered);
}

// Enabled itself and inside enabled windows: what a person can click.
bool EnabledForClicks(WindowHandle w) {
    // Climbs through the parents, because a button can be enabled itself while the dialog around
    // it is disabled, for instance under a modal one.
    for (; w != NO_WINDOW && w != DESKTOP_WINDOW; w = ParentOf(w))
        if (!IsWindowEnabled(w))
            return false;
    return true;
}

// A plain substring search, tried on the raw text first, so an empty needle matches everything.
bool Matches(const std::string& haystack, const std::string& needle) {
    if (haystack.find(needle) != std::string::npos)
        return true;
    // Line breaks read as one blank.
    std::string flat;
    // The "\r" of a "\r\n" pair is dropped and its "\n" becomes the blank: "a\r\nb" reads "a b",
    // not "a" and "b" two blanks apart.
    for (size_t i = 0; i < haystack.size(); ++i) {
        if (haystack[i] == '\r' && i + 1 < haystack.size() && haystack[i + 1] == '\n')
            continue;
        flat += haystack[i] == '\n' || haystack[i] == '\r' ? ' ' : haystack[i];
    }
    return flat.find(needle) != std::string::npos;
}

// Answers the first match in the order of DescendantsOf. SCRIPT_ROLE_NONE accepts any role.
WindowHandle FindItem(WindowHandle top, long id, uint16_t role) {
    for (WindowHandle w : DescendantsOf(top))
        if (WindowId(w) == id && (role == SCRIPT_ROLE_NONE || RoleOf(w).role == role))
            return w;
    return NO_WINDOW;
}

// --- The steps -----------------------------------------------------------

void DoWait(const Step& step) {
    if (step.args.size() != 1 || !IsWindowName(step.args[0]))
        Fail(step, "wait takes one window (#ID or \"title\")");
    WaitForTop(step, &step.args[0]);
}

// Succeeds at once when the window is not shown to begin with, so a script should wait for a
// window before it expects it to go.
void DoGone(const Step& step) {
    if (step.args.size() != 1 || !IsWindowName(step.args[0]))
        Fail(step, "gone takes one window (#ID or \"title\")");
    WaitFor(step, [&](std::string* why) {
        *why = Describe(step.args[0]) + " is still shown";
        return FindTop(&step.args[0]) == NO_WINDOW;
    });
}

// Looks the button up afresh on each poll, since the window may appear late or rebuild its
// controls, and clicks only once a match is visible and enabled.
void DoPress(const Step& step) {
    if (step.args.empty() || step.args.size() > 2 ||
        (step.args.size() == 2 && !IsWindowName(step.args[0])))
        Fail(step, "press takes [WINDOW] ID or [WINDOW] \"TEXT\"");
    const ScriptToken* named = step.args.size() == 2 ? &step.args[0] : nullptr;
    const ScriptToken& what = step.args.back();
    long id = -1;
    if (!what.quoted && !ParseNumber(what.text, &id))
        Fail(step, "a push button is named by its id or its text in double quotes");
    std::string text = Utf8ToCodePage(what.text);
    WindowHandle button = NO_WINDOW;
    WaitFor(step, [&](std::string* why) {
        WindowHandle top = FindTop(named);
        if (!top) {
            *why = named ? Describe(*named) + " is not shown" : "no window is active";
            return false;
        }
        *why = "no push button " + (what.quoted ? "\"" + what.text + "\"" : what.text);
        for (WindowHandle w : DescendantsOf(top)) {
            if (RoleOf(w).role != SCRIPT_ROLE_PUSH_BUTTON)
                continue;
            // Quoted text must equal the whole label without its mnemonic mark; an unquoted name
            // is compared as an id.
            bool named = what.quoted ? WithoutMnemonic(ScriptTextOf(w)) == text : WindowId(w) == id;
            if (!named)
                continue;
            // Goes on to the next control instead of giving up, because another button with the
            // same id or text may be usable.
            if (!IsWindowVisible(w) || !EnabledForClicks(w)) {
                *why += " that is visible and enabled";
                continue;
            }
            button = w;
            return true;
        }
        return false;
    });
    // Reached only after a stop, when no button was found.
    if (button == NO_WINDOW)
        return;
    // Asked before the click, since the click may destroy the button and its parent could then no
    // longer be found. Settle uses the top-level window in that case.
    WindowHandle top = TopLevelOf(button);
    InjectClickOn(button);
    Settle(step, IsWindow(button) ? button : top);
}

void DoKey(const Step& step) {
    if (step.args.empty() || step.args.size() > 2 ||
        (step.args.size() == 2 && !IsWindowName(step.args[0])))
        Fail(step, "key takes [WINDOW] NAME");
    KeyStroke stroke;
    if (!ParseKeyName(step.args.back().text, &stroke))
        Fail(step, "unknown key name \"" + step.args.back().text + "\"");
    // A typed key goes to the active window's focus and never activates a
    // window: a named window must be the active one, and enabled.
    const ScriptToken* named = step.args.size() == 2 ? &step.args[0] : nullptr;
    WaitFor(step, [&](std::string* why) {
        WindowHandle top = FindTop(named);
        if (!top) {
            *why = named ? Describe(*named) + " is not shown" : "no window is active";
            return false;
        }
        if (named && top != QueryActiveWindow()) {
            *why = Describe(*named) + " is not the active window";
            return false;
        }
        if (!IsWindowEnabled(top)) {
            *why = (named ? Describe(*named) : std::string("the active window")) + " is disabled";
            return false;
        }
        return true;
    });
    // Chosen before the key is sent, because the key itself may move the focus or activate another
    // window; the one that receives it is the one to wait for.
    WindowHandle barrier = QueryFocus() ? QueryFocus() : QueryActiveWindow();
    InjectKeyStroke(stroke);
    Settle(step, barrier);
}

void DoMenu(const Step& step) {
    if (step.args.empty() || step.args.size() > 2 ||
        (step.args.size() == 2 && !IsWindowName(step.args[0])))
        Fail(step, "menu takes [WINDOW] ID");
    const ScriptToken* named = step.args.size() == 2 ? &step.args[0] : nullptr;
    long id;
    // Menu ids are 16-bit, so 65536 is refused here rather than being cut down to another item's
    // id.
    if (!ParseNumber(step.args.back().text, &id) || id > 0xFFFF)
        Fail(step, "a menu item is named by its id");
    WindowHandle top = NO_WINDOW;
    WaitFor(step, [&](std::string* why) {
        top = FindTop(named);
        if (!top) {
            *why = named ? Describe(*named) + " is not shown" : "no window is active";
            return false;
        }
        bool answered = false;
        // The message both asks and chooses: the item is carried out when the answer is
        // SCRIPT_MENU_DONE, which also ends the polling. Any other answer leads to another try.
        MResult r =
            SendMessageTimeout(top, QM_SCRIPT_MENU, MParam(id), 0, QUERY_TIMEOUT_MS, &answered);
        *why = r == SCRIPT_MENU_DISABLED ? "menu item " + std::to_string(id) + " is disabled"
                                         : "no menu item " + std::to_string(id);
        return r == SCRIPT_MENU_DONE;
    });
    Settle(step, top);
}

// Sends the complete list of 0-based lines in one message; "none" sends an empty list.
void DoSelect(const Step& step) {
    if (step.args.size() < 2 || step.args.size() > 3 ||
        (step.args.size() == 3 && !IsWindowName(step.args[0])))
        Fail(step, "select takes [WINDOW] ID N,M,... or [WINDOW] ID none");
    const ScriptToken* named = step.args.size() == 3 ? &step.args[0] : nullptr;
    long id;
    if (!ParseNumber(step.args[step.args.size() - 2].text, &id))
        Fail(step, "a list box is named by its id");
    std::vector<int32_t> lines;
    const std::string& list = step.args.back().text;
    if (list != "none") {
        size_t start = 0;
        // The "<=" lets a trailing comma be caught. In "1,3" the items are "1" from 0 and "3" from
        // 2; in "1," the second start is 2, equal to the size, and the empty item is refused as no
        // number.
        while (start <= list.size()) {
            size_t comma = list.find(',', start);
            std::string item =
                list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            long line;
            if (!ParseNumber(item, &line))
                Fail(step, "\"" + item + "\" is not a line number (0-based)");
            lines.push_back(int32_t(line));
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
    }
    WindowHandle box = NO_WINDOW;
    WaitFor(step, [&](std::string* why) {
        WindowHandle top = FindTop(named);
        if (!top) {
            *why = named ? Describe(*named) + " is not shown" : "no window is active";
            return false;
        }
        box = FindItem(top, id, SCRIPT_ROLE_LIST_BOX);
        if (!box || !IsWindowVisible(box)) {
            *why = "no visible list box " + std::to_string(id);
            return false;
        }
        bool answered = false;
        *why = "list box " + std::to_string(id) + " cannot select " + list;
        // The message carries the address of the local vector, not a copy. An answer other than 1,
        // for example while the list is still being filled, leads to another try.
        return SendMessageTimeout(box, QM_SCRIPT_SELECT, PointerParam(&lines), 0, QUERY_TIMEOUT_MS,
                                  &answered) == 1;
    });
    Settle(step, box);
}

// With an id, only the first item of that id is looked at; without one, the window and everything
// inside it are searched.
void DoExpect(const Step& step) {
    if (step.args.size() < 2 || step.args.size() > 3 || !IsWindowName(step.args[0]) ||
        !step.args.back().quoted)
        Fail(step, "expect takes WINDOW [ID] \"TEXT\"");
    // Stays -1 when no id is given. ParseNumber yields no negative numbers, so this cannot be
    // mistaken for a real id.
    long id = -1;
    if (step.args.size() == 3 && !ParseNumber(step.args[1].text, &id))
        Fail(step, "an item is named by its id");
    std::string text = Utf8ToCodePage(step.args.back().text);
    WaitFor(step, [&](std::string* why) {
        WindowHandle top = FindTop(&step.args[0]);
        if (!top) {
            *why = Describe(step.args[0]) + " is not shown";
            return false;
        }
        *why = Describe(step.args[0]) + (id >= 0 ? " item " + std::to_string(id) : "") +
               " does not show \"" + step.args.back().text + "\"";
        if (id >= 0) {
            WindowHandle item = FindItem(top, id, SCRIPT_ROLE_NONE);
            return item && Matches(ScriptTextOf(item), text);
        }
        if (Matches(ScriptTextOf(top), text))
            return true;
        // Each text is searched on its own, so an expected text that runs across two controls is
        // not found.
        for (WindowHandle w : DescendantsOf(top))
            if (Matches(ScriptTextOf(w), text))
                return true;
        return false;
    });
}

// Does not poll: a wrong drive or medium fails at once, since waiting would not change it.
void DoInsert(const Step& step) {
    long medium;
    if (step.args.size() != 2 || step.args[0].text.size() != 1 ||
        !std::isalpha(uint8_t(step.args[0].text[0])) || !ParseNumber(step.args[1].text, &medium))
        Fail(step, "insert takes a drive letter and a medium number (0 empties the drive)");
    char letter = char(std::toupper(uint8_t(step.args[0].text[0])));
    if (MediaCount(letter) == 0)
        Fail(step, std::string("drive ") + letter + " takes no media");
    // Checked before the number is cut to 16 bits below, where 65537 would otherwise turn into 1.
    if (medium > MediaCount(letter))
        Fail(step, std::string("drive ") + letter + " has " + std::to_string(MediaCount(letter)) +
                       " media, not " + std::to_string(medium));
    if (InsertMedium(letter, uint16_t(medium)) != 0)
        Fail(step,
             std::string("medium ") + std::to_string(medium) + " cannot go into drive " + letter);
}

// Looks at the input queue and all windows under one lock, so both belong to the same moment.
// Hidden windows may keep a pending update region without counting as unsettled.
bool ScreenSettled() {
    auto lock = Lock();
    auto& s = State();
    if (!s.input.empty())
        return false;
    for (auto& [h, w] : s.windows)
        if (h != DESKTOP_WINDOW && !w->update.Empty() && IsShownLocked(*w))
            return false;
    return true;
}

// The wait before the picture is at most 200 polls of 5 ms, about one second, and running out of
// it is not an error.
void DoSnapshot(const Step& step) {
    if (step.args.size() != 1)
        Fail(step, "snapshot takes one file name");
    // Let pending paint finish; a screen that never settles is taken as is.
    for (int i = 0; i < 200 && !ScreenSettled(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::string error;
    if (!SaveSnapshot(step.args[0].text, &error))
        Fail(step, error);
}

void DoSleep(const Step& step) {
    long ms;
    if (step.args.size() != 1 || !ParseNumber(step.args[0].text, &ms))
        Fail(step, "sleep takes milliseconds (0 to " + std::to_string(LARGEST_NUMBER) + ")");
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // Sleeps in short slices so that a stop is noticed soon and auto keeps answering dialogs
    // meanwhile.
    while (!step.run.stop && std::chrono::steady_clock::now() < until) {
        if (step.run.autoMode)
            AutoPass(step.run);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The window's id and every text in it: what makes a question the same.
std::string AutoKey(WindowHandle top) {
    std::string key = std::to_string(WindowId(top));
    // The separator keeps neighbouring texts apart: "ab" with "c" must not give the same key as
    // "a" with "bc".
    key += '\x1f' + ScriptTextOf(top);
    for (WindowHandle w : DescendantsOf(top))
        key += '\x1f' + ScriptTextOf(w);
    return key;
}

// Counts an answer to `top`; ends the script when the same question has
// come back unchanged for longer than a step may wait.
void NoteAutoAnswer(ScriptRun& run, WindowHandle top) {
    constexpr int AT_LEAST = 3;
    std::string key = AutoKey(top);
    auto now = std::chrono::steady_clock::now();
    // Only an unbroken row counts: after questions A, B and A again, the count for A starts at 1.
    if (key != run.autoLast) {
        run.autoLast = key;
        run.autoLastSince = now;
        run.autoLastCount = 1;
        return;
    }
    ++run.autoLastCount;
    auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - run.autoLastSince);
    // Both limits must be passed. With 30000 ms, answers at 0, 20 and 31 s give count 3 and 31000
    // ms, which ends the script; two answers 31 s apart do not, as that may just be slow work.
    if (run.autoLastCount >= AT_LEAST && waited.count() > long(run.timeoutMs)) {
        char title[256];
        QueryWindowText(top, title, sizeof title);
        FailScript("script " + run.path + ": auto: window #" + std::to_string(WindowId(top)) +
                   " \"" + title + "\" came back unchanged " + std::to_string(run.autoLastCount) +
                   " times in " + std::to_string(waited.count()) + " ms; giving up");
    }
}

// The push button `auto` presses in `top`: the one the dialog names, else
// its default button; NO_WINDOW while none is visible and enabled.
WindowHandle AutoButton(WindowHandle top) {
    bool answered = false;
    MResult named =
        SendMessageTimeout(top, QM_SCRIPT_AUTO_BUTTON, 0, 0, QUERY_TIMEOUT_MS, &answered);
    for (WindowHandle w : DescendantsOf(top)) {
        WindowRole r = RoleOf(w);
        if (r.role != SCRIPT_ROLE_PUSH_BUTTON || !IsWindowVisible(w) || !EnabledForClicks(w))
            continue;
        // An answer of 0 means the dialog names no button, and then the default flag decides.
        if (named ? WindowId(w) == long(named) : (r.flags & SCRIPT_FLAG_DEFAULT) != 0)
            return w;
    }
    return NO_WINDOW;
}

// One pass over the shown windows, called from every polling loop. It never waits for the result
// of its clicks, since Settle would come back here through WaitFor.
void AutoPass(ScriptRun& run) {
    for (WindowHandle top : ShownTopLevelWindows()) {
        if (run.autoHandled.count(top))
            continue;
        uint16_t role = RoleOf(top).role;
        // Other windows are left to the script's own steps.
        if (role != SCRIPT_ROLE_DIALOG && role != SCRIPT_ROLE_MESSAGE_BOX)
            continue;
        bool answered = false;
        MResult medium =
            SendMessageTimeout(top, QM_SCRIPT_MEDIUM, 0, 0, QUERY_TIMEOUT_MS, &answered);
        if (medium != 0) {
            // The low word holds the drive letter and the high word the medium: 0x00020041 asks
            // for medium 2 in drive A.
            char letter = char(LowWord(medium));
            uint16_t index = HighWord(medium);
            // The same window can come by on many passes while its button is disabled, so a medium
            // already in place is not inserted again.
            if (InsertedMedium(letter) != index) {
                Result rc = InsertMedium(letter, index);
                WriteTranscript("auto: insert " + std::string(1, letter) + " " +
                                std::to_string(index) +
                                (rc == RC_OK ? "" : " failed (" + std::to_string(rc) + ")"));
            }
        }
        WindowHandle button = AutoButton(top);
        // The window is not marked as handled, so a later pass tries again once a button is
        // enabled.
        if (button == NO_WINDOW)
            continue;
        // Must come before the click, which may close the window and take away the texts that the
        // key is made of.
        NoteAutoAnswer(run, top);
        run.autoHandled.insert(top);
        WriteTranscript("auto: press #" + std::to_string(WindowId(top)) + " " +
                        TranscriptQuote(ScriptTextOf(button)));
        InjectClickOn(button);
    }
    // Forget windows that are gone, so a new window with a reused place is seen.
    for (auto it = run.autoHandled.begin(); it != run.autoHandled.end();)
        it = IsWindow(*it) ? std::next(it) : run.autoHandled.erase(it);
}

void RunStep(ScriptRun& run, size_t number, const std::string& line) {
    Step step{run, number, line, {}};
    std::string why;
    std::vector<ScriptToken> tokens;
    if (!SplitScriptLine(line, &tokens, &why))
        Fail(step, why);
    // A line without words is no step and leaves no trace in the transcript.
    if (tokens.empty())
        return;
    // A quoted first word gives an empty verb, which matches nothing and ends as an unknown step.
    std::string verb = tokens[0].quoted ? "" : tokens[0].text;
    step.args.assign(tokens.begin() + 1, tokens.end());
    WriteTranscript("step " + std::to_string(number) + ": " + Utf8ToCodePage(line));
    static const std::pair<const char*, void (*)(const Step&)> kSteps[] = {
        {"wait", DoWait},         {"press", DoPress},   {"key", DoKey},   {"menu", DoMenu},
        {"select", DoSelect},     {"expect", DoExpect}, {"gone", DoGone}, {"insert", DoInsert},
        {"snapshot", DoSnapshot}, {"sleep", DoSleep},
    };
    // Handled apart from the table because it switches a mode for the rest of the run. The first
    // pass follows at once, so a dialog already on screen need not wait for the next poll.
    if (verb == "auto") {
        if (!step.args.empty())
            Fail(step, "auto takes nothing");
        run.autoMode = true;
        AutoPass(run);
        return;
    }
    for (const auto& [name, action] : kSteps)
        if (verb == name) {
            action(step);
            return;
        }
    Fail(step, "unknown step \"" + verb + "\"");
}

// Body of the script thread. Line numbers count comments and blank lines too, so they agree with
// the file.
void Run(ScriptRun* run) {
    for (size_t i = 0; i < run->lines.size() && !run->stop; ++i)
        if (!IsScriptComment(run->lines[i]))
            RunStep(*run, i + 1, run->lines[i]);
    {
        // The flag is atomic, but setting it under the lock keeps a waiter from missing the
        // notification between its test and its sleep.
        std::lock_guard<std::mutex> guard(g_endLock);
        run->linesDone = true;
    }
    g_end.notify_all();
    // When the script has run out the person stops acting; `auto` goes on.
    while (run->autoMode && !run->stop) {
        AutoPass(*run);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    {
        std::lock_guard<std::mutex> guard(g_endLock);
        // Must be the last access to the record: once the lock is released StopScript may delete
        // it. The notification below uses only the global g_end.
        run->finished = true;
    }
    g_end.notify_all();
}

} // namespace

namespace shell {

// Answers false with *error set when the file cannot be read or a script is already running. A bad
// timeout setting ends the process instead.
bool StartScript(const std::string& hostPath, std::string* error) {
    std::ifstream file(hostPath);
    if (!file) {
        *error = "script " + hostPath + " cannot be read";
        return false;
    }
    auto run = std::make_unique<ScriptRun>();
    run->path = hostPath;
    std::string line;
    while (std::getline(file, line)) {
        // Files with "\r\n" line ends would otherwise keep a "\r" at the end of each line.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        run->lines.push_back(line);
    }
    if (const char* timeout = std::getenv("QRX_SCRIPT_TIMEOUT")) {
        // A setting of the script: a bad one is a script error.
        long ms;
        if (!ParseNumber(timeout, &ms) || ms == 0)
            FailScript("script " + hostPath + ": QRX_SCRIPT_TIMEOUT \"" + timeout +
                       "\" is not milliseconds (1 to " + std::to_string(LARGEST_NUMBER) + ")");
        run->timeoutMs = uint32_t(ms);
    }
    std::lock_guard<std::mutex> guard(g_runLock);
    // On this return the unique_ptr still owns the new record and frees it.
    if (g_run) {
        *error = "a script is running already";
        return false;
    }
    // From here g_run owns the record, and StopScript is the one that deletes it.
    g_run = run.release();
    // Detached: a process that ends through the kernel's exit never joins
    // it, and StopScript waits for `finished` instead.
    std::thread(Run, g_run).detach();
    return true;
}

// Blocks until the thread has left its current step. It must not be called on the script thread,
// for example from the failure hook, as that thread would wait for its own end.
void StopScript() {
    ScriptRun* run;
    {
        std::lock_guard<std::mutex> guard(g_runLock);
        run = g_run;
        // Cleared first, so a second caller finds nothing to stop and the record is deleted only
        // once.
        g_run = nullptr;
    }
    if (!run)
        return;
    run->stop = true;
    {
        std::unique_lock<std::mutex> lock(g_endLock);
        g_end.wait(lock, [&] { return run->finished; });
    }
    delete run;
}

// Unlike StopScript it neither waits nor clears g_run, so a later StartScript is refused and
// ScriptRunning answers false.
void AbandonScript() {
    std::lock_guard<std::mutex> guard(g_runLock);
    if (!g_run)
        return;
    // The process is ending: the script may be waiting for an answer that
    // will never come, so it is left to end with the process, its record kept.
    g_run->stop = true;
}

} // namespace shell

// Passing nullptr removes the hook. It applies to later failures, including a bad timeout found by
// StartScript.
void SetScriptFailureHook(ScriptFailureHook hook) {
    g_failureHook.store(hook);
}

// Stays true after the last line while auto mode goes on answering dialogs.
bool ScriptRunning() {
    std::lock_guard<std::mutex> guard(g_runLock);
    return g_run && !g_run->stop && (!g_run->linesDone || g_run->autoMode);
}

// Waits for the lines, not for the thread, because auto mode would keep the thread going until a
// stop. Answers true when there is no script and false when the time runs out.
bool WaitForScriptEnd(uint32_t milliseconds) {
    ScriptRun* run;
    {
        std::lock_guard<std::mutex> guard(g_runLock);
        run = g_run;
    }
    if (!run)
        return true;
    std::unique_lock<std::mutex> lock(g_endLock);
    return g_end.wait_for(lock, std::chrono::milliseconds(milliseconds),
                          [&] { return run->linesDone.load(); });
}

} // namespace qrx
