#pragma once
// Anchors, message queues, posting, sending, the message loop, the input
// hook, timers and nested modal loops.
//
// Threading: every thread that owns windows opens an anchor and creates one
// queue; a window belongs to the queue of the thread that created it and its
// procedure only ever runs on that thread. Any thread may post; any thread
// may send. A send to a window of another thread blocks the sender until the
// owner handles it, which the owner does whenever it waits for or peeks at
// messages (GetMessage, PeekMessage, a nested modal loop, or while it is
// blocked in a send of its own), so two threads that send to each other do
// not deadlock.

#include "platform/shell/Types.h"

#include <cstdint>

namespace qrx {

struct QueueMessage {
    WindowHandle window = NO_WINDOW; // NO_WINDOW for a message posted to the queue itself
    MessageId msg = 0;
    MParam mp1 = 0;
    MParam mp2 = 0;
    uint32_t time = 0; // milliseconds since the shell started
    Point pointer;     // the pointer's screen position when the message was queued
};

// The first OpenAnchor of the process starts the shell (presenter, screen,
// automation script). Answers 0 when the shell cannot start.
AnchorHandle OpenAnchor(uint32_t options);
bool ReleaseAnchor(AnchorHandle anchor);

constexpr int32_t DEFAULT_QUEUE_SIZE = 10;

// A queue for the calling thread with room for `size` posted messages (0 =
// DEFAULT_QUEUE_SIZE). Answers 0 when the thread already has a queue or has
// no anchor.
QueueHandle CreateQueue(AnchorHandle anchor, int32_t size);
// Destroys the queue and every window of it; pending sends answer 0.
bool DestroyQueue(QueueHandle queue);
QueueHandle QueueOfCurrentThread();
QueueHandle QueueOfWindow(WindowHandle window);
// The anchor of the thread that owns the window (0 when it is gone).
AnchorHandle AnchorOfWindow(WindowHandle window);

// Posting. Answers false when the window or queue does not exist or the
// queue holds `size` posted messages already; the caller may retry.
bool PostMessage(WindowHandle window, MessageId msg, MParam mp1, MParam mp2);
bool PostQueueMessage(QueueHandle queue, MessageId msg, MParam mp1, MParam mp2);

// A synchronous call of the window's procedure on its own thread. Answers 0
// when the window does not exist or is destroyed before it answers.
MResult SendMessage(WindowHandle window, MessageId msg, MParam mp1, MParam mp2);

// Waits for the next message of the calling thread's queue. Sends to the
// thread's windows are handled while waiting. Answers false when the message
// taken is QM_QUIT (the loop should end), true otherwise.
bool GetMessage(AnchorHandle anchor, QueueMessage* message);
constexpr uint16_t PEEK_KEEP = 0;
constexpr uint16_t PEEK_REMOVE = 1;
// Answers false when no message is waiting; never blocks.
bool PeekMessage(AnchorHandle anchor, QueueMessage* message, uint16_t remove);
// Calls the procedure of message->window (nothing for a queue message).
MResult DispatchMessage(AnchorHandle anchor, const QueueMessage* message);

// The input hook sees every message taken from the thread's queue by
// GetMessage or PeekMessage(PEEK_REMOVE), before it is answered to the
// caller. Answer true to discard the message. Hooks run newest first; a
// discard stops the chain.
using InputHook = bool (*)(AnchorHandle anchor, QueueMessage* message, uint16_t remove);
bool SetInputHook(AnchorHandle anchor, QueueHandle queue, InputHook hook);
bool ReleaseInputHook(AnchorHandle anchor, QueueHandle queue, InputHook hook);

// Translates a key message before the hook sees it, e.g. accelerator keys
// of a frame into QM_COMMAND. Answer true when `message` was rewritten. One
// per process; the frame support installs it.
using KeyTranslator = bool (*)(AnchorHandle anchor, QueueMessage* message);
void SetKeyTranslator(KeyTranslator translator);

// Timers: `window` receives QM_TIMER with mp1 = id every `milliseconds`,
// when its thread looks for messages and nothing posted is waiting; a late
// timer gives one message, not one per missed period, and never fills the
// queue. Starting a running timer again restarts it; destroying the window
// stops it.
bool StartTimer(AnchorHandle anchor, WindowHandle window, uint16_t id, uint32_t milliseconds);
bool StopTimer(AnchorHandle anchor, WindowHandle window, uint16_t id);

// A nested message loop on the calling thread: gets and dispatches messages
// until *done is true (checked after each message). A QM_QUIT taken inside
// is posted again for the outer loop and ends this loop: answers false then,
// true when *done ended it.
bool RunModalLoop(AnchorHandle anchor, const bool* done);

// Milliseconds since the shell started (the time of QueueMessage).
uint32_t ShellTime();

} // namespace qrx
