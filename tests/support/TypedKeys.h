#pragma once
// Typing as a person does: a key goes to the active window's focus, so a
// test that means a window waits until that window is active and enabled.

#include "platform/shell/Input.h"
#include "platform/shell/Window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

// Types the key named `name` once `window` (if any) is the active, enabled
// window; answers false, having typed nothing, when it did not become so
// within `seconds`.
inline bool TypeKey(const char* name, qrx::WindowHandle window = qrx::NO_WINDOW, int seconds = 20) {
    qrx::KeyStroke stroke;
    if (!qrx::ParseKeyName(name, &stroke)) {
        ADD_FAILURE() << "unknown key name " << name;
        return false;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (window != qrx::NO_WINDOW &&
           (qrx::QueryActiveWindow() != window || !qrx::IsWindowEnabled(window))) {
        if (std::chrono::steady_clock::now() > deadline || !qrx::IsWindow(window))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    qrx::InjectKeyStroke(stroke);
    return true;
}
