#pragma once
// Whether this host can play the alarms' beep, decided before any sound
// library is asked: one that finds no device writes its complaints to
// standard error, which belongs to the program. Internal to the shell.

#include <string>

namespace qrx::shell {

// What the decision looks at: the session's runtime folder (for the sound
// servers' sockets), a named sound server, and the folder of the host's
// sound device nodes.
struct SoundHost {
    std::string runtimeDir{};  // XDG_RUNTIME_DIR, empty: none
    std::string pulseServer{}; // PULSE_SERVER, empty: none
    std::string deviceFolder = "/dev/snd";
};

SoundHost ThisSoundHost();

// SDL's audio drivers that can reach a device here, in the order to try,
// comma-separated; empty when there is none.
std::string SoundDrivers(const SoundHost& host);

// The terminal's bell on the controlling terminal, not on standard error;
// nothing when the process has no terminal.
void RingTerminalBell();

} // namespace qrx::shell
