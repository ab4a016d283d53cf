#include "base/ServiceState.h"

#include <new>

ServiceState serviceState;

void ResetServiceState() {
    // Every field has its starting value as its initialiser; the atomics
    // cannot be assigned as a whole, so the record is made anew in place.
    serviceState.~ServiceState();
    new (&serviceState) ServiceState();
}
