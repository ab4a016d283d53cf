/*
 * Runs a thread that owns the host window and, round after round, takes events, clipboard jobs,
 * pointer shape, alarms and drawing in turn. Once it runs, other threads reach it through atomic
 * flags and, for the clipboard, through a locked list of jobs whose answers they wait for. Start
 * fills in the size and the drives before the thread exists and returns when the window is open or
 * has failed. Stop raises a flag and joins the thread, which closes what it opened.
 */
#include "platform/shell/private/Presenter.h"

#include "platform/kernel/Drives.h"
#include "platform/kernel/Machine.h"
#include "platform/shell/CodePage.h"
#include "platform/shell/Input.h"
#include "platform/shell/Messages.h"
#include "platform/shell/Paint.h"
#include "platform/shell/Queue.h"
#include "platform/shell/Shell.h"
#include "platform/shell/Window.h"
#include "platform/shell/private/SoundDevice.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace qrx::shell {

namespace {

constexpr int32_t kStatusHeight = 18;

bool HostDisplayNamed() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

struct SpecialKey {
    SDL_Keycode code;
    uint16_t virtualKey;
    uint16_t character;
};

// Key searches this by code after it has dealt with F12 and Shift+Tab, so F12 is absent here. Left
// and right modifier keys share one virtual key.
constexpr SpecialKey kSpecialKeys[] = {
    {SDLK_RETURN, VKEY_NEWLINE, '\r'},
    {SDLK_KP_ENTER, VKEY_ENTER, '\r'},
    {SDLK_TAB, VKEY_TAB, '\t'},
    {SDLK_ESCAPE, VKEY_ESC, 0x1B},
    {SDLK_SPACE, VKEY_SPACE, ' '},
    {SDLK_BACKSPACE, VKEY_BACKSPACE, 8},
    {SDLK_LEFT, VKEY_LEFT, 0},
    {SDLK_RIGHT, VKEY_RIGHT, 0},
    {SDLK_UP, VKEY_UP, 0},
    {SDLK_DOWN, VKEY_DOWN, 0},
    {SDLK_HOME, VKEY_HOME, 0},
    {SDLK_END, VKEY_END, 0},
    {SDLK_PAGEUP, VKEY_PAGE_UP, 0},
    {SDLK_PAGEDOWN, VKEY_PAGE_DOWN, 0},
    {SDLK_INSERT, VKEY_INSERT, 0},
    {SDLK_DELETE, VKEY_DELETE, 0},
    {SDLK_LSHIFT, VKEY_SHIFT, 0},
    {SDLK_RSHIFT, VKEY_SHIFT, 0},
    {SDLK_LCTRL, VKEY_CTRL, 0},
    {SDLK_RCTRL, VKEY_CTRL, 0},
    {SDLK_LALT, VKEY_ALT, 0},
    {SDLK_RALT, VKEY_ALT, 0},
    {SDLK_F1, VKEY_F1, 0},
    {SDLK_F2, VKEY_F2, 0},
    {SDLK_F3, VKEY_F3, 0},
    {SDLK_F4, VKEY_F4, 0},
    {SDLK_F5, VKEY_F5, 0},
    {SDLK_F6, VKEY_F6, 0},
    {SDLK_F7, VKEY_F7, 0},
    {SDLK_F8, VKEY_F8, 0},
    {SDLK_F9, VKEY_F9, 0},
    {SDLK_F10, VKEY_F10, 0},
    {SDLK_F11, VKEY_F11, 0},
};

uint16_t Modifiers() {
    SDL_Keymod mod = SDL_GetModState();
    uint16_t flags = 0;
    if (mod & KMOD_SHIFT)
        flags |= KEY_SHIFT;
    if (mod & KMOD_CTRL)
        flags |= KEY_CTRL;
    if (mod & KMOD_ALT)
        flags |= KEY_ALT;
    return flags;
}

// Shows the screen in a window of the host, integer-scaled to fit large
// monitors, with a status line for the diskette changer; hands the
// person's mouse, keys and clipboard to the shell. Every SDL call runs on
// the presenter's own thread.
class SdlPresenter final : public Presenter {
  public:
    // Destroying a std::thread that is still joinable ends the process, so the thread is joined
    // first; a second Stop finds nothing to join.
    ~SdlPresenter() override { Stop(); }
    const char* Name() const override { return "sdl"; }

