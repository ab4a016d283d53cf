// The demo machine serviced in its window as a person does it: the tool
// runs under the sdl presenter on a private X server with no script at all,
// and every answer is a click (or F12, the diskette changer) from xdotool at
// a button's known place. The transcript only says when a window is up.
// The last screen is read from the X server's own framebuffer file and
// must equal its reference picture pel for pel.

#include "platform/kernel/Sandbox.h"
#include "platform/shell/Shell.h"
#include "tests/support/VirtualDisplay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int SCREEN_WIDTH = 640; // the demo machine's [screen]
// Each wait is bounded on its own, and generously: a loaded machine under
// the sanitizers may take long over a step, a hung tool must not hang ctest.
constexpr auto STEP_LIMIT = std::chrono::seconds(90);
constexpr auto SETTLE = std::chrono::milliseconds(500);
// For the last screen to be painted once its message is up.
constexpr auto SCREEN_LIMIT = std::chrono::seconds(30);
// Between clicks on a button that did nothing yet: far longer than a
// double click.
constexpr auto CLICK_AGAIN = std::chrono::seconds(3);

const char* const REFERENCE = DEMO_WINDOW_REFERENCE_DIR "/ServiceComplete.png";

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// What the person does once the transcript shows a window: a key (if
// any), then a click, in screen pels from the top left, where the dialog's
// template puts the button (each dialog centred on the main window).
// A click on Service while the search is still running falls on a
// disabled button and nothing comes of it, so the person clicks again
// until the next window is up.
struct Act {
    const char* shown; // the start of the window's transcript line
    const char* key;
    int x, y;
    bool again;
};
const Act PERSON[] = {
    {"window #223 ", nullptr, 60, 295, true},        // Service, after the search
    {"window #207 ", nullptr, 120, 270, false},      // Continue
    {"window #206 ", nullptr, 115, 237, false},      // OK: replace the read-only KEYBOARD.SYS
    {"window #209 ", nullptr, 115, 245, false},      // OK: replace the newer PRINT.DLL
    {"window #204 ", "F12", 248, 240, false},        // diskette 2 into drive A, then OK
    {"message-box #302 ", nullptr, 247, 183, false}, // OK to the closing message
};
// The closing message over the main window is the screen compared: it
// shows no date or time.
constexpr size_t CLOSING = std::size(PERSON) - 1;

// --- The X server's framebuffer file -------------------------------------
// Xvfb -fbdir keeps the screen in a window dump file: a header of 32-bit
// big-endian fields, the colour map, then the pels row by row.
constexpr size_t DUMP_HEADER_SIZE_AT = 0;
constexpr size_t DUMP_VERSION_AT = 4; // 7
constexpr size_t DUMP_FORMAT_AT = 8;  // 2: a pel array
constexpr size_t DUMP_WIDTH_AT = 16;
constexpr size_t DUMP_HEIGHT_AT = 20;
constexpr size_t DUMP_BYTE_ORDER_AT = 28; // 0: least significant byte first
constexpr size_t DUMP_BITS_PER_PEL_AT = 44;
constexpr size_t DUMP_BYTES_PER_LINE_AT = 48;
constexpr size_t DUMP_RED_MASK_AT = 56;
constexpr size_t DUMP_GREEN_MASK_AT = 60;
constexpr size_t DUMP_BLUE_MASK_AT = 64;
constexpr size_t DUMP_COLOURS_AT = 76;
constexpr size_t DUMP_FIXED_HEADER = 100;
constexpr size_t DUMP_COLOUR_SIZE = 12;

uint32_t Big32(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i)
        value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
    return value;
}

