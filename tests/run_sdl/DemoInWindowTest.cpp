// The demo machine serviced in a real window, as a person does it: the
// tool under the sdl presenter on a private X server, every button
// clicked and the second diskette put in (F12) through xdotool. The script
// only waits and takes the last screen, which must match its reference
// picture; the level files must show the new levels.

#include "platform/shell/Shell.h"
#include "tests/support/VirtualDisplay.h"
#include "tools/mkpkg/ByteLayouts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int SCREEN_WIDTH = 640; // the demo machine's [screen]
constexpr auto RUN_LIMIT = std::chrono::seconds(150);

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// What a person does once the transcript shows `after`: a key (if any),
// then a click at a button's centre, in pels of the screen from its top
// left, where the dialogs' templates put it (each centred on the main
// window).
struct Act {
    const char* after;
    const char* key;
    int x, y;
    // Clicked again until the next act's window shows: the button may not
    // be enabled yet when the person first sees it.
    bool untilNext = false;
};
const Act PERSON[] = {
    {"step 3: ", nullptr, 60, 295, true}, // Service, once the search is done
    {"window #207 ", nullptr, 120, 270},  // Continue
    {"window #206 ", nullptr, 115, 237},  // OK: replace the read-only KEYBOARD.SYS
    {"window #209 ", nullptr, 115, 245},  // OK: replace the newer PRINT.DLL
    {"window #204 ", "F12", 248, 240},    // diskette 2 into drive A, then OK
    {"step 6: ", nullptr, 247, 183},      // OK to the closing message, once it is taken
};

std::string Script(const std::string& finalScreen) {
    return "expect #1 \"Quarix Network Tools\"\n"
           "gone #223\n"
           "sleep 1\n"
           "wait #302\n"
           "snapshot " +
           finalScreen + "\nsleep 1\n";
}

pid_t StartTool(const std::string& machine, const std::string& display, const std::string& script,
                const std::string& transcript, const std::string& errors) {
    pid_t tool = fork();
    if (tool == 0) {
        setenv("QRX_MACHINE", (machine + "/machine.toml").c_str(), 1);
        setenv("QRX_DISPLAY", "sdl", 1);
        setenv("DISPLAY", display.c_str(), 1);
        setenv("QRX_SCRIPT", script.c_str(), 1);
        setenv("QRX_TRANSCRIPT", transcript.c_str(), 1);
        // The whole service is one wait of the script.
        setenv("QRX_SCRIPT_TIMEOUT", "120000", 1);
        // The host's display libraries keep a few allocations to the end;
        // the tool's own code is leak-checked in the headless runs.
        const char* asan = std::getenv("ASAN_OPTIONS");
        setenv("ASAN_OPTIONS",
               ((asan ? std::string(asan) + ":" : std::string()) + "detect_leaks=0").c_str(), 1);
        freopen(errors.c_str(), "w", stderr);
        execl(TENDRAK_BIN_DIR "/tendrak", "tendrak", static_cast<char*>(nullptr));
        _exit(127);
    }
    return tool;
}

