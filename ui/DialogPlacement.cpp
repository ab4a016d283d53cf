#include "ui/DialogPlacement.h"

#include "base/ServiceState.h"
#include "platform/shell/Window.h"

using namespace qrx;

namespace {

// The window's position and size on the screen; the screen itself for no
// window or the desktop.
WindowPos ScreenPosOf(WindowHandle window) {
    if (window == NO_WINDOW || window == DESKTOP_WINDOW)
        return {0, 0, QuerySystemValue(SYSTEM_VALUE_SCREEN_WIDTH),
                QuerySystemValue(SYSTEM_VALUE_SCREEN_HEIGHT)};
    WindowPos pos{};
    QueryWindowPos(window, &pos);
    Point corner{0, 0};
    MapWindowPoints(window, DESKTOP_WINDOW, &corner, 1);
    pos.x = corner.x;
    pos.y = corner.y;
    return pos;
}

// Keeps the dialog whole on the screen, then moves it there without
// changing its size, on top, shown and active.
void MoveOnScreen(WindowHandle dialog, const WindowPos& size, int32_t x, int32_t y) {
    int32_t screenWidth = QuerySystemValue(SYSTEM_VALUE_SCREEN_WIDTH);
    int32_t screenHeight = QuerySystemValue(SYSTEM_VALUE_SCREEN_HEIGHT);
    if (x < 0)
        x = 0;
    if (y < 0)
        y = 0;
    if (int64_t(x) + size.cx > screenWidth)
        x = screenWidth - size.cx;
    if (int64_t(y) + size.cy > screenHeight)
        y = screenHeight - size.cy;
    SetWindowPos(dialog, PLACE_TOP, x, y, 0, 0, POS_MOVE | POS_ZORDER | POS_SHOW | POS_ACTIVATE);
}

} // namespace

void CenterDialog(WindowHandle dialog) {
    WindowPos self = ScreenPosOf(dialog);
    int32_t x, y;
    if (serviceState.frameWindow != NO_WINDOW && IsWindowVisible(serviceState.frameWindow)) {
        WindowPos owner = ScreenPosOf(OwnerOf(dialog));
        x = owner.cx / 2 - self.cx / 2 + owner.x;
        y = owner.cy / 2 - self.cy / 2 + owner.y;
    } else {
        x = QuerySystemValue(SYSTEM_VALUE_SCREEN_WIDTH) / 2 - self.cx / 2;
        y = QuerySystemValue(SYSTEM_VALUE_SCREEN_HEIGHT) / 2 - self.cy / 2;
    }
    MoveOnScreen(dialog, self, x, y);
}

void PlaceDialogAtOwner(WindowHandle dialog, int32_t dx, int32_t dy) {
    WindowPos self = ScreenPosOf(dialog);
    WindowPos owner = ScreenPosOf(OwnerOf(dialog));
    MoveOnScreen(dialog, self, owner.x + dx, owner.y + owner.cy - self.cy + dy);
}
