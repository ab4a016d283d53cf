/*
 * Brings the shell up and takes it down in a fixed order, and reads the screen under the shell's
 * lock. StartShell settles the size and the presenter's name, then readies the fonts, the desktop
 * and the transcript, starts the presenter and last of all the script. One lock keeps two starts
 * apart; the other, taken by Lock, guards the state shared with the rest of the shell. StopShell
 * undoes the start, and an exit handler stops the script and the presenter when the process ends
 * first.
 */
#include "platform/shell/Shell.h"
#include "platform/shell/StatusLine.h"

#include "platform/kernel/Machine.h"
#include "platform/kernel/Process.h"
#include "platform/shell/CodePage.h"
#include "platform/shell/Paint.h"
#include "platform/shell/Window.h"
#include "platform/shell/private/FontEngine.h"
#include "platform/shell/private/Presenter.h"
#include "platform/shell/private/Script.h"
#include "platform/shell/private/ShellState.h"
#include "platform/shell/private/Transcript.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#ifdef TENDRAK_TSAN_SUPPRESSIONS
// Read by the thread sanitizer at start (tests/tsan-suppressions.txt).
extern "C" const char* __tsan_default_suppressions() {
    return
#include "TsanSuppressions.inc"
        ;
}
#endif

namespace qrx {

using namespace shell;

namespace {

// Held through the whole start, so a second thread waits and then finds the shell started.
std::mutex g_startLock;
// Held by plain pointers: the process may end by returning from main, and
// static destructors must not meet a presenter thread that still runs.
Presenter* g_presenter = nullptr;
std::atomic<Presenter*> g_current{nullptr};
bool g_atExitInstalled = false;

// At the end of the process: the script stops acting and the presenter
// closes its window, before the other static objects go.
void StopAtExit() {
    AbandonScript();
    // Taken out with an exchange, so CurrentPresenter gives null from here on; the object is
    // stopped but not deleted.
    if (Presenter* p = g_current.exchange(nullptr))
        p->Stop();
}

// What the caller gave wins; a variable that is unset or empty gives an empty text.
std::string FromEnvironment(const std::string& given, const char* variable) {
    if (!given.empty())
        return given;
    const char* value = std::getenv(variable);
    return value ? value : "";
}

std::string ChoosePresenter(const std::string& given) {
    std::string name = FromEnvironment(given, "QRX_DISPLAY");
    if (!name.empty())
        return name;
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w) ? "sdl" : "headless";
}

void Fail(const std::string& why) {
    std::fprintf(stderr, "shell: %s\n", why.c_str());
}

// Headless with no script and no caller acting ("-"): every window would
// wait for a person who cannot reach it.
bool NobodyToAnswer(const ShellOptions& options, const std::string& presenter) {
    // A "-" given by the caller means that it acts itself; the same "-" from QRX_SCRIPT counts as
    // no script, so nobody answers.
    if (presenter != "headless" || options.script == "-")
        return false;
    std::string script = FromEnvironment(options.script, "QRX_SCRIPT");
    return script.empty() || script == "-";
}

void FailNobodyToAnswer() {
    std::fprintf(stderr,
                 "%s: no display and no script, so nobody could answer its windows: run it "
                 "with a display (QRX_DISPLAY=sdl) or headless with a script of user steps "
                 "(QRX_SCRIPT=FILE)\n",
                 program_invocation_short_name);
}

// Writes the shared state, so the caller must hold the shell's lock. The window table takes
// ownership of the desktop.
void MakeDesktop(int32_t width, int32_t height) {
    auto& s = State();
    auto desktop = std::make_unique<Window>();
    desktop->handle = DESKTOP_WINDOW;
    desktop->className = "Desktop";
    desktop->style = WIN_VISIBLE;
    desktop->cx = width;
    desktop->cy = height;
    s.windows[DESKTOP_WINDOW] = std::move(desktop);
    s.screen.Resize(width, height, PixelOfColor(SYSTEM_COLOR_DESKTOP));
}

} // namespace

namespace shell {

Presenter* CurrentPresenter() {
    return g_current.load();
}

} // namespace shell