    bool Start(int32_t width, int32_t height, std::string* error) override {
        // Without a display SDL would pick an off-screen driver and the
        // program would wait for a person who never sees it.
        if (!HostDisplayNamed() && !std::getenv("SDL_VIDEODRIVER")) {
            *error = "no X or Wayland display (DISPLAY and WAYLAND_DISPLAY are unset)";
            return false;
        }
        width_ = width;
        height_ = height;
        for (const auto& [letter, drive] : CurrentMachine().drives)
            if (drive.kind == DriveKind::Diskette || drive.kind == DriveKind::Removable)
                removable_.push_back(letter);
        // Run holds this by reference, so it sets the value once on each of its paths and leaves
        // it alone afterwards: Start may have returned by then.
        std::promise<std::string> started;
        auto result = started.get_future();
        thread_ = std::thread([this, &started] { Run(started); });
        *error = result.get();
        if (!error->empty()) {
            thread_.join();
            return false;
        }
        return true;
    }

    // Must not run on the presenter's own thread, which cannot join itself. The loop sees the flag
    // after at most one wait of 15 ms and the work of that round.
    void Stop() override {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }

    void ScreenChanged() override { dirty_ = true; }
    // The weights add up until PlayAlarms takes them: a sum of 1 gives the high tone, 2 or more
    // the low one.
    void Alarm(uint16_t kind) override { alarms_.fetch_add(kind == ALARM_ERROR ? 2 : 1); }
    void PointerChanged(uint16_t pointer) override { pointer_ = pointer; }

    bool SetClipboard(const std::string& utf8) override {
        std::string ignored;
        return Ask([](std::string& text) { return SDL_SetClipboardText(text.c_str()) == 0; }, utf8,
                   &ignored);
    }

    bool QueryClipboard(std::string* utf8) override {
        return Ask(
            [](std::string& text) {
                if (!SDL_HasClipboardText())
                    return false;
                char* got = SDL_GetClipboardText();
                // An empty text counts as no text, but its memory must still go back through
                // SDL_free.
                bool any = got && *got;
                if (any)
                    text = got;
                SDL_free(got);
                return any;
            },
            std::string(), utf8);
    }

  private:
    // Runs `work` on the presenter's thread with its own copy of the text
    // and waits (a while) for its answer.
    bool Ask(bool (*work)(std::string&), const std::string& in, std::string* out) {
        std::unique_lock<std::mutex> lock(jobsLock_);
        if (stop_)
            return false;
        // Shared with the list, so the job outlives a caller that gives up after two seconds.
        // RunJobs may still carry it out later, so false does not prove that nothing was done.
        auto request = std::make_shared<Job>();
        request->work = work;
        request->text = in;
        jobs_.push_back(request);
        // Waiting lets go of the lock, without which RunJobs could not get in. The test of `done`
        // also covers wakes meant for another caller's job.
        jobsDone_.wait_for(lock, std::chrono::seconds(2), [&] { return request->done; });
        if (request->done && request->answer)
            *out = request->text;
        return request->done && request->answer;
    }

    void RunJobs() {
        // The lock is held while the work runs, so a job must not call Ask: this mutex cannot be
        // taken twice by one thread.
        std::lock_guard<std::mutex> lock(jobsLock_);
        for (auto& job : jobs_) {
            job->answer = job->work(job->text);
            job->done = true;
        }
        jobs_.clear();
        jobsDone_.notify_all();
    }

