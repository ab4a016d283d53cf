/*
 * Loads a numbered text into a local buffer and shows it in a message box, handing back the box's
 * result.
 */
#include "ui/ToolMessage.h"

#include "base/MessageTable.h"
#include "base/ServiceState.h"
#include "platform/shell/MessageBox.h"

uint16_t ShowToolMessage(uint16_t messageId, uint16_t windowId, uint32_t style,
                         qrx::WindowHandle owner) {
    char text[1024];
    LoadMessage(messageId, sizeof text, text, nullptr, 0);
    return qrx::MessageBox(qrx::DESKTOP_WINDOW, owner, text, serviceState.caption, windowId, style);
}
