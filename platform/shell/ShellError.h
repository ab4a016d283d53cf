#pragma once
// The window system's error state of the calling thread: the reason the
// last failed call of the controls, frames, dialogs, menus, message boxes
// or help manager gave, kept until it is cleared or another call fails.

#include <cstdint>

namespace qrx {

constexpr uint32_t SHELL_ERROR_NONE = 0;
constexpr uint32_t SHELL_ERROR_RESOURCE_NOT_FOUND = 0x1001; // no resource of that kind and id
constexpr uint32_t SHELL_ERROR_CREATE_FAILED = 0x1002;      // a window could not be created
constexpr uint32_t SHELL_ERROR_INVALID_WINDOW = 0x1003;     // the handle names no such window
constexpr uint32_t SHELL_ERROR_NOT_STARTED = 0x1004;        // the shell has not been started

uint32_t QueryShellError();
void ClearShellError();
void SetShellError(uint32_t error);

} // namespace qrx
