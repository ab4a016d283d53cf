/*
 * Shows the product information with the logo, both as the start-up logo and from the Help menu.
 * serviceState.firstLogo tells the two apart: only the first showing can close by itself, and its
 * closing posts UM_START, which sets the main window going. Timer, buttons and the zero setting
 * all end in QM_COMMAND and so in Close.
 */
#include "ui/ProductInfoDialog.h"

#include "base/ServiceState.h"
#include "base/WindowMessages.h"
#include "platform/shell/Dialog.h"
#include "platform/shell/Messages.h"
#include "platform/shell/Paint.h"
#include "platform/shell/Queue.h"
#include "platform/shell/UserProfile.h"
#include "platform/shell/Window.h"
#include "ui/Artwork.h"
#include "ui/DialogPlacement.h"
#include "ui/DialogTemplates.h"

using namespace qrx;

namespace {

void Initialize(WindowHandle dialog) {
    if (serviceState.firstLogo != 0) {
        // The profile sets how long the first logo stays: 0 closes it through a posted command, a
        // positive value starts the timer with that time, and a negative one, including the
        // default -1 for a missing entry, leaves it up until the person closes it.
        int32_t time = QueryProfileInt(LOGO_PROFILE_APPLICATION, LOGO_PROFILE_KEY, -1);
        if (time == 0)
            PostMessage(dialog, QM_COMMAND, 0, 0);
        else if (time > 0)
            StartTimer(AnchorOfWindow(dialog), dialog, LOGO_TIMER, uint32_t(time));
    }
    CenterDialog(dialog);
}

void Close(WindowHandle dialog) {
    StopTimer(AnchorOfWindow(dialog), dialog, LOGO_TIMER);
    DismissDialog(dialog, 1);
    if (serviceState.firstLogo != 0) {
        // The main window lays itself out and starts the phases on this.
        PostMessage(serviceState.clientWindow, UM_START, 0, 0);
        // Cleared so that a later showing from the menu does not post UM_START again and create
        // the children a second time.
        serviceState.firstLogo = 0;
    }
}

// The logo centred across the dialog and between the name line and the
// dialog's top edge.
void PaintLogo(WindowHandle dialog) {
    BitmapHandle logo = LoadBitmapResource(OWN_MODULE, BITMAP_LOGO);
    if (logo == 0)
        return;
    int32_t width = 0, height = 0;
    QueryBitmapSize(logo, &width, &height);
    Rect window;
    QueryWindowRect(dialog, &window);
    WindowPos name{};
    QueryWindowPos(DialogItem(dialog, ITEM_MESSAGE), &name);
    auto half = [](int32_t value) { return int32_t(uint16_t(value) >> 1); };
    // In a dialog 400 wide and 300 high, with the name line at 100, a logo of 300 by 120 goes to x
    // 50 and y 100 + 40 = 140.
    Point at{half(window.xRight - width), name.y + half(window.yTop - height - name.y)};
    PsHandle ps = GetPS(dialog);
    SetColor(ps, COLOR_BLACK);
    SetBackColor(ps, SYSTEM_COLOR_DIALOG_BACKGROUND);
    DrawBitmap(ps, logo, at);
    ReleasePS(ps);
    DeleteBitmap(logo);
}

} // namespace

MResult ProductInfoDialog(WindowHandle dialog, MessageId msg, MParam mp1, MParam mp2) {
    switch (msg) {
    case QM_INIT_DIALOG:
        Initialize(dialog);
        return 0;
    case QM_TIMER:
        // Another timer's message leaves the switch and goes to the default procedure.
        if (LowWord(mp1) != LOGO_TIMER)
            break;
        PostMessage(dialog, QM_COMMAND, 0, 0);
        return 0;
    case QM_COMMAND:
        // The command id is not looked at: any command closes the dialog.
        Close(dialog);
        return 0;
    case QM_PAINT: {
        MResult painted = DefaultDialogProc(dialog, msg, mp1, mp2);
        // Drawn after the default painting, which would otherwise cover the logo.
        PaintLogo(dialog);
        return painted;
    }
    default:
        break;
    }
    return DefaultDialogProc(dialog, msg, mp1, mp2);
}
