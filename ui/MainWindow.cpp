#include "ui/MainWindow.h"

#include "base/MessageIds.h"
#include "base/MessageTable.h"
#include "base/PersonPort.h"
#include "base/ServiceState.h"
#include "base/WindowMessages.h"
#include "platform/shell/Controls.h"
#include "platform/shell/Messages.h"
#include "platform/shell/Paint.h"
#include "platform/shell/Queue.h"
#include "ui/Help.h"
#include "ui/MainMenu.h"

#include <algorithm>

using namespace qrx;

namespace {

constexpr uint16_t MSG_PRODUCTS = 22;
constexpr uint16_t MSG_SERVICE_BUTTON = 74;
constexpr uint16_t MSG_SELECT_BUTTON = 75;

// The frame is 497 by 320 units of a 640 by 480 screen.
constexpr int32_t FRAME_WIDTH_UNITS = 497;
constexpr int32_t FRAME_HEIGHT_UNITS = 320;

struct ClientSize {
    int32_t width;      // W
    int32_t height;     // H
    int32_t lineHeight; // L
    int32_t margin;     // m
};

// Takes the right and top edges as width and height, which relies on the rectangle starting at 0,
// 0. The margin is 1.6% of the height, cut to a whole number: 600 gives 9.
ClientSize SizeOf(WindowHandle client, PsHandle ps) {
    Rect rect;
    QueryWindowRect(client, &rect);
    FontMetrics metrics{};
    QueryFontMetrics(ps, &metrics);
    ClientSize size{rect.xRight, rect.yTop, metrics.maxBaselineExtent, 0};
    size.margin = int32_t(size.height * 0.016);
    return size;
}

// The width of the text's box in the client's presentation space.
int32_t TextBoxWidth(PsHandle ps, const char* text) {
    Point box[TEXTBOX_COUNT];
    QueryTextBox(ps, text, -1, box);
    return box[TEXTBOX_TOP_RIGHT].x - box[TEXTBOX_TOP_LEFT].x;
}

// Message 0 means no text, as for the list box. The client is both parent and owner, and a
// button's id is its menu command, so a press reaches HandleCommand like the menu item.
WindowHandle CreateChild(const char* className, uint16_t messageId, uint32_t style, int32_t x,
                         int32_t y, int32_t cx, int32_t cy, uint16_t id) {
    char text[1024] = "";
    if (messageId != 0)
        LoadMessage(messageId, sizeof text, text, nullptr, 0);
    return CreateWindow(serviceState.clientWindow, className, text, style, x, y, cx, cy,
                        serviceState.clientWindow, PLACE_TOP, id, nullptr);
}

// POS_SHOW matters for the heading and the list: they are created without WIN_VISIBLE and are
// shown when PaintMainWindow first places them.
void PlaceChild(WindowHandle child, int32_t x, int32_t y, int32_t cx, int32_t cy) {
    SetWindowPos(child, PLACE_TOP, x, y, cx, cy, POS_MOVE | POS_SIZE | POS_SHOW | POS_ZORDER);
}

// Sizes the frame where the shell placed it. The position kept is the
// top-left corner the person sees: y grows upwards, so keeping the
// bottom-left would push the title and menu bars off the screen.
void PlaceFrame(int32_t cx, int32_t cy) {
    WindowPos shell{};
    QueryWindowPos(serviceState.frameWindow, &shell);
    // The old top edge less the new height. With y 200, height 500 and a new height of 640, the
    // top stays at 700 and y becomes 60. A negative result becomes 0, so a frame too tall for that
    // top edge grows upwards instead of going below the screen.
    int32_t y = std::max(0, shell.y + shell.cy - cy);
    SetWindowPos(serviceState.frameWindow, PLACE_TOP, shell.x, y, cx, cy,
                 POS_MOVE | POS_SIZE | POS_SHOW | POS_ACTIVATE);
}

} // namespace

bool RegisterMainWindowClass(AnchorHandle anchor) {
    return RegisterClass(anchor, MAIN_WINDOW_CLASS, MAINWNDPROC, CLASS_SIZE_REDRAW, 0);
}

MResult MAINWNDPROC(WindowHandle window, MessageId msg, MParam mp1, MParam mp2) {
    switch (msg) {
    case QM_CREATE:
        // The logo opens once the message loop runs, not inside creation.
        PostMessage(window, QM_COMMAND, MAIN_ITEM_PRODUCT_INFORMATION, 0);
        return 0;
    case QM_COMMAND:
        HandleCommand(LowWord(mp1));
        return 0;
    case QM_PAINT:
        PaintMainWindow(window);
        return 0;
    // Notifications from the children, such as a selection in the list, need no action.
    case QM_CONTROL:
        return 0;
    case QM_CHAR:
        HandleKey(mp1, mp2);
        return 0;
    case QM_HELP_ERROR:
        HandleHelpError(uint32_t(mp1));
        return 0;
    case UM_REQUEST:
        HandleRequest(LowWord(mp1), ParamPointer<UiRequest>(mp2));
        return 0;
    case UM_START:
        LayOutMainWindow();
        return 0;
    default:
        return DefaultWindowProc(window, msg, mp1, mp2);
    }
}