    void Run(std::promise<std::string>& started) {
        // Only the display the environment names, so a display that cannot
        // be reached fails here in one line instead of trying the others.
        if (!std::getenv("SDL_VIDEODRIVER")) {
            const char* x = std::getenv("DISPLAY");
            const char* w = std::getenv("WAYLAND_DISPLAY");
            // SDL tries the names in order: with both variables set the list is "wayland,x11".
            std::string drivers = w && *w ? "wayland" : "";
            if (x && *x)
                drivers += drivers.empty() ? "x11" : ",x11";
            SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
        }
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            started.set_value(std::string("SDL does not start: ") + SDL_GetError());
            return;
        }
        if (const char* driver = SDL_GetCurrentVideoDriver();
            !std::getenv("SDL_VIDEODRIVER") &&
            (!driver || (std::strcmp(driver, "x11") != 0 && std::strcmp(driver, "wayland") != 0))) {
            SDL_Quit();
            started.set_value(std::string("no X or Wayland display (SDL found only \"") +
                              (driver ? driver : "none") + "\")");
            return;
        }
        // Comes before the scale, window, texture and frame, which all include this height;
        // without a removable drive there is no status line.
        status_ = removable_.empty() ? 0 : kStatusHeight;
        scale_ = 1;
        // The largest whole factor that leaves 80 pixels free across and 120 down, but at least 1.
        // For a 640 x 480 screen with a status line of 18 on a 2560 x 1440 desktop: 2480 / 640 = 3
        // and 1320 / 498 = 2, so 2.
        SDL_DisplayMode mode;
        if (SDL_GetDesktopDisplayMode(0, &mode) == 0)
            scale_ =
                std::max(1, std::min((mode.w - 80) / width_, (mode.h - 120) / (height_ + status_)));
        window_ = SDL_CreateWindow("Quarix", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   width_ * scale_, (height_ + status_) * scale_, 0);
        if (window_)
            renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        if (renderer_)
            texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                         SDL_TEXTUREACCESS_STREAMING, width_, height_ + status_);
        if (!texture_) {
            // Copied before Close, whose SDL calls can clear or replace the error text.
            std::string why = std::string("no window on this display: ") + SDL_GetError();
            Close();
            started.set_value(why);
            return;
        }
        // With a logical size SDL also reports mouse positions in screen pels: at scale 2 the
        // host's (200, 100) arrives as (100, 50), so Mouse needs no division.
        SDL_RenderSetLogicalSize(renderer_, width_, height_ + status_);
        SDL_RenderSetIntegerScale(renderer_, SDL_TRUE);
        SDL_StartTextInput();
        frame_.assign(size_t(width_) * size_t(height_ + status_), 0);
        started.set_value("");
        dirty_ = true;
        while (!stop_) {
            SDL_Event e;
            // Other threads do not wake this wait, so the 15 ms limit keeps their flags and jobs
            // from lying idle for long. The inner loop drains the events first, so a burst of
            // motion costs one drawing.
            if (SDL_WaitEventTimeout(&e, 15)) {
                Handle(e);
                while (SDL_PollEvent(&e))
                    Handle(e);
            }
            RunJobs();
            UpdatePointer();
            PlayAlarms();
            // The flag is cleared before drawing, so a change made meanwhile sets it again for the
            // next round.
            if (dirty_.exchange(false) || InsertedChanged())
                Draw();
        }
        // Ask tests stop_ under the jobs lock, so no job can be added after this; those queued
        // earlier get their answer instead of waiting out the two seconds.
        RunJobs();
        Close();
    }

    // Also cleans up after a window that was only partly opened, hence the null tests. The texture
    // goes before its renderer, the renderer before its window, and SDL_Quit comes last.
    void Close() {
        if (audio_)
            SDL_CloseAudioDevice(audio_);
        for (SDL_Cursor* c : cursors_)
            if (c)
                SDL_FreeCursor(c);
        if (texture_)
            SDL_DestroyTexture(texture_);
        if (renderer_)
            SDL_DestroyRenderer(renderer_);
        if (window_)
            SDL_DestroyWindow(window_);
        SDL_Quit();
    }

    void Handle(const SDL_Event& e) {
        switch (e.type) {
        case SDL_MOUSEMOTION:
            Mouse(e.motion.x, e.motion.y, 0, false);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            // Other buttons become 0 and are dropped here, because a button of 0 is how a plain
            // motion is passed to Mouse.
            uint16_t button = e.button.button == SDL_BUTTON_LEFT    ? MOUSE_BUTTON_1
                              : e.button.button == SDL_BUTTON_RIGHT ? MOUSE_BUTTON_2
                                                                    : 0;
            if (button)
                Mouse(e.button.x, e.button.y, button, e.type == SDL_MOUSEBUTTONDOWN);
            break;
        }
        case SDL_MOUSEWHEEL:
            Wheel(e.wheel);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            Key(e.key, e.type == SDL_KEYUP);
            break;
        case SDL_TEXTINPUT:
            Text(e.text.text);
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_EXPOSED)
                dirty_ = true;
            break;
        case SDL_QUIT:
            // The host's close button: the person asks the active window to close.
            if (WindowHandle active = QueryActiveWindow())
                PostMessage(active, QM_CLOSE, 0, 0);
            break;
        }
    }

    // Vertical notches only; the pointer is where the last motion left it,
    // already in screen coordinates.
    void Wheel(const SDL_MouseWheelEvent& wheel) {
        int32_t notches = wheel.y;
        if (wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
            notches = -notches;
        // Keeps the count within int16_t for the cast below; a purely horizontal turn gives 0 and
        // sends nothing.
        notches = std::clamp(notches, -100, 100);
        if (notches)
            InjectWheel(QueryPointerPosition(), int16_t(notches), Modifiers());
    }

    void Mouse(int32_t x, int32_t y, uint16_t button, bool down) {
        if (y >= height_ || x < 0 || y < 0 || x >= width_)
            return; // the status line is not the screen
        // SDL counts rows from the top, the shell from the bottom: with a height of 480, row 0
        // becomes 479 and row 479 becomes 0.
        InjectMouse(Point{x, height_ - 1 - y}, button, down, Modifiers());
    }

    void Key(const SDL_KeyboardEvent& k, bool up) {
        uint16_t flags = Modifiers() | (up ? KEY_UP : 0) | (k.repeat ? KEY_REPEAT : 0);
        SDL_Keycode code = k.keysym.sym;
        if (code == SDLK_F12) {
            if (!up)
                ChangeDiskette((k.keysym.mod & KMOD_SHIFT) != 0);
            return;
        }
        if (code == SDLK_TAB && (flags & KEY_SHIFT)) {
            InjectKey(uint16_t(flags | KEY_VIRTUAL), 0, VKEY_BACKTAB, uint8_t(k.keysym.scancode));
            return;
        }
        for (const SpecialKey& s : kSpecialKeys)
            if (s.code == code) {
                uint16_t f = uint16_t(flags | KEY_VIRTUAL | (s.character ? KEY_CHAR : 0));
                InjectKey(f, s.character, s.virtualKey, uint8_t(k.keysym.scancode));
                return;
            }
        // Printable keys: their characters come as text, except with Ctrl or
        // Alt held (no text then) and for releases.
        if (code >= 0x20 && code < 0x7F && (up || (flags & (KEY_CTRL | KEY_ALT)))) {
            // The key code is the unshifted character: Ctrl+Shift+A sends 'a' and the flags carry
            // the Shift.
            uint16_t c = uint16_t(code);
            InjectKey(uint16_t(flags | KEY_CHAR), c, 0, uint8_t(k.keysym.scancode));
        }
    }

    void Text(const char* utf8) {
        // Key has already sent these keys, so their text would arrive twice.
        if (Modifiers() & (KEY_CTRL | KEY_ALT))
            return;
        if (std::strcmp(utf8, " ") == 0)
            return; // Space came as a key already
        // One event for each code page byte. The cast through uint8_t stops sign extension where
        // char is signed: 0xE9 stays 0x00E9 instead of 0xFFE9. Unlike Key, this sends no scan
        // code.
        for (char c : Utf8ToCodePage(utf8))
            InjectKey(uint16_t(KEY_CHAR | (Modifiers() & KEY_SHIFT)), uint8_t(c), 0, 0);
    }

    void ChangeDiskette(bool nextDrive) {
        if (removable_.empty())
            return;
        if (nextDrive) {
            selected_ = (selected_ + 1) % removable_.size();
        } else {
            char letter = removable_[selected_];
            // Steps through empty and each medium: with 3 media 0, 1, 2, 3 and back to 0, as (3 +
            // 1) % 4 = 0. With no media it stays at 0.
            uint16_t count = MediaCount(letter);
            // A removable drive, and an index it has (0 empties it).
            (void)InsertMedium(letter, uint16_t((InsertedMedium(letter) + 1) % (count + 1)));
        }
        dirty_ = true;
    }

    // Compares texts, so a medium changed by other means than F12 shows up too. DrawStatus, not
    // this test, records the new text. Without removable drives both texts are empty, so this
    // never asks for a drawing.
    bool InsertedChanged() {
        std::string now = StatusText();
        if (now == shownStatus_)
            return false;
        return true;
    }

    std::string StatusText() {
        std::string text;
        for (size_t i = 0; i < removable_.size(); ++i) {
            char letter = removable_[i];
            uint16_t inserted = InsertedMedium(letter);
            const auto& drive = CurrentMachine().drives.at(letter);
            text += i == selected_ ? "[" : " ";
            text += std::string(1, letter) + ": ";
            // Media are numbered from 1, with 0 for empty, hence the - 1 below; a number past the
            // list also reads as empty, which keeps the index in range.
            text += inserted == 0 || inserted > drive.media.size()
                        ? std::string("empty")
                        : drive.media[inserted - 1].label + " (" + std::to_string(inserted) +
                              " of " + std::to_string(drive.media.size()) + ")";
            text += i == selected_ ? "]" : " ";
            text += "  ";
        }
        return text + (removable_.empty() ? "" : "F12 changes the diskette");
    }

    void DrawStatus() {
        shownStatus_ = StatusText();
        // The shell's own paint calls draw the line into a temporary bitmap, whose pixels then go
        // to the end of frame_: at 640 x 480 from index 307200 on, 11520 of them.
        BitmapHandle bitmap = CreateBitmap(width_, status_, nullptr);
        DcHandle dc = OpenMemoryDC();
        PsHandle ps = CreatePS(dc);
        SetBitmap(ps, bitmap);
        Rect all{0, 0, width_, status_};
        FillRect(ps, &all, SYSTEM_COLOR_BUTTON_FACE);
        SetColor(ps, COLOR_BLACK);
        DrawString(ps, Point{4, 5}, shownStatus_.c_str(), -1);
        QueryBitmapPixels(bitmap, frame_.data() + size_t(width_) * size_t(height_),
                          width_ * status_);
        DestroyPS(ps);
        CloseDC(dc);
        DeleteBitmap(bitmap);
    }

    void Draw() {
        std::vector<uint32_t> screen = ScreenPixels();
        if (screen.size() != size_t(width_) * size_t(height_))
            return;
        std::copy(screen.begin(), screen.end(), frame_.begin());
        if (status_)
            DrawStatus();
        // Screen pels have a zero top byte; this makes them opaque for the ARGB texture,
        // 0x00C0C0C0 turning into 0xFFC0C0C0.
        for (uint32_t& p : frame_)
            p |= 0xFF000000;
        SDL_UpdateTexture(texture_, nullptr, frame_.data(), width_ * 4);
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
        SDL_RenderPresent(renderer_);
    }

    void UpdatePointer() {
        uint16_t want = pointer_;
        if (want == shownPointer_)
            return;
        shownPointer_ = want;
        SDL_SystemCursor which = want == POINTER_WAIT   ? SDL_SYSTEM_CURSOR_WAIT
                                 : want == POINTER_TEXT ? SDL_SYSTEM_CURSOR_IBEAM
                                                        : SDL_SYSTEM_CURSOR_ARROW;
        if (!cursors_[which])
            cursors_[which] = SDL_CreateSystemCursor(which);
        if (cursors_[which])
            SDL_SetCursor(cursors_[which]);
    }

    // A short square-wave beep: higher for warnings, lower for errors. A
    // host without a sound device gets the terminal's bell instead: asked
    // for a device it has not got, the sound library would write its
    // complaints to the program's standard error.
    void PlayAlarms() {
        int pending = alarms_.exchange(0);
        if (pending == 0)
            return;
        if (!audioTried_) {
            audioTried_ = true;
            // A driver the person named is theirs to answer for.
            bool named = std::getenv("SDL_AUDIODRIVER") != nullptr;
            std::string drivers = named ? "" : SoundDrivers(ThisSoundHost());
            if (!named && !drivers.empty())
                SDL_SetHint(SDL_HINT_AUDIODRIVER, drivers.c_str());
            if ((named || !drivers.empty()) && SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
                SDL_AudioSpec want{}, have{};
                want.freq = 22050;
                want.format = AUDIO_S16SYS;
                want.channels = 1;
                want.samples = 512;
                // The last 0 allows no changes, so SDL converts for the device and the samples
                // below can stay 16-bit mono at 22050 Hz.
                audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
                // SDL opens a device paused; without this call queued sound would not play.
                if (audio_)
                    SDL_PauseAudioDevice(audio_, 0);
            }
        }
        if (!audio_) {
            RingTerminalBell();
            return;
        }
        double frequency = pending >= 2 ? 440.0 : 880.0;
        // An eighth of a second: 2756 samples. At 880 Hz a period is about 25 samples, 13 high and
        // then 12 or so low.
        std::vector<int16_t> wave(22050 / 8);
        for (size_t i = 0; i < wave.size(); ++i)
            wave[i] = std::fmod(i * frequency / 22050.0, 1.0) < 0.5 ? 6000 : -6000;
        SDL_QueueAudio(audio_, wave.data(), uint32_t(wave.size() * sizeof(int16_t)));
    }

    struct Job {
        bool (*work)(std::string&) = nullptr;
        std::string text;
        bool done = false;
        bool answer = false;
    };

    int32_t width_ = 0, height_ = 0, status_ = 0, scale_ = 1;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> dirty_{false};
    std::atomic<int> alarms_{0};
    std::atomic<uint16_t> pointer_{POINTER_ARROW};
    uint16_t shownPointer_ = POINTER_ARROW;
    // Guards jobs_ and the fields of every job in it.
    std::mutex jobsLock_;
    std::condition_variable jobsDone_;
    std::vector<std::shared_ptr<Job>> jobs_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    SDL_Cursor* cursors_[SDL_NUM_SYSTEM_CURSORS] = {};
    SDL_AudioDeviceID audio_ = 0;
    bool audioTried_ = false;
    std::vector<uint32_t> frame_;
    std::vector<char> removable_;
    size_t selected_ = 0;
    std::string shownStatus_;
};

} // namespace

std::unique_ptr<Presenter> MakeSdlPresenter() {
    return std::make_unique<SdlPresenter>();
}

} // namespace qrx::shell
