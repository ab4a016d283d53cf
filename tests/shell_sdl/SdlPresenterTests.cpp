// Runs the sdl presenter on a private Xvfb display and drives it with
// xdotool, as a person would: a click, a key and the wheel must reach the
// right window as the shell's messages, and a beep on a host without sound
// writes nothing on standard error.

#include "platform/kernel/Drives.h"
#include "platform/shell/Input.h"
#include "platform/shell/Messages.h"
#include "platform/shell/Paint.h"
#include "platform/shell/Queue.h"
#include "platform/shell/Shell.h"
#include "platform/shell/Window.h"

#include "tests/support/MachineFixture.h"
#include "tests/support/VirtualDisplay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace qrx;

namespace {

std::mutex g_lock;
std::vector<std::string> g_seen;

MResult Recorder(WindowHandle w, MessageId msg, MParam mp1, MParam mp2) {
    std::string line;
    if (msg == QM_BUTTON1_DOWN || msg == QM_BUTTON1_UP)
        line = std::string(msg == QM_BUTTON1_DOWN ? "down " : "up ") +
               std::to_string(LowShort(mp1)) + "," + std::to_string(HighShort(mp1));
    else if (msg == QM_CHAR && (LowWord(mp1) & KEY_CHAR) && !(LowWord(mp1) & KEY_UP))
        line = std::string("char ") + char(LowWord(mp2));
    else if (msg == QM_FOCUS_CHANGE && mp2 == 1)
        line = "focus";
    else if (msg == QM_MOUSE_WHEEL)
        line = "wheel " + std::to_string(int16_t(LowWord(mp2)));
    if (!line.empty()) {
        std::lock_guard<std::mutex> guard(g_lock);
        g_seen.push_back(std::to_string(WindowId(w)) + " " + line);
    }
    if (msg == QM_PAINT) {
        PsHandle ps = BeginPaint(w, nullptr);
        Rect r;
        QueryWindowRect(w, &r);
        FillRect(ps, &r, WindowId(w) == 1 ? COLOR_WHITE : RgbColor(200, 0, 0));
        EndPaint(ps);
        return 0;
    }
    return DefaultWindowProc(w, msg, mp1, mp2);
}

} // namespace

TEST(SdlPresenter, ClickAndKeyFromTheHostReachTheWindowUnderThemAndF12ChangesTheDiskette) {
    if (!OnPath("Xvfb") || !OnPath("xdotool"))
        GTEST_SKIP() << "Xvfb or xdotool is not installed";
    VirtualDisplay display;
    ASSERT_TRUE(display.Start()) << "no free display for Xvfb";
    setenv("DISPLAY", display.Name().c_str(), 1);
    MachineFixture machine;
    machine.Diskette('A', {"DISK 0", "DISK 1"}, 1);
    machine.Load();
    // A session without a sound server; whether the host has a sound card
    // is the host's.
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("PULSE_SERVER");
    setenv("XDG_RUNTIME_DIR", machine.Root().c_str(), 1);

    ShellOptions options;
    options.presenter = "sdl";
    options.script = "-";
    options.transcript = "off";
    options.width = 320;
    options.height = 240;
    ASSERT_TRUE(StartShell(options));
    EXPECT_EQ(PresenterName(), "sdl");
    AnchorHandle anchor = OpenAnchor(0);
    CreateQueue(anchor, 0);
    RegisterClass(anchor, "Recorder", Recorder, 0, 0);
    // Two windows side by side; the click lands on the second one.
    CreateWindow(DESKTOP_WINDOW, "Recorder", "", WIN_VISIBLE, 10, 40, 60, 60, NO_WINDOW, PLACE_TOP,
                 1, nullptr);
    CreateWindow(DESKTOP_WINDOW, "Recorder", "", WIN_VISIBLE, 100, 40, 100, 60, NO_WINDOW,
                 PLACE_TOP, 2, nullptr);

    std::atomic<bool> done{false};
    std::string window, geometry;
    int windowScale = 1;
    std::thread person([&] {
        std::string prefix = "DISPLAY=" + display.Name() + " xdotool ";
        window = ShellOutput(prefix + "search --sync --name '^Quarix$' 2>/dev/null | head -n1");
        if (!window.empty()) {
            ShellOutput(prefix + "windowfocus --sync " + window + " 2>/dev/null");
            // The presenter scales the screen by a whole factor to fit the
            // display; the host's y grows downwards: y = 150 is screen
            // y 240 - 1 - 150 = 89, which is 49 above the window's bottom at 40.
            geometry = ShellOutput(prefix + "getwindowgeometry --shell " + window);
            size_t at = geometry.find("WIDTH=");
            int scale = at == std::string::npos ? 1 : std::atoi(geometry.c_str() + at + 6) / 320;
            scale = scale < 1 ? 1 : scale;
            windowScale = scale;
            ShellOutput(prefix + "mousemove --sync --window " + window + " " +
                        std::to_string(120 * scale) + " " +
                        std::to_string(150 * scale + scale / 2));
            ShellOutput(prefix + "click 1");
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            ShellOutput(prefix + "key q");
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            ShellOutput(prefix + "key F12"); // the diskette changer: medium 2 goes in
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            ShellOutput(prefix + "click 5"); // the wheel, one notch toward the person
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        done = true;
    });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done && std::chrono::steady_clock::now() < deadline) {
        QueueMessage m;
        if (PeekMessage(anchor, &m, PEEK_REMOVE))
            DispatchMessage(anchor, &m);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    person.join();
    QueueMessage m;
    while (PeekMessage(anchor, &m, PEEK_REMOVE))
        DispatchMessage(anchor, &m);
    // The host's clipboard, through the presenter's thread; code page bytes
    // come back as they went in.
    std::string clip;
    EXPECT_TRUE(SetClipboardText("Level 1\n\x84"));
    EXPECT_TRUE(QueryClipboardText(&clip));
    EXPECT_EQ(clip, "Level 1\n\x84");
    // The first beep: a host without sound gets the terminal's bell, and
    // nothing from the sound library on standard error.
    std::string errors = machine.Root() + "/stderr.txt";
    std::fflush(stderr);
    int saved = dup(2);
    int sink = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(sink, 2);
    close(sink);
    EXPECT_TRUE(Alarm(ALARM_WARNING));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    struct stat written;
    ASSERT_EQ(stat(errors.c_str(), &written), 0);
    EXPECT_EQ(written.st_size, 0) << ShellOutput("cat " + errors);
    std::vector<std::string> seen;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        seen = g_seen;
    }
    StopShell();
    display.Stop();
    ASSERT_FALSE(window.empty()) << "the presenter's window did not appear";
    EXPECT_EQ(InsertedMedium('A'), 2);
    // A whole scale factor (the display is 1024 x 768: 2), and an 18-pel
    // status line for the diskette drive under the screen.
    EXPECT_EQ(windowScale, 2);
    EXPECT_NE(geometry.find("WIDTH=" + std::to_string(320 * windowScale)), std::string::npos)
        << geometry;
    EXPECT_NE(geometry.find("HEIGHT=" + std::to_string((240 + 18) * windowScale)),
              std::string::npos)
        << geometry;
    EXPECT_EQ(seen, (std::vector<std::string>{"2 down 20,49", "2 focus", "2 up 20,49", "2 char q",
                                              "2 wheel -1"}));
}

// Under the leak checker: the host's display libraries (the message bus, and
// a renderer module that is unloaded before the check, so it cannot be
// named in a suppression) keep a few allocations until the process ends.
// They are not the shell's, whose code is leak-checked in tests_shell.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}