void LayOutMainWindow() {
    // The frame is still hidden: the prompt is centred on the screen.
    PromptForDiskette(1, DSK_CHECK_LABEL, serviceState.frameWindow, MSG_INSERT_DISKETTE);

    float sx = float(QuerySystemValue(SYSTEM_VALUE_SCREEN_WIDTH)) / 640.0f;
    float sy = float(QuerySystemValue(SYSTEM_VALUE_SCREEN_HEIGHT)) / 480.0f;
    PlaceFrame(int32_t(FRAME_WIDTH_UNITS * sx), int32_t(FRAME_HEIGHT_UNITS * sy));
    serviceState.mainWindowReady = 1;

    WindowHandle client = serviceState.clientWindow;
    PsHandle ps = GetPS(client);
    ClientSize size = SizeOf(client, ps);
    char text[1024];
    LoadMessage(MSG_SERVICE_BUTTON, sizeof text, text, nullptr, 0);
    int32_t serviceTextWidth = TextBoxWidth(ps, text);
    LoadMessage(MSG_SELECT_BUTTON, sizeof text, text, nullptr, 0);
    int32_t selectTextWidth = TextBoxWidth(ps, text);
    ReleasePS(ps);

    int32_t W = size.width, H = size.height, L = size.lineHeight, m = size.margin;
    int32_t& cxS = serviceState.serviceButtonWidth;
    int32_t& cxD = serviceState.selectButtonWidth;
    int32_t& cyB = serviceState.buttonHeight;
    cxS = int32_t(float(serviceTextWidth) + 10 * sx);
    cyB = int32_t(10 * sy + float(L));
    serviceState.serviceButton =
        CreateChild(CLASS_BUTTON, MSG_SERVICE_BUTTON,
                    WIN_VISIBLE | WIN_DISABLED | WIN_TAB_STOP | WIN_GROUP | BUTTON_DEFAULT,
                    int32_t(W * 0.05), int32_t(H * 0.03), cxS, cyB, MAIN_ITEM_SERVICE);
    cxD = int32_t(float(selectTextWidth) + 10 * sx);
    serviceState.selectButton = CreateChild(
        CLASS_BUTTON, MSG_SELECT_BUTTON, WIN_VISIBLE | WIN_DISABLED, int32_t(W * 0.05 * 2.0) + cxS,
        int32_t(H * 0.03), cxD, cyB, MAIN_ITEM_SELECT_DIRECTORIES);
    serviceState.productsHeading =
        CreateChild(CLASS_STATIC, MSG_PRODUCTS, STATIC_TEXT, int32_t(W * 0.016), H - m - L,
                    int32_t(W * 0.968), L, 0);
    serviceState.productList = CreateChild(
        CLASS_LIST_BOX, 0,
        WIN_TAB_STOP | WIN_GROUP | LIST_MULTIPLE | LIST_HORIZONTAL_SCROLL | LIST_NO_ADJUST_HEIGHT,
        int32_t(W * 0.016), 2 * m + cyB, int32_t(W * 0.968), H - cyB - 4 * m - L, 0);

    // Before the phases, so that no Wait dialog covers it.
    SayHelpMissingOnceShown();
    PostQueueMessage(serviceState.workerQueue, CMD_INSPECT, 0, 0);
    PostQueueMessage(serviceState.workerQueue, CMD_SEARCH, 0, 0);
}

// The class is redrawn whole when sized, so a new size leads here and the children follow it
// without a size handler.
void PaintMainWindow(WindowHandle client) {
    Rect update;
    PsHandle ps = BeginPaint(client, &update);
    FillRect(ps, &update, SYSTEM_COLOR_WINDOW);
    ClientSize size = SizeOf(client, ps);
    int32_t W = size.width, H = size.height, L = size.lineHeight, m = size.margin;
    int32_t cxS = serviceState.serviceButtonWidth;
    int32_t cxD = serviceState.selectButtonWidth;
    int32_t cyB = serviceState.buttonHeight;

    PlaceChild(serviceState.productsHeading, int32_t(W * 0.016), H - m - L, int32_t(W * 0.968), L);
    // Not the creation formula: this one (0.06 H) is what the user sees.
    double t = (2.0 * H) * 0.03 + cyB;
    // With H 600, L 20, m 9 and cyB 40, t is 76 and the height 486, so the list ends at 562, one
    // margin below the heading at 571. The creation formula starts the list at 58 but ends it at
    // the same 562.
    PlaceChild(serviceState.productList, int32_t(W * 0.016), int32_t(t), int32_t(W * 0.968),
               int32_t(H - (2 * m + t + L)));
    PlaceChild(serviceState.serviceButton, int32_t(W * 0.05), int32_t(H * 0.03), cxS, cyB);
    PlaceChild(serviceState.selectButton, int32_t(W * 0.05 * 2.0) + cxS, int32_t(H * 0.03), cxD,
               cyB);
    EndPaint(ps);
}
