/*
 * Checks shell services beside the controls themselves: integers from a machine's profile tables,
 * the task list, resources found by module, kind and id, and the list window that the system menu
 * opens. The profile test builds and loads a machine of its own, while the others run on the
 * ControlsTest fixture. Most checks pair a call that succeeds with near misses that must fail, and
 * several depend on the state left by the lines before them, so their order matters.
 */
#include "ControlsFixture.h"

#include "platform/shell/Frame.h"
#include "platform/shell/UserProfile.h"
#include "tests/support/MachineFixture.h"

using namespace qrx;

TEST(UserProfile, IntegersByApplicationAndKey) {
    MachineFixture m;
    m.Drive('C').Toml(
        "[profile.WX_ControlPanel]\nLogoDisplayTime = 3000\n[profile.Other]\nZero = 0\n");
    m.Load();
    struct Case {
        const char* application;
        const char* key;
        int32_t expected;
    };
    // The default passed below is -1, which no stored value equals, so a key stored as 0 is told
    // apart from a missing one.
    const Case cases[] = {
        {"WX_ControlPanel", "LogoDisplayTime", 3000},
        {"WX_ControlPanel", "Missing", -1},
        {"Other", "Zero", 0},
        {"NoSuchApplication", "LogoDisplayTime", -1},
        {"wx_controlpanel", "LogoDisplayTime", -1}, // names match exactly
        {nullptr, "LogoDisplayTime", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QueryProfileInt(c.application, c.key, -1), c.expected)
            << (c.application ? c.application : "(none)") << " " << c.key;
}

TEST_F(ControlsTest, TaskListEntries) {
    RegisterClass(anchor, "TaskWindow", DefaultWindowProc, 0, 0);
    WindowHandle a = CreateWindow(DESKTOP_WINDOW, "TaskWindow", "A", WIN_VISIBLE, 0, 0, 50, 50,
                                  NO_WINDOW, PLACE_TOP, 1, nullptr);
    WindowHandle b = CreateWindow(DESKTOP_WINDOW, "TaskWindow", "B", WIN_VISIBLE, 60, 0, 50, 50,
                                  NO_WINDOW, PLACE_TOP, 2, nullptr);
    // Only the first entry carries TASK_VISIBLE; the second differs in that flag alone, which
    // gives the counts of 1 and 2 below.
    TaskHandle ta = AddTask(a, 7, "Tool", TASK_VISIBLE | TASK_JUMPABLE);
    TaskHandle tb = AddTask(b, 7, "Hidden", TASK_JUMPABLE);
    // An entry needs a real window and a title; without either, AddTask answers 0 and the list
    // stays as it was, as the counts after it confirm.
    EXPECT_EQ(AddTask(0x7777, 7, "none", TASK_VISIBLE), 0u);
    EXPECT_EQ(AddTask(a, 7, nullptr, TASK_VISIBLE), 0u);
    ASSERT_NE(ta, 0u);
    EXPECT_EQ(QueryTasks(false).size(), 1u);
    EXPECT_EQ(QueryTasks(true).size(), 2u);
    EXPECT_TRUE(SetTaskTitle(ta, "Tool 2"));
    EXPECT_EQ(QueryTasks(false)[0].title, "Tool 2");
    // An entry left out of the visible list can still be switched to.
    EXPECT_TRUE(SwitchToTask(tb));
    EXPECT_EQ(QueryActiveWindow(), b);
    EXPECT_TRUE(RemoveTask(ta));
    EXPECT_FALSE(RemoveTask(ta));
    EXPECT_TRUE(QueryTasks(false).empty());
    // The second entry is never removed by hand: destroying its window takes it off the list, and
    // its old handle then no longer switches.
    DestroyWindow(b);
    EXPECT_TRUE(QueryTasks(true).empty());
    EXPECT_FALSE(SwitchToTask(tb));
}

TEST_F(ControlsTest, ResourcesByIdAndKind) {
    static const StringResource strings[] = {{16, "Restavo Service Facility"}, {22, "Products"}};
    EXPECT_TRUE(AddStringTable(OWN_MODULE, strings, 2));
    static const StringResource again[] = {{16, "other"}};
    EXPECT_FALSE(AddStringTable(OWN_MODULE, again, 1)); // the first stays
    char buffer[32];
    // The length returned leaves out the terminator: 24 characters here, and 7 when a buffer of 8
    // has to keep one byte for it.
    EXPECT_EQ(LoadString(OWN_MODULE, 16, buffer, sizeof buffer), 24);
    EXPECT_STREQ(buffer, "Restavo Service Facility");
    EXPECT_EQ(LoadString(OWN_MODULE, 16, buffer, 8), 7); // cut to the buffer
    EXPECT_STREQ(buffer, "Restavo");
    // A missing id also empties the buffer, so the text of the load before does not linger.
    EXPECT_EQ(LoadString(OWN_MODULE, 99, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(LoadString(5, 16, buffer, sizeof buffer), 0); // another module

    static const MenuTemplate menu{nullptr, 0};
    EXPECT_TRUE(AddMenuResource(OWN_MODULE, 1, &menu));
    EXPECT_FALSE(AddMenuResource(OWN_MODULE, 1, &menu));
    // The lookup returns the very address that was registered, so a template has to outlive its
    // registration; hence the statics.
    EXPECT_EQ(FindMenuResource(OWN_MODULE, 1), &menu);
    EXPECT_EQ(FindDialogResource(OWN_MODULE, 1), nullptr); // kinds are apart

    static const uint32_t pixels[6] = {1, 2, 3, 4, 5, 6};
    static const BitmapResource bitmap{3, 2, pixels, nullptr};
    // Has no pixels, only a path that cannot be opened; the failure shows when the bitmap is
    // loaded, as a handle of 0.
    static const BitmapResource broken{0, 0, nullptr, "/no/such/file.png"};
    AddBitmapResource(OWN_MODULE, 50, &bitmap);
    AddBitmapResource(OWN_MODULE, 51, &broken);
    BitmapHandle b = LoadBitmapResource(OWN_MODULE, 50);
    ASSERT_NE(b, 0u);
    int32_t w = 0, h = 0;
    QueryBitmapSize(b, &w, &h);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    DeleteBitmap(b);
    EXPECT_EQ(LoadBitmapResource(OWN_MODULE, 51), 0u);
    // Id 50 exists, but as a bitmap, so asking for a pointer finds nothing.
    EXPECT_EQ(LoadPointerResource(OWN_MODULE, 50), 0u);
}

TEST_F(ControlsTest, SwitchToFromTheSystemMenuShowsTheTaskList) {
    RegisterClass(anchor, "TaskClient", DefaultWindowProc, 0, 0);
    WindowHandle a = CreateStandardFrame(DESKTOP_WINDOW, WIN_VISIBLE,
                                         FRAME_TITLE_BAR | FRAME_SYSTEM_MENU | FRAME_TASK_LIST,
                                         "TaskClient", "First", 0, OWN_MODULE, 1, nullptr);
    WindowHandle b = CreateStandardFrame(DESKTOP_WINDOW, WIN_VISIBLE,
                                         FRAME_TITLE_BAR | FRAME_SYSTEM_MENU | FRAME_TASK_LIST,
                                         "TaskClient", "Second", 0, OWN_MODULE, 1, nullptr);
    // With the first frame active, the last check can pass only if choosing from the list really
    // switched windows.
    SetActiveWindow(a);
    std::string lines;
    Person([&] {
        WindowHandle list = WaitShown(TASK_LIST_WINDOW_ID);
        WindowHandle box = WindowFromId(list, 10);
        SendMessage(box, QM_SCRIPT_TEXT, PointerParam(&lines), 0);
        // Indexes count from 0, so 1 picks the line "Second"; Enter then confirms it.
        std::vector<int32_t> second = {1};
        SendMessage(box, QM_SCRIPT_SELECT, PointerParam(&second), 0);
        Key("Enter");
    });
    EXPECT_EQ(SendMessage(a, QM_SCRIPT_MENU, SYSTEM_COMMAND_TASK_LIST, 0), SCRIPT_MENU_DONE);
    Drain();
    // The person's callback writes `lines` through a reference, so it has to be finished before
    // the check reads it.
    TearDownPerson();
    EXPECT_EQ(lines, "First\nSecond");
    EXPECT_EQ(QueryActiveWindow(), b);
}
