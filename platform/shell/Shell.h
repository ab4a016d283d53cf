#pragma once
// The shell as a whole: starting and stopping it, the presenter, the screen,
// snapshots and the transcript.
//
// The first OpenAnchor starts the shell; tests may start it themselves with
// the presenter and script they want, and stop it between cases.

#include "platform/shell/Types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qrx {

struct ShellOptions {
    // "sdl", "headless", or empty for QRX_DISPLAY (unset: sdl when the host
    // has a display, else headless).
    std::string presenter;
    // Host path of an automation script; empty for QRX_SCRIPT. "-" = none.
    std::string script;
    // Host path of the transcript, "-" for standard error; empty for
    // QRX_TRANSCRIPT. A lone "off" means no transcript.
    std::string transcript;
    // Screen size; 0 for [screen] of the current machine (640 x 480 without one).
    int32_t width = 0;
    int32_t height = 0;
};

// Starts the shell once per process (later calls answer true and change
// nothing). False, with the reason on standard error, when the presenter or
// the fonts cannot start.
bool StartShell(const ShellOptions& options);
bool ShellStarted();
// Stops the presenter and the script, destroys every window and queue and
// forgets every class: the shell can be started again. Tests only.
void StopShell();
// Suspends `thread` (a kernel thread id) at a moment it holds none of the
// shell's state: the shell's lock is taken first, so a thread stopped for
// good (the exit routine's worker) cannot leave it held for the windows
// still to be destroyed. Answers the kernel's result.
uint16_t SuspendThreadOutsideShell(uint16_t thread);
// The presenter's name ("sdl" or "headless").
std::string PresenterName();

// --- Screen ----------------------------------------------------------------
int32_t ScreenWidth();
int32_t ScreenHeight();
// The pel at (x, y) of the screen (origin bottom-left), 0x00RRGGBB.
uint32_t ScreenPixel(int32_t x, int32_t y);
// The whole screen, rows from the top row down, 0x00RRGGBB.
std::vector<uint32_t> ScreenPixels();
// Paints every window of the calling thread that has an update area (what
// the message loop does when it runs out of messages).
void PaintPending();

// Writes the screen as an RGB PNG. False (with `error` set) on failure.
bool SaveSnapshot(const std::string& hostPath, std::string* error);
// Reads a PNG into pixels (rows from the top down, 0x00RRGGBB).
bool ReadPng(const std::string& hostPath, int32_t* width, int32_t* height,
             std::vector<uint32_t>* pixels, std::string* error);
bool WritePng(const std::string& hostPath, int32_t width, int32_t height,
              const std::vector<uint32_t>& pixels, std::string* error);

// --- Transcript ------------------------------------------------------------
// One line (without line feed) to the transcript, if there is one. Code
// page bytes are written as UTF-8.
void WriteTranscript(const std::string& line);
// The line form of a text in the transcript: in double quotes, a double
// quote doubled, a line feed written as \n.
std::string TranscriptQuote(const std::string& text);
// Writes the line for a top-level window that is being shown: "#ID", its
// title and the texts of its descendants (or a message box's caption and
// text). The core calls it when a top-level window is shown; for a dialog
// shown during its own QM_INIT_DIALOG the line is written when that
// message has been handled, with the texts the procedure set.
void TranscribeWindowShown(WindowHandle window);

// --- Script ------------------------------------------------------------------
// True while an automation script is running or in `auto` mode.
bool ScriptRunning();
// Waits until the script has run out (tests). False after `milliseconds`.
bool WaitForScriptEnd(uint32_t milliseconds);

// Called with the script's failure line just before a step that cannot be
// done ends the process with status 125 (no exit routine runs then: the
// run's threads may be anywhere). The hook must not wait for another
// thread. Null: nothing.
using ScriptFailureHook = void (*)(const char* line);
void SetScriptFailureHook(ScriptFailureHook hook);

} // namespace qrx
