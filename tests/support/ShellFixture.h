#pragma once
// A headless shell on a small screen for one test, with an anchor and a
// queue on the test's thread; stopped again afterwards.

#include "platform/shell/Messages.h"
#include "platform/shell/Paint.h"
#include "platform/shell/Queue.h"
#include "platform/shell/Shell.h"
#include "platform/shell/Window.h"

#include <gtest/gtest.h>

#include <string>

class ShellTest : public ::testing::Test {
  protected:
    void SetUp() override { Start(160, 120); }
    void TearDown() override { qrx::StopShell(); }

    void Start(int32_t width, int32_t height, const std::string& script = "-",
               const std::string& transcript = "off") {
        qrx::StopShell();
        qrx::ShellOptions options;
        options.presenter = "headless";
        options.script = script;
        options.transcript = transcript;
        options.width = width;
        options.height = height;
        ASSERT_TRUE(qrx::StartShell(options));
        anchor = qrx::OpenAnchor(0);
        ASSERT_NE(anchor, 0u);
        queue = qrx::CreateQueue(anchor, 0);
        ASSERT_NE(queue, 0u);
    }

    // Gets and dispatches until nothing is waiting (paint included).
    void Drain() {
        qrx::QueueMessage m;
        while (qrx::PeekMessage(anchor, &m, qrx::PEEK_REMOVE))
            qrx::DispatchMessage(anchor, &m);
    }

    qrx::AnchorHandle anchor = 0;
    qrx::QueueHandle queue = 0;
};
