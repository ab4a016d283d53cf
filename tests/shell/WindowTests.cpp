/*
 * Checks windows from creation to destruction: the messages they get, how they relate, their
 * geometry, text, classes and repainting. Most tests build a few windows of one tracking class,
 * whose procedure writes down the messages it receives, and compare that record or the state
 * queries with what is expected. The record is shared by all windows, so its order across windows
 * is checked too.
 */
#include "tests/support/ShellFixture.h"

#include <string>
#include <thread>
#include <vector>

using namespace qrx;

namespace {

// Filled by Tracker and emptied in SetUp; tests clear it again where the creation messages would
// be in the way.
std::vector<std::string> g_events;

MResult Tracker(WindowHandle w, MessageId msg, MParam mp1, MParam mp2) {
    std::string id = std::to_string(WindowId(w));
    switch (msg) {
    case QM_CREATE:
        g_events.push_back("create " + id);
        // The id is read from the creation parameters that mp2 points to. A non-zero answer makes
        // CreateWindow fail, which gives tests a window that refuses to exist.
        return ParamPointer<const CreateParams>(mp2)->id == 99 ? 1 : 0; // 99 refuses
    case QM_DESTROY:
        g_events.push_back("destroy " + id);
        return 0;
    case QM_SIZE:
        // The new size is packed in mp2, width in the low word and height in the high word.
        g_events.push_back("size " + id + " " + std::to_string(LowWord(mp2)) + "x" +
                           std::to_string(HighWord(mp2)));
        return 0;
    case QM_SHOW:
        g_events.push_back(std::string(mp1 ? "show " : "hide ") + id);
        return 0;
    case QM_TEXT_CHANGED:
        g_events.push_back("text " + id);
        return 0;
    }
    return DefaultWindowProc(w, msg, mp1, mp2);
}

class WindowTest : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        // The base set-up comes first because registering uses its anchor. The last argument
        // reserves 8 bytes of window words, whose limits RelationsIdsAndWords tests.
        RegisterClass(anchor, "Tracker", Tracker, CLASS_SIZE_REDRAW, 8);
        g_events.clear();
    }
    WindowHandle Make(WindowHandle parent, uint16_t id, uint32_t style = WIN_VISIBLE,
                      WindowHandle owner = NO_WINDOW) {
        return CreateWindow(parent, "Tracker", "", style, 10, 10, 40, 30, owner, PLACE_TOP, id,
                            nullptr);
    }
};

} // namespace

TEST_F(WindowTest, CreationDestructionAndTheirMessages) {
    WindowHandle frame = Make(DESKTOP_WINDOW, 1);
    WindowHandle child = Make(frame, 2);
    WindowHandle owned = Make(DESKTOP_WINDOW, 3, WIN_VISIBLE, frame);
    EXPECT_EQ(Make(frame, 99), NO_WINDOW) << "a create answered non-zero refuses";
    // The refused window gets a destroy after its create but no show, since showing comes only
    // after the create is accepted.
    EXPECT_EQ(g_events,
              (std::vector<std::string>{"create 1", "show 1", "create 2", "show 2", "create 3",
                                        "show 3", "create 99", "destroy 99"}));
    EXPECT_EQ(CreateWindow(frame, "NoSuchClass", "", 0, 0, 0, 1, 1, 0, PLACE_TOP, 5, nullptr),
              NO_WINDOW);
    g_events.clear();
    ASSERT_TRUE(DestroyWindow(frame));
    EXPECT_EQ(g_events, (std::vector<std::string>{"destroy 1", "destroy 2", "destroy 3"}))
        << "the window first, then its children and the windows it owns";
    // Only the frame was destroyed by name: 2 went as its child and 3, a window on the desktop,
    // because the frame owns it.
    EXPECT_FALSE(IsWindow(frame) || IsWindow(child) || IsWindow(owned));
    EXPECT_FALSE(DestroyWindow(frame));
    EXPECT_FALSE(DestroyWindow(DESKTOP_WINDOW));
}

