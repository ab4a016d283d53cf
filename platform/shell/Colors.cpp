/*
 * Turns a colour number into a pixel value by trying explicit RGB, the 16 standard colours, the
 * black, white and default constants, and last the fixed system palette.
 */
#include "platform/shell/Paint.h"

namespace qrx {

namespace {

// The standard colours 0..15.
constexpr uint32_t kStandard[16] = {
    0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0,
    0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF,
};

// A number that matches no case gives black, so PixelOfColor has an answer for every input.
uint32_t SystemColor(int32_t color) {
    switch (color) {
    case SYSTEM_COLOR_DESKTOP:
        return 0x3A6E8C;
    case SYSTEM_COLOR_WINDOW:
        return 0xFFFFFF;
    case SYSTEM_COLOR_WINDOW_TEXT:
    case SYSTEM_COLOR_WINDOW_FRAME:
    case SYSTEM_COLOR_MENU_TEXT:
        return 0x000000;
    case SYSTEM_COLOR_ACTIVE_TITLE:
    case SYSTEM_COLOR_HIGHLIGHT:
        return 0x1C3F8C;
    case SYSTEM_COLOR_INACTIVE_TITLE:
    case SYSTEM_COLOR_DISABLED_TEXT:
        return 0x8A8A8A;
    case SYSTEM_COLOR_TITLE_TEXT:
    case SYSTEM_COLOR_HIGHLIGHT_TEXT:
    case SYSTEM_COLOR_BUTTON_LIGHT:
        return 0xFFFFFF;
    case SYSTEM_COLOR_INACTIVE_TITLE_TEXT:
        return 0xDADADA;
    case SYSTEM_COLOR_MENU:
        return 0xE6E6E6;
    case SYSTEM_COLOR_DIALOG_BACKGROUND:
    case SYSTEM_COLOR_BUTTON_FACE:
    case SYSTEM_COLOR_SIZING_BORDER:
        return 0xD6D6D6;
    case SYSTEM_COLOR_BUTTON_DARK:
        return 0x808080;
    case SYSTEM_COLOR_SCROLL_BAR:
        return 0xC4C4C4;
    case SYSTEM_COLOR_HELP_BACKGROUND:
        return 0xFFFFF0;
    default:
        return 0x000000;
    }
}

} // namespace

uint32_t PixelOfColor(int32_t color) {
    // The order matters: a negative number can have the flag bit set too, so the test for a
    // positive value keeps it out of the RGB branch and lets it reach the named constants below.
    // The mask then drops the flag and leaves 24 bits.
    if ((color & RGB_COLOR_FLAG) && color > 0)
        return uint32_t(color) & 0xFFFFFF;
    // For example 7 gives 0xC0C0C0, while 16 is past the table and falls through.
    if (color >= 0 && color < 16)
        return kStandard[color];
    if (color == COLOR_WHITE)
        return 0xFFFFFF;
    if (color == COLOR_BLACK || color == COLOR_DEFAULT)
        return 0x000000;
    return SystemColor(color);
}

} // namespace qrx
