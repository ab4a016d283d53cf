#pragma once
// Small window classes that answer the script queries the way controls do:
// a dialog, a push button, a list box and a message box. What they see is
// recorded in `Log()` as lines.

#include "platform/shell/Messages.h"
#include "platform/shell/Queue.h"
#include "platform/shell/Window.h"

#include <string>
#include <vector>

namespace testwin {

std::vector<std::string>& Log();
void Register(qrx::AnchorHandle anchor);

constexpr uint32_t BUTTON_DEFAULT = 0x0001; // class style bit of TestButton

// A shown dialog with an id and a title, at (x, y) 100 x 60.
qrx::WindowHandle Dialog(uint16_t id, const char* title, int32_t x = 10, int32_t y = 10,
                         const char* className = "TestDialog");
qrx::WindowHandle Button(qrx::WindowHandle parent, uint16_t id, const char* text, int32_t x,
                         uint32_t style = 0);
qrx::WindowHandle List(qrx::WindowHandle parent, uint16_t id);

} // namespace testwin
