#pragma once
// A headless shell with the control classes, an anchor and a queue on the
// test's thread, and no resources or tasks left from another test. A
// "person" thread can act while the test's thread runs a modal loop.

#include "platform/shell/Controls.h"
#include "platform/shell/Input.h"
#include "platform/shell/Messages.h"
#include "platform/shell/Paint.h"
#include "platform/shell/Queue.h"
#include "platform/shell/Resources.h"
#include "platform/shell/Shell.h"
#include "platform/shell/TaskList.h"
#include "platform/shell/Window.h"
#include "tests/support/ShellFixture.h"
#include "tests/support/TypedKeys.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

class ControlsTest : public ShellTest {
  protected:
    void SetUp() override { Start(640, 480); }
    void TearDown() override {
        if (person_.joinable())
            person_.join();
        qrx::StopShell();
        qrx::ClearResources();
        qrx::ClearTasks();
    }

    void Start(int32_t width, int32_t height, const std::string& script = "-",
               const std::string& transcript = "off") {
        ShellTest::Start(width, height, script, transcript);
        ASSERT_TRUE(qrx::RegisterControlClasses(anchor));
    }

    // Keeps the queue running until the script has run out: its last step
    // may still wait for this thread to take input or answer a send.
    bool PumpUntilScriptEnds() {
        for (int i = 0; i < 500; ++i) {
            Drain();
            if (qrx::WaitForScriptEnd(10))
                return true;
        }
        return false;
    }

    // Runs `act` on another thread, as a person at the keyboard would.
    void Person(std::function<void()> act) {
        TearDownPerson();
        person_ = std::thread(std::move(act));
    }
    // Waits for the person to finish acting.
    void TearDownPerson() {
        if (person_.joinable())
            person_.join();
    }

    // Polls until `ready` holds (from any thread); false after 5 s.
    static bool WaitUntil(const std::function<bool()>& ready) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!ready()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    // The shown top-level window with that id, or 0.
    static qrx::WindowHandle Shown(uint16_t id) {
        for (qrx::WindowHandle w = qrx::FirstChild(qrx::DESKTOP_WINDOW); w; w = qrx::NextSibling(w))
            if (qrx::WindowId(w) == id && qrx::IsWindowVisible(w))
                return w;
        return qrx::NO_WINDOW;
    }

    static qrx::WindowHandle WaitShown(uint16_t id) {
        qrx::WindowHandle found = qrx::NO_WINDOW;
        WaitUntil([&] { return (found = Shown(id)) != qrx::NO_WINDOW; });
        return found;
    }

    // Types a key as a person would; with `into`, once that window is the
    // active one.
    static void Key(const char* name, qrx::WindowHandle into = qrx::NO_WINDOW) {
        EXPECT_TRUE(TypeKey(name, into)) << name << ": the window did not become active";
    }

  private:
    std::thread person_;
};
