#include "base/ServiceState.h"

#include <cstddef>
#include <cstring>

ServiceState serviceState;

void ResetServiceState() {
    DiskLabel emptyLabel{};
    std::memset(&serviceState.caption, 0, offsetof(ServiceState, workerReady));
    serviceState.packageLabel = emptyLabel;
    std::strcpy(serviceState.sourcePath, "A:\\");
    serviceState.exitAllowed = 1;
    serviceState.workerReady.state.store(0);
    serviceState.frameWindow = 0;
    serviceState.clientWindow = 0;
    serviceState.arrowPointer = 0;
    serviceState.waitPointer = 0;
    serviceState.helpInstance = 0;
    serviceState.waitDialog = 0;
    serviceState.drives = nullptr;
    serviceState.directories = nullptr;
    serviceState.products = nullptr;
    serviceState.packageProducts = nullptr;
}

namespace {
struct InitialState {
    InitialState() { ResetServiceState(); }
} initialState;
} // namespace
