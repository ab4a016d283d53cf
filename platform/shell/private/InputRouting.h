#pragma once
// Routing of raw input events to windows when a queue takes them. Internal.

#include "platform/shell/private/ShellState.h"

namespace qrx::shell {

// Takes the oldest input event if it goes to a window of `queue` and turns
// it into a message. Lock held throughout. Answers false when no event is
// for this queue.
bool TakeInputLocked(Queue& queue, QueueMessage* out, bool remove);

} // namespace qrx::shell

namespace qrx::shell {

// The sequence number of the last input event injected.
uint64_t LastInjectedSequence();
// True while an event with a sequence up to `sequence` has not been taken.
bool InputPending(uint64_t sequence);

} // namespace qrx::shell