// Until the transcript holds `part`, the tool has ended or time is up.
bool AwaitTranscript(const std::string& transcript, const std::string& part, pid_t tool,
                     std::chrono::steady_clock::time_point deadline) {
    while (std::chrono::steady_clock::now() < deadline) {
        if (ReadText(transcript).find(part) != std::string::npos)
            return true;
        if (waitpid(tool, nullptr, WNOHANG) == tool)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

std::string CurrentLevel(const std::string& levelFile) {
    std::string file = ReadText(levelFile);
    if (file.size() < LEVEL_FILE_HEADER_SIZE)
        return "";
    uint32_t table = 0;
    for (int i = 3; i >= 0; --i)
        table = table << 8 | static_cast<uint8_t>(file[LEVEL_FILE_TABLE_OFFSET_AT + i]);
    if (file.size() < table + TABLE_SIZE)
        return "";
    return file.substr(table + TABLE_CURRENT_LEVEL_AT, TABLE_LEVEL_WIDTH);
}

// The picture against its reference, pel for pel; TENDRAK_UPDATE_SNAPSHOTS=1
// writes the reference instead.
void ExpectPicture(const std::string& actual, const std::string& reference) {
    const char* updating = std::getenv("TENDRAK_UPDATE_SNAPSHOTS");
    if (updating && std::string(updating) == "1") {
        fs::create_directories(fs::path(reference).parent_path());
        fs::copy_file(actual, reference, fs::copy_options::overwrite_existing);
        return;
    }
    int32_t w = 0, h = 0, rw = 0, rh = 0;
    std::vector<uint32_t> pels, expected;
    std::string error;
    ASSERT_TRUE(qrx::ReadPng(actual, &w, &h, &pels, &error)) << actual << ": " << error;
    ASSERT_TRUE(qrx::ReadPng(reference, &rw, &rh, &expected, &error))
        << reference << ": " << error << "; TENDRAK_UPDATE_SNAPSHOTS=1 writes it";
    size_t differing = 0;
    if (w == rw && h == rh)
        for (size_t i = 0; i < pels.size(); ++i)
            differing += pels[i] != expected[i];
    if (w != rw || h != rh || differing != 0) {
        const std::string kept = fs::path(reference).replace_extension(".actual.png").string();
        fs::copy_file(actual, kept, fs::copy_options::overwrite_existing);
        ADD_FAILURE() << w << " x " << h << " against " << rw << " x " << rh << ", " << differing
                      << " pels differ from " << reference << "; see " << kept;
    }
}

// The test's folder, gone with the test however it ends (read-only files
// of the serviced machine included).
struct TemporaryFolder {
    std::string path;
    TemporaryFolder() {
        std::string made = (fs::temp_directory_path() / "tendrak-window-XXXXXX").string();
        if (mkdtemp(made.data()))
            path = made;
    }
    ~TemporaryFolder() {
        if (path.empty())
            return;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(path, ec); !ec && it != fs::end(it);
             it.increment(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path, ec);
    }
};

TEST(RunInWindow, TheDemoMachineServicedWithClicksEndsOnItsReferenceScreen) {
    if (!OnPath("Xvfb") || !OnPath("xdotool"))
        GTEST_SKIP() << "Xvfb or xdotool is not installed";
    TemporaryFolder work;
    ASSERT_FALSE(work.path.empty());
    const std::string& folder = work.path;
    const std::string machine = folder + "/machine";
    const std::string layOut = std::string("'") + DEMO_LAY_OUT + "' '" TENDRAK_BIN_DIR "' '" +
                               machine + "' >'" + folder + "/lay-out.txt' 2>&1";
    ASSERT_EQ(std::system(layOut.c_str()), 0) << ReadText(folder + "/lay-out.txt");

    VirtualDisplay display;
    ASSERT_TRUE(display.Start()) << "no free display for Xvfb";
    const std::string script = folder + "/script.txt";
    const std::string transcript = folder + "/transcript.txt";
    const std::string errors = folder + "/errors.txt";
    const std::string finalScreen = folder + "/final.png";
    std::ofstream(script) << Script(finalScreen);
    std::ofstream(transcript).flush();

    const auto deadline = std::chrono::steady_clock::now() + RUN_LIMIT;
    pid_t tool = StartTool(machine, display.Name(), script, transcript, errors);
    const std::string xdotool = "DISPLAY=" + display.Name() + " xdotool ";
    std::string window =
        ShellOutput("DISPLAY=" + display.Name() +
                    " timeout 60 xdotool search --sync --name '^Quarix$' 2>/dev/null");
    window = window.substr(0, window.find('\n'));
    std::string done = "all";
    if (window.empty()) {
        done = "no window";
    } else {
        ShellOutput(xdotool + "windowfocus --sync " + window + " 2>/dev/null");
        std::string geometry = ShellOutput(xdotool + "getwindowgeometry --shell " + window);
        size_t at = geometry.find("WIDTH=");
        int scale =
            at == std::string::npos ? 1 : std::atoi(geometry.c_str() + at + 6) / SCREEN_WIDTH;
        scale = scale < 1 ? 1 : scale;
        const std::string click = xdotool + "mousemove --sync --window " + window + " ";
        for (size_t i = 0; i < std::size(PERSON) && done == "all"; ++i) {
            const Act& act = PERSON[i];
            if (!AwaitTranscript(transcript, act.after, tool, deadline)) {
                done = act.after;
                break;
            }
            // As a person looks before clicking.
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            if (act.key) {
                ShellOutput(xdotool + "key " + act.key);
                std::this_thread::sleep_for(std::chrono::milliseconds(400));
            }
            const std::string at = std::to_string(act.x * scale + scale / 2) + " " +
                                   std::to_string(act.y * scale + scale / 2);
            for (int tries = 0;; ++tries) {
                ShellOutput(click + at);
                ShellOutput(xdotool + "click 1");
                if (!act.untilNext || tries == 5 ||
                    AwaitTranscript(transcript, PERSON[i + 1].after, tool,
                                    std::chrono::steady_clock::now() + std::chrono::seconds(2)))
                    break;
            }
        }
    }

    int status = -1;
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(tool, &status, WNOHANG) == tool)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (std::chrono::steady_clock::now() >= deadline) {
        kill(tool, SIGKILL);
        waitpid(tool, &status, 0);
    }
    display.Stop();
    const std::string shown = ReadText(transcript);
    ASSERT_EQ(done, "all") << "the person got no further\n" << shown << ReadText(errors);
    ASSERT_TRUE(WIFEXITED(status)) << shown << ReadText(errors);
    EXPECT_EQ(WEXITSTATUS(status), 0) << shown << ReadText(errors);

    ExpectPicture(finalScreen, RUN_SDL_REFERENCE_DIR "/RunInWindow/DemoServiceDone.png");
    EXPECT_EQ(CurrentLevel(machine + "/target/c/QRX/INSTALL/SYSLEVEL.QRX"), "QRU02040");
    EXPECT_EQ(CurrentLevel(machine + "/target/c/EDITOR/SYSLEVEL.EDT"), "ED000200");
    EXPECT_EQ(CurrentLevel(machine + "/target/d/NETTOOLS/SYSLEVEL.NTL"), "NTU00600");
    EXPECT_NE(ReadText(machine + "/target/c/QRX/INSTALL/TENDRAK.LOG")
                  .find("Restavo service completed successfully."),
              std::string::npos);
}

} // namespace
