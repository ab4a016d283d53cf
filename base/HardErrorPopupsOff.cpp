#include "base/HardErrorPopupsOff.h"

#include "platform/kernel/Drives.h"

#include <mutex>

namespace {

// Held only for the count and the switch, so the switch of the last one
// out never follows the first one in of the other thread.
std::mutex holdersLock;
unsigned holders = 0;

} // namespace

HardErrorPopupsOff::HardErrorPopupsOff() {
    std::lock_guard guard(holdersLock);
    if (holders++ == 0)
        (void)qrx::SetHardErrorPopups(false); // the switch answers 0
}

HardErrorPopupsOff::~HardErrorPopupsOff() {
    std::lock_guard guard(holdersLock);
    if (--holders == 0)
        (void)qrx::SetHardErrorPopups(true);
}