TEST_F(WindowTest, DestroyAskedFromAnotherThreadRunsOnTheOwner) {
    WindowHandle frame = Make(DESKTOP_WINDOW, 1);
    bool answer = false;
    std::thread other([&] { answer = DestroyWindow(frame); });
    // The other thread's call needs this thread, the window's owner, to handle messages, so the
    // loop has to run before the join; joining first would leave both waiting.
    while (IsWindow(frame)) {
        QueueMessage m;
        if (PeekMessage(anchor, &m, PEEK_REMOVE))
            DispatchMessage(anchor, &m);
    }
    other.join();
    // Read only after the join, which makes the other thread's write visible here.
    EXPECT_TRUE(answer);
    EXPECT_EQ(g_events.back(), "destroy 1");
}

TEST_F(WindowTest, RelationsIdsAndWords) {
    WindowHandle frame = Make(DESKTOP_WINDOW, 1);
    WindowHandle a = Make(frame, 7);
    // Parent and owner are separate relations: b lies in the frame next to a, yet a owns it.
    WindowHandle b = Make(frame, 8, WIN_VISIBLE, a);
    EXPECT_EQ(ParentOf(b), frame);
    EXPECT_EQ(OwnerOf(b), a);
    EXPECT_EQ(FirstChild(frame), b) << "the newest is on top";
    EXPECT_EQ(NextSibling(b), a);
    EXPECT_EQ(PreviousSibling(a), b);
    EXPECT_EQ(NextSibling(a), NO_WINDOW);
    EXPECT_EQ(WindowFromId(frame, 7), a);
    EXPECT_EQ(WindowFromId(frame, 9), NO_WINDOW);
    EXPECT_EQ(TopLevelOf(b), frame);
    EXPECT_TRUE(IsDescendant(b, frame));
    EXPECT_FALSE(IsDescendant(frame, b));
    EXPECT_FALSE(SetParent(frame, b)) << "no loops";
    char name[16];
    ASSERT_TRUE(WindowClassName(a, name, sizeof name));
    EXPECT_STREQ(name, "Tracker");

    // Offsets count 4 to a word, so 8 bytes give words at 0 and 4, but each holds a full pointer:
    // this value needs 44 bits.
    EXPECT_TRUE(SetWindowWord(a, 4, 0xABCDEF12345));
    EXPECT_EQ(QueryWindowWord(a, 4), uintptr_t(0xABCDEF12345)) << "a word holds a host pointer";
    EXPECT_FALSE(SetWindowWord(a, 8, 1)) << "past the class's 8 bytes";
    EXPECT_FALSE(SetWindowWord(a, 2, 1)) << "not a word boundary";
    EXPECT_EQ(QueryWindowWord(a, 8), 0u);
}

