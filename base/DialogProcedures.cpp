/*
 * Keeps one atomic slot per template id, so one thread can register a window procedure while
 * another looks one up without a lock.
 */
#include "base/DialogProcedures.h"

#include <array>
#include <atomic>

namespace {

constexpr uint16_t FIRST_DIALOG = 200;
constexpr uint16_t LAST_DIALOG = 224;

std::array<std::atomic<qrx::WindowProc>, LAST_DIALOG - FIRST_DIALOG + 1> procedures{};

} // namespace

bool SetDialogProcedure(uint16_t dialogId, qrx::WindowProc procedure) {
    if (dialogId < FIRST_DIALOG || dialogId > LAST_DIALOG)
        return false;
    // Id 200 lands in slot 0 and id 224 in slot 24; registering an id again replaces its earlier
    // procedure.
    procedures[dialogId - FIRST_DIALOG].store(procedure);
    return true;
}

qrx::WindowProc DialogProcedure(uint16_t dialogId) {
    if (dialogId < FIRST_DIALOG || dialogId > LAST_DIALOG)
        return nullptr;
    return procedures[dialogId - FIRST_DIALOG].load();
}

void ClearDialogProcedures() {
    for (auto& procedure : procedures)
        procedure.store(nullptr);
}
