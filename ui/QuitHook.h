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
// first (message 17). Answers true to discard the message.
bool QuitHook(qrx::AnchorHandle anchor, qrx::QueueMessage* message, uint16_t remove);

// How an honoured quit ends the run: qrx::ExitProcess with code 0 unless
// replaced (tests). When the replacement returns, the quit goes on to the
// message loop. Null restores the default.
using RunEnd = void (*)(uint16_t exitCode);
void SetRunEnd(RunEnd end);
