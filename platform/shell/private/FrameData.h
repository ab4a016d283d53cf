#pragma once
// What a frame (or dialog) keeps: its creation flags, accelerator table,
// icon and the state of minimising, maximising and dragging. Frames and
// dialogs both hold it in window word 4. Internal.

#include "platform/shell/Resources.h"
#include "platform/shell/Types.h"
#include "platform/shell/Window.h"

#include <cstdint>
#include <vector>

namespace qrx::shell {

constexpr uint32_t FRAME_DATA_WORD = 4;

struct FrameData {
    uint32_t flags = 0;
    const AccelTable* accel = nullptr;
    BitmapHandle icon = 0;
    bool minimized = false;
    bool maximized = false;
    WindowPos restore{};       // where to go back to from minimised or maximised
    bool keyboardMove = false; // the Move system command is moving it with the arrows
    WindowHandle moveFocus = NO_WINDOW;
    // A drag of the border: which edges follow the pointer.
    bool sizing = false;
    bool dragLeft = false, dragRight = false, dragBottom = false, dragTop = false;
    Point dragStart{};
    WindowPos dragFrom{};
    std::vector<WindowHandle> shownBeforeMinimize; // shown again on restore
};

FrameData* FrameDataOf(WindowHandle frame);
// The border width of the flags (sizing 4, dialog 3, thin 1, none 0).
int32_t FrameBorderWidth(uint32_t flags);
int32_t TitleBarHeight();
int32_t MenuBarHeight();
// Places title bar, system menu, menu bar and client inside the frame.
void LayOutFrameControls(WindowHandle frame);
void CreateTitleBar(WindowHandle frame);
// The frame's handling of a message its own procedure did not take
// (paint, sizing, system commands, forwarding to the client, scripts).
MResult FrameDefault(WindowHandle frame, MessageId msg, MParam mp1, MParam mp2);

} // namespace qrx::shell
