#pragma once
// The automation script: a thread that acts as a person would, one step a
// line. Internal; the format is described in docs/shell.md.

#include <cstdint>
#include <string>

namespace qrx::shell {

// Starts running the script file on its own thread. False with a reason
// when the file cannot be read.
bool StartScript(const std::string& hostPath, std::string* error);
void StopScript();
// At process end: tells the script to stop and lets its thread go without
// waiting for it.
void AbandonScript();

} // namespace qrx::shell
