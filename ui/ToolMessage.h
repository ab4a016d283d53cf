#pragma once
// The main window's message boxes: a numbered message under the tool's
// caption (message 16, `caption` of the run state).
//
// Interface thread only.

#include "platform/shell/Types.h"

#include <cstdint>

// Shows message `messageId` with `style` (qrx::MESSAGE_*) and window id
// `windowId` (its help entry), owned by `owner`; answers the button pressed.
uint16_t ShowToolMessage(uint16_t messageId, uint16_t windowId, uint32_t style,
                         qrx::WindowHandle owner);
