// Where the main window and its four children go: the frame scaled from
// 497 x 320 of a 640 x 480 screen, the children first at their creation
// places, then at each paint at the places the client's size gives.

#include "tests/ui/MainWindowFixture.h"

#include "base/WindowMessages.h"
#include "platform/shell/Controls.h"
#include "platform/shell/Paint.h"
#include "ui/MainWindow.h"

#include <string>

using namespace qrx;

namespace {

struct Place {
    int32_t x, y, cx, cy;
    bool operator==(const Place&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Place& b) {
    return out << "(" << b.x << ", " << b.y << ", " << b.cx << " x " << b.cy << ")";
}

Place PlaceOf(WindowHandle window) {
    WindowPos p{};
    QueryWindowPos(window, &p);
    return {p.x, p.y, p.cx, p.cy};
}

// What the layout is computed from, measured here the way a person with
// the formulas in hand would: the screen's scale, the client's size, its
// font's line height and the button texts' widths.
struct Inputs {
    float sx, sy;
    int32_t W, H, L, m;
    int32_t serviceText, selectText;
};

Inputs Measure() {
    Inputs in{};
    in.sx = float(ScreenWidth()) / 640.0f;
    in.sy = float(ScreenHeight()) / 480.0f;
    Rect r;
    QueryWindowRect(serviceState.clientWindow, &r);
    in.W = r.xRight;
    in.H = r.yTop;
    PsHandle ps = GetPS(serviceState.clientWindow);
    FontMetrics metrics{};
    QueryFontMetrics(ps, &metrics);
    in.L = metrics.maxBaselineExtent;
    Point box[TEXTBOX_COUNT];
    QueryTextBox(ps, "~Service", -1, box);
    in.serviceText = box[TEXTBOX_TOP_RIGHT].x - box[TEXTBOX_TOP_LEFT].x;
    QueryTextBox(ps, "Select ~directories", -1, box);
    in.selectText = box[TEXTBOX_TOP_RIGHT].x - box[TEXTBOX_TOP_LEFT].x;
    ReleasePS(ps);
    in.m = int32_t(in.H * 0.016);
    return in;
}

struct Layout {
    Place heading, list, service, select;
};

// The button sizes come from LayOutMainWindow's screen and stay.
struct Buttons {
    int32_t cxS, cxD, cyB;
};

Buttons ButtonSizes(const Inputs& in) {
    return {int32_t(float(in.serviceText) + 10 * in.sx), int32_t(float(in.selectText) + 10 * in.sx),
            int32_t(10 * in.sy + float(in.L))};
}

Layout AtCreation(const Inputs& in, const Buttons& b) {
    Layout l;
    l.service = {int32_t(in.W * 0.05), int32_t(in.H * 0.03), b.cxS, b.cyB};
    l.select = {int32_t(in.W * 0.05 * 2.0) + b.cxS, int32_t(in.H * 0.03), b.cxD, b.cyB};
    l.heading = {int32_t(in.W * 0.016), in.H - in.m - in.L, int32_t(in.W * 0.968), in.L};
    l.list = {int32_t(in.W * 0.016), 2 * in.m + b.cyB, int32_t(in.W * 0.968),
              in.H - b.cyB - 4 * in.m - in.L};
    return l;
}

Layout AtPaint(const Inputs& in, const Buttons& b) {
    Layout l = AtCreation(in, b);
    double t = (2 * in.H) * 0.03 + b.cyB;
    l.list = {int32_t(in.W * 0.016), int32_t(t), int32_t(in.W * 0.968),
              int32_t(in.H - (2 * in.m + t + in.L))};
    return l;
}

void ExpectLayout(const Layout& expected, const std::string& when) {
    EXPECT_EQ(PlaceOf(serviceState.productsHeading), expected.heading) << when << ": heading";
    EXPECT_EQ(PlaceOf(serviceState.productList), expected.list) << when << ": list";
    EXPECT_EQ(PlaceOf(serviceState.serviceButton), expected.service) << when << ": Service";
    EXPECT_EQ(PlaceOf(serviceState.selectButton), expected.select) << when << ": Select";
}

} // namespace

TEST_F(MainWindowTest, LayoutFollowsTheScreenAndTheClient) {
    struct Case {
        int32_t width, height;
        Place frame;
    };
    const Case cases[] = {
        {640, 480, {0, 0, 497, 320}},
        // 1.6 and 1.6: the products are cut, not rounded (795.2 and 512.0...).
        {1024, 768, {0, 0, 795, 512}},
        {800, 600, {0, 0, 621, 400}},
    };
    for (const Case& c : cases) {
        std::string name = std::to_string(c.width) + " x " + std::to_string(c.height);
        Options options;
        options.screenWidth = c.width;
        options.screenHeight = c.height;
        options.worker = [](MessageId) {}; // the phases report nothing here
        Begin(options);
        // Start-up's logo is not run: the layout is looked at before any paint.
        serviceState.firstLogo = 0;
        Place shell = PlaceOf(serviceState.frameWindow);
        LayOutMainWindow();
        Place frame = PlaceOf(serviceState.frameWindow);
        EXPECT_EQ(frame.cx, c.frame.cx) << name;
        EXPECT_EQ(frame.cy, c.frame.cy) << name;
        // Where the shell put it, as the person sees it: the top-left corner
        // stays, so the title and the menu bar stay on the screen.
        EXPECT_EQ(frame.x, shell.x) << name;
        EXPECT_EQ(frame.y + frame.cy, shell.y + shell.cy) << name;
        EXPECT_LE(frame.y + frame.cy, c.height) << name;
        EXPECT_TRUE(IsWindowVisible(serviceState.frameWindow)) << name;
        EXPECT_EQ(serviceState.mainWindowReady.load(), 1) << name;

        Inputs in = Measure();
        Buttons buttons = ButtonSizes(in);
        ExpectLayout(AtCreation(in, buttons), name + ", created");
        EXPECT_FALSE(IsWindowVisible(serviceState.productsHeading)) << name;
        EXPECT_FALSE(IsWindowVisible(serviceState.productList)) << name;
        EXPECT_TRUE(IsWindowVisible(serviceState.serviceButton)) << name;
        EXPECT_FALSE(IsWindowEnabled(serviceState.serviceButton)) << name;
        EXPECT_FALSE(IsWindowEnabled(serviceState.selectButton)) << name;

        PaintPending();
        ExpectLayout(AtPaint(in, buttons), name + ", painted");
        EXPECT_TRUE(IsWindowVisible(serviceState.productsHeading)) << name;
        EXPECT_TRUE(IsWindowVisible(serviceState.productList)) << name;

        // A new size: the children follow at the next paint, the buttons
        // keep their widths.
        SetWindowPos(serviceState.frameWindow, PLACE_TOP, 0, 0, frame.cx + 90, frame.cy + 70,
                     POS_SIZE);
        Inputs resized = Measure();
        ASSERT_GT(resized.W, in.W) << name;
        PaintPending();
        ExpectLayout(AtPaint(resized, buttons), name + ", resized");
        TearDown();
    }
}

// LayOutMainWindow starts the phases: inspect, then search.
TEST_F(MainWindowTest, FirstLogoLaysOutAndStartsInspectThenSearch) {
    Options options;
    options.toml = ""; // no logo time: the logo stays until OK
    options.worker = [](MessageId) {};
    Begin(options);
    // Created, the window has only posted the logo: it opens from the loop.
    EXPECT_EQ(Shown(200), NO_WINDOW);
    ASSERT_TRUE(ShowsAndAnswer(200, "Enter", [] {}));
    ASSERT_TRUE(Pump([&] { return worker.Commands().size() == 2; }));
    EXPECT_EQ(worker.Commands(), (std::vector<MessageId>{CMD_INSPECT, CMD_SEARCH}));
    EXPECT_NE(serviceState.productList, NO_WINDOW);
    EXPECT_TRUE(IsWindowVisible(serviceState.frameWindow));

    // Product information later shows the logo again and starts nothing.
    WindowHandle list = serviceState.productList;
    ASSERT_TRUE(ShowsAndAnswer(
        200, "Enter", [] { PostMessage(serviceState.clientWindow, QM_COMMAND, 64096, 0); }));
    PumpFor(50);
    EXPECT_EQ(worker.Commands().size(), 2u);
    EXPECT_EQ(serviceState.productList, list);
}