// The part (x, y, w, h; from the top left) of the screen in the dump, as
// 0x00RRGGBB pels from the top row down; empty with `why` set when the
// dump is not a 32-bit true-colour screen holding that part.
std::vector<uint32_t> ScreenPart(const std::string& dump, int x, int y, int w, int h,
                                 std::string* why) {
    std::string file = ReadText(dump);
    if (file.size() < DUMP_FIXED_HEADER) {
        *why = dump + " holds no window dump header";
        return {};
    }
    uint64_t pelsAt = uint64_t(Big32(file, DUMP_HEADER_SIZE_AT)) +
                      uint64_t(Big32(file, DUMP_COLOURS_AT)) * DUMP_COLOUR_SIZE;
    uint64_t width = Big32(file, DUMP_WIDTH_AT), height = Big32(file, DUMP_HEIGHT_AT);
    uint64_t line = Big32(file, DUMP_BYTES_PER_LINE_AT);
    bool little = Big32(file, DUMP_BYTE_ORDER_AT) == 0;
    if (Big32(file, DUMP_VERSION_AT) != 7 || Big32(file, DUMP_FORMAT_AT) != 2 ||
        Big32(file, DUMP_BITS_PER_PEL_AT) != 32 || Big32(file, DUMP_RED_MASK_AT) != 0xFF0000 ||
        Big32(file, DUMP_GREEN_MASK_AT) != 0xFF00 || Big32(file, DUMP_BLUE_MASK_AT) != 0xFF) {
        *why = dump + " is not a 32-bit true-colour screen";
        return {};
    }
    if (x < 0 || y < 0 || w <= 0 || h <= 0 || uint64_t(x + w) > width || uint64_t(y + h) > height ||
        line < width * 4 || pelsAt + height * line > file.size()) {
        *why = "the window " + std::to_string(w) + " x " + std::to_string(h) + " at " +
               std::to_string(x) + "," + std::to_string(y) + " is not inside the screen of " + dump;
        return {};
    }
    std::vector<uint32_t> pels;
    pels.reserve(size_t(w) * size_t(h));
    for (int row = y; row < y + h; ++row)
        for (int column = x; column < x + w; ++column) {
            size_t at = size_t(pelsAt + uint64_t(row) * line + uint64_t(column) * 4);
            uint32_t pel = 0;
            for (size_t i = 0; i < 4; ++i)
                pel |= uint32_t(static_cast<uint8_t>(file[at + i]))
                       << (little ? 8 * i : 24 - 8 * i);
            pels.push_back(pel & 0xFFFFFF);
        }
    return pels;
}

// --- The person's view of the tool ---------------------------------------
class Person {
  public:
    Person(const std::string& display, const std::string& transcript, pid_t tool)
        : display_("DISPLAY=" + display), xdotool_(display_ + " xdotool "), transcript_(transcript),
          tool_(tool) {}

    // Waits for the tool's window and takes its place and scale.
    bool FindWindow() {
        window_ = ShellOutput(display_ + " timeout " + std::to_string(STEP_LIMIT.count()) +
                              " xdotool search --sync --name '^Quarix$' 2>/dev/null");
        window_ = window_.substr(0, window_.find('\n'));
        if (window_.empty())
            return false;
        ShellOutput(xdotool_ + "windowfocus --sync " + window_ + " 2>/dev/null");
        std::string geometry = ShellOutput(xdotool_ + "getwindowgeometry --shell " + window_);
        x_ = Field(geometry, "X=");
        y_ = Field(geometry, "Y=");
        width_ = Field(geometry, "WIDTH=");
        height_ = Field(geometry, "HEIGHT=");
        scale_ = std::max(1, width_ / SCREEN_WIDTH);
        return width_ > 0 && height_ > 0;
    }

    // Until the transcript shows a line starting with `shown` after the
    // line last waited for; the next wait starts behind it. False when the
    // tool ended or the wait ran out.
    bool AwaitShown(const std::string& shown, Clock::duration limit = STEP_LIMIT) {
        return Await(shown, limit, true);
    }
    // The same wait, leaving the line to the next one.
    bool Appears(const std::string& shown, Clock::duration limit) {
        return Await(shown, limit, false);
    }

    void Key(const char* key) {
        ShellOutput(xdotool_ + "windowfocus --sync " + window_ + " 2>/dev/null");
        ShellOutput(xdotool_ + "key " + key);
    }

    void Click(int x, int y) {
        ShellOutput(xdotool_ + "mousemove --sync --window " + window_ + " " +
                    std::to_string(x * scale_ + scale_ / 2) + " " +
                    std::to_string(y * scale_ + scale_ / 2));
        ShellOutput(xdotool_ + "click 1");
    }

    // Takes the pointer off the window, so nothing of it can be seen there.
    void PointerAway() { ShellOutput(xdotool_ + "mousemove --sync 0 0"); }

    bool Ended() {
        if (!ended_ && waitpid(tool_, &status_, WNOHANG) == tool_)
            ended_ = true;
        return ended_;
    }

    // The tool's wait status once it ended; killed once `limit` has passed.
    int Finish(Clock::duration limit = STEP_LIMIT) {
        Clock::time_point deadline = Clock::now() + limit;
        while (!Ended() && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!Ended()) {
            kill(tool_, SIGKILL);
            waitpid(tool_, &status_, 0);
            ended_ = true;
        }
        return status_;
    }

    int X() const { return x_; }
    int Y() const { return y_; }
    int Width() const { return width_; }
    int Height() const { return height_; }