TEST_F(WindowTest, GeometryTextAndVisibility) {
    WindowHandle frame = Make(DESKTOP_WINDOW, 1);
    WindowHandle child = Make(frame, 2);
    g_events.clear();
    ASSERT_TRUE(SetWindowPos(child, NO_WINDOW, 5, 6, 20, 10, POS_MOVE | POS_SIZE));
    // The same call again succeeds but changes nothing, so no second size message may follow.
    ASSERT_TRUE(SetWindowPos(child, NO_WINDOW, 5, 6, 20, 10, POS_MOVE | POS_SIZE));
    EXPECT_EQ(g_events, (std::vector<std::string>{"size 2 20x10"})) << "sized once";
    WindowPos pos;
    ASSERT_TRUE(QueryWindowPos(child, &pos));
    EXPECT_EQ(std::vector<int32_t>({pos.x, pos.y, pos.cx, pos.cy}),
              std::vector<int32_t>({5, 6, 20, 10}));
    Rect r;
    ASSERT_TRUE(QueryWindowRect(child, &r));
    // A window's rectangle is in its own coordinates and starts at 0, 0 wherever the window lies.
    EXPECT_EQ(std::vector<int32_t>({r.xLeft, r.yBottom, r.xRight, r.yTop}),
              std::vector<int32_t>({0, 0, 20, 10}));
    Point p{1, 2};
    ASSERT_TRUE(MapWindowPoints(child, DESKTOP_WINDOW, &p, 1));
    // The frame is at 10, 10 and the child at 5, 6 within it, so the point 1, 2 becomes 16, 18.
    // The next check finds the child at that point, while 12, 12 is in the frame but short of the
    // child's corner at 15, 16.
    EXPECT_EQ(p.x, 10 + 5 + 1);
    EXPECT_EQ(p.y, 10 + 6 + 2);
    EXPECT_EQ(WindowFromPoint(DESKTOP_WINDOW, Point{16, 18}), child);
    EXPECT_EQ(WindowFromPoint(DESKTOP_WINDOW, Point{12, 12}), frame);

    ASSERT_TRUE(SetWindowText(child, "Products"));
    char text[4];
    // Four bytes hold three characters and the closing null; the stored text keeps its full length
    // of 8.
    EXPECT_EQ(QueryWindowText(child, text, sizeof text), 3) << "cut to the buffer";
    EXPECT_STREQ(text, "Pro");
    EXPECT_EQ(QueryWindowTextLength(child), 8);

    ShowWindow(frame, false);
    EXPECT_FALSE(IsWindowVisible(child)) << "a hidden parent hides its children";
    // The child's own style bit stays set while its parent is hidden, and only the frame gets a
    // hide message, as the record at the end shows.
    EXPECT_TRUE(WindowStyle(child) & WIN_VISIBLE);
    EXPECT_EQ(WindowFromPoint(DESKTOP_WINDOW, Point{16, 18}), DESKTOP_WINDOW);
    EXPECT_TRUE(EnableWindow(child, false));
    EXPECT_FALSE(IsWindowEnabled(child));
    EXPECT_EQ(QuerySystemValue(SYSTEM_VALUE_SCREEN_WIDTH), 160);
    EXPECT_EQ(QuerySystemValue(SYSTEM_VALUE_SCREEN_HEIGHT), 120);
    EXPECT_EQ(g_events, (std::vector<std::string>{"size 2 20x10", "text 2", "hide 1"}));
}

TEST_F(WindowTest, ClassesAreRegisteredOncePerProcedure) {
    // The procedure decides, not the style: this call leaves out CLASS_SIZE_REDRAW and still
    // succeeds, while another procedure under the same name is refused.
    EXPECT_TRUE(RegisterClass(anchor, "Tracker", Tracker, 0, 8)) << "again, same procedure";
    EXPECT_FALSE(RegisterClass(anchor, "Tracker", DefaultWindowProc, 0, 0));
    EXPECT_FALSE(RegisterClass(anchor, "", Tracker, 0, 0));
    EXPECT_EQ(ClassProcedure("Tracker"), &Tracker);
    EXPECT_EQ(ClassProcedure("Nobody"), nullptr);
}

TEST_F(WindowTest, InvalidationCollectsAndPaintClearsIt) {
    WindowHandle frame = Make(DESKTOP_WINDOW, 1);
    // A new visible window has painting to do; it must be done first, or the update rectangle
    // would not be empty.
    Drain();
    Rect r;
    EXPECT_FALSE(QueryUpdateRect(frame, &r));
    Rect a{1, 1, 5, 5}, b{10, 10, 12, 20};
    InvalidateRect(frame, &a, false);
    InvalidateRect(frame, &b, false);
    ASSERT_TRUE(QueryUpdateRect(frame, &r));
    // The two areas are merged into the smallest rectangle around both, so it also covers the
    // space between them.
    EXPECT_EQ(std::vector<int32_t>({r.xLeft, r.yBottom, r.xRight, r.yTop}),
              std::vector<int32_t>({1, 1, 12, 20}));
    QueueMessage m;
    ASSERT_TRUE(PeekMessage(anchor, &m, PEEK_REMOVE));
    EXPECT_EQ(m.msg, QM_PAINT);
    EXPECT_EQ(m.window, frame);
    DispatchMessage(anchor, &m); // the default procedure paints nothing, validates
    EXPECT_FALSE(QueryUpdateRect(frame, &r));
    // Two invalidations gave one paint message, and once the area is validated no further one
    // comes.
    EXPECT_FALSE(PeekMessage(anchor, &m, PEEK_REMOVE));
}
