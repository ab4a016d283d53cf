#pragma once
// What the script and the transcript ask of windows. Internal.

#include "platform/shell/Types.h"

#include <string>
#include <vector>

namespace qrx::shell {

// How long a query waits for the window's thread to answer.
constexpr uint32_t QUERY_TIMEOUT_MS = 5000;

struct WindowRole {
    uint16_t role = 0;
    uint16_t flags = 0;
};
WindowRole RoleOf(WindowHandle window);
// The script-visible text: the class's answer, else the window text.
std::string ScriptTextOf(WindowHandle window);
// The window text without the mnemonic marks "~".
std::string WithoutMnemonic(const std::string& text);
// Every descendant, parents before children, in creation order.
std::vector<WindowHandle> DescendantsOf(WindowHandle window);
// Shown top-level windows, topmost first.
std::vector<WindowHandle> ShownTopLevelWindows();

} // namespace qrx::shell