  private:
    bool Await(const std::string& shown, Clock::duration limit, bool moveOn) {
        Clock::time_point deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            size_t at = Find(shown);
            if (at != std::string::npos) {
                if (moveOn)
                    seen_ = at + shown.size();
                return true;
            }
            if (Ended())
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    size_t Find(const std::string& shown) const {
        std::string text = ReadText(transcript_);
        for (size_t at = text.find(shown, seen_); at != std::string::npos;
             at = text.find(shown, at + 1))
            if (at == 0 || text[at - 1] == '\n')
                return at;
        return std::string::npos;
    }

    static int Field(const std::string& shell, const std::string& name) {
        size_t at = shell.find(name);
        while (at != std::string::npos && at > 0 && shell[at - 1] != '\n')
            at = shell.find(name, at + 1);
        return at == std::string::npos ? 0 : std::atoi(shell.c_str() + at + name.size());
    }

    std::string display_;
    std::string xdotool_;
    std::string transcript_;
    pid_t tool_;
    std::string window_;
    int x_ = 0, y_ = 0, width_ = 0, height_ = 0, scale_ = 1;
    size_t seen_ = 0;
    bool ended_ = false;
    int status_ = -1;
};

pid_t StartTool(const std::string& machine, const std::string& display,
                const std::string& transcript, const std::string& output) {
    std::fflush(nullptr);
    pid_t tool = fork();
    if (tool == 0) {
        setenv("QRX_MACHINE", (machine + "/machine.toml").c_str(), 1);
        setenv("QRX_DISPLAY", "sdl", 1);
        setenv("DISPLAY", display.c_str(), 1);
        setenv("QRX_TRANSCRIPT", transcript.c_str(), 1);
        unsetenv("QRX_SCRIPT");
        unsetenv("WAYLAND_DISPLAY");
        // The host's display libraries keep a few allocations to the end;
        // the tool's own code is leak-checked in the headless runs.
        const char* asan = std::getenv("ASAN_OPTIONS");
        setenv("ASAN_OPTIONS",
               ((asan ? std::string(asan) + ":" : std::string()) + "detect_leaks=0").c_str(), 1);
        int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(out, 2);
        execl(TENDRAK_BIN_DIR "/tendrak", "tendrak", static_cast<char*>(nullptr));
        _exit(127);
    }
    return tool;
}

bool Updating() {
    const char* value = std::getenv("TENDRAK_UPDATE_SNAPSHOTS");
    return value && std::string(value) == "1";
}

// The window's pels once they equal the reference (or, when the reference
// is being written, once they have stopped changing); the last ones seen
// when the wait runs out. The closing message may still be painting when
// its transcript line is written.
std::vector<uint32_t> AwaitScreen(const Person& person, const std::string& dump,
                                  const std::vector<uint32_t>& reference, std::string* why) {
    Clock::time_point deadline = Clock::now() + SCREEN_LIMIT;
    std::vector<uint32_t> last;
    int steady = 0;
    while (Clock::now() < deadline) {
        std::vector<uint32_t> pels =
            ScreenPart(dump, person.X(), person.Y(), person.Width(), person.Height(), why);
        if (pels.empty())
            return pels;
        if (Updating() ? (pels == last && ++steady == 4) : pels == reference)
            return pels;
        if (pels != last)
            steady = 0;
        last = std::move(pels);
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    return last;
}

// Each level file of the machine as "path current previous", one a line,
// from the package builder's listing.
std::string Levels(const std::string& machine) {
    std::string listing = ShellOutput("QRX_MACHINE='" + machine + "/machine.toml' '" +
                                      TENDRAK_BIN_DIR "/tendrak-mkpkg' levels 2>&1");
    std::istringstream lines(listing);
    std::string line, path, current, out;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string first, second, level;
        words >> first >> second >> level;
        if (line.size() > 1 && line[1] == ':')
            path = first;
        else if (first == "current" && second == "level:")
            current = level;
        else if (first == "previous" && second == "level:")
            out += path + " " + current + " " + level + "\n";
    }
    return out.empty() ? listing : out;
}

TEST(DemoWindow, ThePersonServicesTheDemoMachineWithClicksAndF12AndSeesTheReferenceScreen) {
    if (!OnPath("Xvfb") || !OnPath("xdotool"))
        GTEST_SKIP() << "Xvfb or xdotool is not installed";
    // The person's clicks end with the demo's user exit done; where no
    // sandbox can be made the exit is refused with message 158, a window
    // this person does not expect (the refusal is tested with the exits).
    std::string noSandbox;
    if (!qrx::SandboxUsable(&noSandbox))
        GTEST_SKIP() << "no sandbox can be made here, so the demo's user exit cannot run: "
                     << noSandbox;
    std::string folder = (fs::temp_directory_path() / "tendrak-demo-window-XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const std::string machine = folder + "/machine";
    const std::string screen = folder + "/screen";
    const std::string transcript = folder + "/transcript.txt";
    const std::string output = folder + "/output.txt";
    const std::string layOut = "'" DEMO_LAY_OUT "' '" TENDRAK_BIN_DIR "' '" + machine + "' >'" +
                               folder + "/lay-out.txt' 2>&1";
    ASSERT_EQ(std::system(layOut.c_str()), 0) << ReadText(folder + "/lay-out.txt");
    fs::create_directories(screen);
    std::ofstream(transcript).flush();

    VirtualDisplay display;
    ASSERT_TRUE(display.Start(screen)) << "no free display for Xvfb";
    Person person(display.Name(), transcript,
                  StartTool(machine, display.Name(), transcript, output));
    auto story = [&] {
        return "\n--- transcript:\n" + ReadText(transcript) + "--- output:\n" + ReadText(output) +
               "--- kept in " + folder;
    };

    std::string stuck, why, error;
    std::vector<uint32_t> pels, expected;
    int32_t referenceWidth = 0, referenceHeight = 0;
    bool haveReference = !Updating() && qrx::ReadPng(REFERENCE, &referenceWidth, &referenceHeight,
                                                     &expected, &error);
    if (!person.FindWindow())
        stuck = "the tool's window";
    for (size_t i = 0; stuck.empty() && i < std::size(PERSON); ++i) {
        const Act& act = PERSON[i];
        if (!person.AwaitShown(act.shown)) {
            stuck = act.shown;
            break;
        }
        std::this_thread::sleep_for(SETTLE); // as a person looks before clicking
        if (i == CLOSING) {
            person.PointerAway();
            pels = AwaitScreen(person, screen + "/Xvfb_screen0", expected, &why);
        }
        if (act.key) {
            person.Key(act.key);
            std::this_thread::sleep_for(SETTLE);
        }
        person.Click(act.x, act.y);
        Clock::time_point deadline = Clock::now() + STEP_LIMIT;
        while (act.again && i + 1 < std::size(PERSON) && Clock::now() < deadline &&
               !person.Appears(PERSON[i + 1].shown, CLICK_AGAIN) && !person.Ended())
            person.Click(act.x, act.y);
    }
    int status = person.Finish();
    display.Stop();

    ASSERT_EQ(stuck, "") << "the person waited in vain for " << stuck << story();
    ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status << story();
    EXPECT_EQ(WEXITSTATUS(status), 0) << story();
    EXPECT_EQ(Levels(machine), "C:\\CALENDAR\\SYSLEVEL.CAL CL000300 CL000300\n"
                               "C:\\EDITOR\\SYSLEVEL.EDT ED000200 ED000100\n"
                               "C:\\QRX\\INSTALL\\SYSLEVEL.QRX QRU02040 QR002010\n"
                               "C:\\TOOLS\\EDITOR\\SYSLEVEL.EDT ED000200 ED000100\n"
                               "D:\\NETTOOLS\\SYSLEVEL.NTL NTU00600 NT000500\n");

    ASSERT_FALSE(pels.empty()) << why << story();
    const int32_t w = person.Width(), h = person.Height();
    if (Updating()) {
        fs::create_directories(fs::path(REFERENCE).parent_path());
        ASSERT_TRUE(qrx::WritePng(REFERENCE, w, h, pels, &error)) << error;
    } else if (!haveReference) {
        ADD_FAILURE() << "no reference " << REFERENCE << " (" << error
                      << "); run with TENDRAK_UPDATE_SNAPSHOTS=1 to write it";
    } else if (pels != expected) {
        const std::string actual = folder + "/ServiceComplete.actual.png";
        qrx::WritePng(actual, w, h, pels, nullptr);
        size_t differing = 0;
        for (size_t i = 0; w == referenceWidth && h == referenceHeight && i < pels.size(); ++i)
            differing += pels[i] != expected[i];
        ADD_FAILURE() << "the window (" << w << " x " << h << ") differs from " << REFERENCE << " ("
                      << referenceWidth << " x " << referenceHeight << ") in " << differing
                      << " pels; see " << actual << story();
    }

    if (!HasFailure()) {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
}

} // namespace
