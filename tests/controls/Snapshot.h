#pragma once
// Compares a part of the screen with a reference PNG kept in
// tests/controls/reference/<suite>/<test>.png (see README.md). A mismatch
// writes the actual image beside the reference as <test>.actual.png.
// TENDRAK_UPDATE_SNAPSHOTS=1 writes the references instead.

#include "platform/shell/Types.h"

#include <cstdint>
#include <vector>

enum class SnapshotMatch {
    Exact, // nothing anti-aliased: every pel equal
    Text,  // anti-aliased text: a few pels may differ a little
};

// `area` in screen coordinates (origin bottom-left); `pixels` as
// ScreenPixels() gives them (empty: take the screen now).
void ExpectSnapshot(const qrx::Rect& area, SnapshotMatch match,
                    const std::vector<uint32_t>& pixels = {});
