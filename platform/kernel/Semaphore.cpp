#include "platform/kernel/Semaphore.h"

// The state word doubles as the futex that waiters sleep on (the standard
// atomic wait), so a wait costs nothing while the semaphore is clear.

namespace qrx {

Result SetSemaphore(RamSemaphore* semaphore) {
    if (!semaphore)
        return RC_INVALID_PARAMETER;
    semaphore->state.store(1, std::memory_order_release);
    return RC_OK;
}

Result ClearSemaphore(RamSemaphore* semaphore) {
    if (!semaphore)
        return RC_INVALID_PARAMETER;
    semaphore->state.store(0, std::memory_order_release);
    semaphore->state.notify_all();
    return RC_OK;
}

Result WaitSemaphore(RamSemaphore* semaphore) {
    if (!semaphore)
        return RC_INVALID_PARAMETER;
    while (semaphore->state.load(std::memory_order_acquire) != 0)
        semaphore->state.wait(1, std::memory_order_acquire);
    return RC_OK;
}

Result RequestSemaphore(RamSemaphore* semaphore) {
    if (!semaphore)
        return RC_INVALID_PARAMETER;
    for (;;) {
        uint32_t expected = 0;
        if (semaphore->state.compare_exchange_weak(expected, 1, std::memory_order_acquire))
            return RC_OK;
        semaphore->state.wait(1, std::memory_order_relaxed);
    }
}

} // namespace qrx
