#pragma once
// Message boxes: a text, word-wrapped and sized to it, under a caption,
// with an icon and buttons chosen by the style; answers the button pressed.
// The box's window id is the one given, so its help panel (a Help button,
// F1) comes from the help table entry of that id.

#include "platform/shell/Types.h"

#include <cstdint>

namespace qrx {

// Buttons (one of).
constexpr uint32_t MESSAGE_OK = 0x0000;
constexpr uint32_t MESSAGE_OK_CANCEL = 0x0001;
constexpr uint32_t MESSAGE_RETRY_CANCEL = 0x0002;
constexpr uint32_t MESSAGE_YES_NO = 0x0004;
constexpr uint32_t MESSAGE_BUTTON_MASK = 0x000F;
// Icons (one of).
constexpr uint32_t MESSAGE_ICON_QUESTION = 0x0010;
constexpr uint32_t MESSAGE_ICON_WARNING = 0x0020;
constexpr uint32_t MESSAGE_ICON_INFORMATION = 0x0030;
constexpr uint32_t MESSAGE_ICON_ERROR = 0x0040;
constexpr uint32_t MESSAGE_ICON_MASK = 0x00F0;
constexpr uint32_t MESSAGE_HELP = 0x2000;    // a Help button
constexpr uint32_t MESSAGE_MOVABLE = 0x4000; // a title bar that drags the box

// Answers.
constexpr uint16_t MESSAGE_RESULT_OK = 1;
constexpr uint16_t MESSAGE_RESULT_CANCEL = 2;
constexpr uint16_t MESSAGE_RESULT_RETRY = 4;
constexpr uint16_t MESSAGE_RESULT_YES = 6;
constexpr uint16_t MESSAGE_RESULT_NO = 7;
constexpr uint16_t MESSAGE_RESULT_ERROR = 0xFFFF;

// Ids of the box's buttons.
constexpr uint16_t MESSAGE_BUTTON_HELP_ID = 3;

// Runs the box modally (owner disabled meanwhile), centred on its owner
// (on the screen for the desktop or no owner). `parent` is the desktop.
uint16_t MessageBox(WindowHandle parent, WindowHandle owner, const char* text, const char* caption,
                    uint16_t windowId, uint32_t style);

} // namespace qrx
