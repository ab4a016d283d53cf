/*
 * Holds one process-wide atomic flag, initially off, that threads set and query without a lock.
 */
#include "platform/kernel/ReadOnlyMode.h"

#include <atomic>

namespace qrx {

namespace {

std::atomic<bool> readOnly{false};

} // namespace

void SetReadOnlyMode(bool on) {
    readOnly.store(on);
}

bool InReadOnlyMode() {
    return readOnly.load();
}

} // namespace qrx
