#pragma once
// Whether a quit is honoured: the input hook of the interface thread's
// queue sees every quit message (Exit, F3, the frame's Close, the tool's
// own quit after service) before the message loop does.
//
// Interface thread only.

#include "platform/shell/Queue.h"

#include <cstdint>

// A quit while `exitAllowed` is 0 (files are being replaced) is dropped
// without a word. A quit with mp1 1 ends the run at once; any other asks
// first (message 17). An honoured quit ends the process with code 0
// (qrx::ExitProcess: the exit list runs). Answers true to discard the
// message.
bool QuitHook(qrx::AnchorHandle anchor, qrx::QueueMessage* message, uint16_t remove);
