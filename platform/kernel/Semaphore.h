#pragma once
// RAM semaphores: a plain record that lives inside the caller's own data.
//
// Set/clear/wait is an event (wait until clear); request/clear is ownership
// (request waits until clear, then sets). No time limit.

#include "platform/kernel/Result.h"

#include <atomic>
#include <cstdint>

namespace qrx {

struct RamSemaphore {
    std::atomic<uint32_t> state{0}; // 0 clear, 1 set
};

Result SetSemaphore(RamSemaphore* semaphore);
Result ClearSemaphore(RamSemaphore* semaphore);
Result WaitSemaphore(RamSemaphore* semaphore);    // until clear
Result RequestSemaphore(RamSemaphore* semaphore); // until clear, then set, atomically

} // namespace qrx