bool StartShell(const ShellOptions& options) {
    std::lock_guard<std::mutex> guard(g_startLock);
    if (ShellStarted())
        return true;
    const MachineDescription& machine = CurrentMachine();
    int32_t width = options.width > 0 ? options.width : machine.screenWidth;
    int32_t height = options.height > 0 ? options.height : machine.screenHeight;
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192) {
        Fail("screen size " + std::to_string(width) + " x " + std::to_string(height) +
             " is out of range");
        return false;
    }
    std::string name = ChoosePresenter(options.presenter);
    if (NobodyToAnswer(options, name)) {
        FailNobodyToAnswer();
        return false;
    }
    LoadCodePage(machine.country.codePage);
    {
        auto lock = Lock();
        std::string error;
        if (!StartFonts(&error)) {
            Fail(error);
            return false;
        }
        ResetClock();
        MakeDesktop(width, height);
    }
    // Only a presenter that neither the caller nor the environment named may give way to headless
    // when it cannot start.
    bool chosenForUs = options.presenter.empty() && !std::getenv("QRX_DISPLAY");
    std::unique_ptr<Presenter> presenter;
    if (name == "sdl")
        presenter = MakeSdlPresenter();
    else if (name == "headless")
        presenter = MakeHeadlessPresenter();
    else {
        Fail("QRX_DISPLAY names an unknown presenter \"" + name + "\" (sdl or headless)");
        return false;
    }
    std::string error;
    std::string transcript = FromEnvironment(options.transcript, "QRX_TRANSCRIPT");
    if (!OpenTranscript(transcript, &error)) {
        Fail(error);
        return false;
    }
    NoteTranscriptTarget(transcript);
    // Called without the shell's lock, which the SDL presenter's own thread needs for reading the
    // screen.
    if (!presenter->Start(width, height, &error)) {
        if (!chosenForUs) {
            Fail(std::string("presenter ") + presenter->Name() + ": " + error);
            CloseTranscript();
            return false;
        }
        // The host said it had a display but it cannot be used.
        if (NobodyToAnswer(options, "headless")) {
            Fail(std::string("presenter ") + presenter->Name() + ": " + error);
            FailNobodyToAnswer();
            CloseTranscript();
            return false;
        }
        Fail(std::string("presenter ") + presenter->Name() + ": " + error + "; running headless");
        presenter = MakeHeadlessPresenter();
        presenter->Start(width, height, &error);
    }
    // From here g_presenter owns the object until StopShell deletes it.
    g_presenter = presenter.release();
    g_current = g_presenter;
    if (!g_atExitInstalled) {
        g_atExitInstalled = true;
        std::atexit(StopAtExit);
    }
    {
        auto lock = Lock();
        // Set after g_current, so a thread that finds the shell started also finds a presenter.
        State().started = true;
        ScreenChangedLocked();
    }
    std::string script = FromEnvironment(options.script, "QRX_SCRIPT");
    // Comes last, as its steps act on a running shell. g_startLock is still held when StopShell is
    // called below, so StopShell must not take it.
    if (!script.empty() && script != "-" && !StartScript(script, &error)) {
        Fail(error);
        StopShell();
        return false;
    }
    return true;
}

uint16_t SuspendThreadOutsideShell(uint16_t thread) {
    // The target may be waiting for this lock: the suspension reaches it
    // there too (a signal), so waiting for it to stop under the lock ends.
    auto lock = Lock();
    return SuspendThread(thread);
}

bool ShellStarted() {
    auto lock = Lock();
    return State().started;
}

void StopShell() {
    StopScript();
    std::vector<QueueHandle> queues;
    {
        auto lock = Lock();
        if (!State().started)
            return;
        for (auto& [handle, q] : State().queues)
            queues.push_back(handle);
    }
    // Windows of other threads are dropped without their destroy messages:
    // only the tests stop the shell, after their threads have ended.
    if (QueueHandle mine = QueueOfCurrentThread())
        DestroyQueue(mine);
    // Cleared before the delete, so that CurrentPresenter no longer hands it out.
    g_current = nullptr;
    // No shell lock may be held here: the presenter's thread may be waiting for it to read the
    // screen, and the join would never end.
    if (g_presenter)
        g_presenter->Stop();
    delete g_presenter;
    g_presenter = nullptr;
    CloseTranscript();
    auto lock = Lock();
    auto& s = State();
    // Senders still waiting on these queues are marked done and woken before the records go, or
    // they would wait for an answer that cannot come.
    for (auto& [handle, q] : s.queues)
        for (auto& record : q->sends) {
            record->done = true;
            if (!record->abandoned && record->wake)
                record->wake->notify_all();
        }
    s.queues.clear();
    s.windows.clear();
    s.classes.clear();
    s.anchors.clear();
    s.spaces.clear();
    s.memoryDcs.clear();
    s.bitmaps.clear();
    s.systemBitmaps.clear();
    s.focus = s.active = s.capture = NO_WINDOW;
    s.translator = nullptr;
    s.input.clear();
    s.clipboard.clear();
    s.pointerShape = 1;
    StopFonts();
    // Cleared last and under the same lock, so nobody sees a stopped shell with tables left over.
    s.started = false;
}

std::string PresenterName() {
    Presenter* p = CurrentPresenter();
    return p ? p->Name() : "";
}

int32_t ScreenWidth() {
    auto lock = Lock();
    return State().screen.width;
}

int32_t ScreenHeight() {
    auto lock = Lock();
    return State().screen.height;
}

uint32_t ScreenPixel(int32_t x, int32_t y) {
    auto lock = Lock();
    const Surface& screen = State().screen;
    // A point outside the screen gives 0, the same value as a black pel.
    return screen.Contains(x, y) ? screen.At(x, y) : 0;
}

std::vector<uint32_t> ScreenPixels() {
    auto lock = Lock();
    // A copy made under the lock, so the caller can work on it without holding anything.
    return State().screen.pixels;
}

void PaintPending() {
    UpdateWindow(DESKTOP_WINDOW);
}

} // namespace qrx
