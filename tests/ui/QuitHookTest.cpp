// Whether a quit is honoured: silently refused while files are being
// replaced, asked about (message 17) otherwise, and honoured without a
// question after the tool's own quit once service is complete.

#include "tests/ui/MainWindowFixture.h"

#include "base/WindowMessages.h"
#include "platform/shell/Frame.h"
#include "platform/shell/Menu.h"
#include "tests/support/TypedKeys.h"
#include "ui/HelpTable.h"
#include "ui/MainMenu.h"
#include "ui/QuitHook.h"

#include <chrono>
#include <cstdlib>
#include <thread>

using namespace qrx;

namespace {

struct QuitTrigger {
    const char* name;
    void (*act)();
};

void ChooseExit() {
    SendMessage(WindowFromId(serviceState.frameWindow, FRAME_ID_MENU), QM_MENU_CHOOSE,
                MAIN_ITEM_EXIT, 0);
}

void PressKey(const char* name) {
    EXPECT_TRUE(TypeKey(name, serviceState.frameWindow)) << name;
}

// Exit from the menu, its accelerator F3, and the frame's Close (Alt+F4
// through the system menu's keys).
const QuitTrigger TRIGGERS[] = {
    {"Exit", ChooseExit},
    {"F3", [] { PressKey("F3"); }},
    {"Close", [] { PressKey("Alt+F4"); }},
};

} // namespace

TEST_F(MainWindowTest, QuitWhileFilesAreReplacedIsDroppedSilently) {
    Begin();
    ASSERT_TRUE(ReachReady());
    serviceState.exitAllowed = 0;
    // An end here fails the test program (the fixture's exit routine).
    for (const QuitTrigger& t : TRIGGERS)
        EXPECT_TRUE(ShowsNothing(HELP_ID_EXIT_QUESTION, t.act)) << t.name;
    // Not even the tool's own quit ends the run meanwhile.
    PostMessage(serviceState.frameWindow, QM_QUIT, 1, 0);
    PumpFor(100);
    EXPECT_TRUE(IsWindowVisible(serviceState.frameWindow));
}

TEST_F(MainWindowTest, QuitAsksFirstAndCancelKeepsTheToolRunning) {
    Begin();
    ASSERT_TRUE(ReachReady());
    for (const QuitTrigger& t : TRIGGERS) {
        std::string text;
        ASSERT_TRUE(ShowsAndAnswer(HELP_ID_EXIT_QUESTION, "Esc", t.act, &text)) << t.name;
        EXPECT_NE(text.find("Exit Restavo Service Facility."), std::string::npos) << text;
        PumpFor(50);
        EXPECT_TRUE(IsWindowVisible(serviceState.frameWindow)) << t.name;
    }
}

// The service run may begin while the question is up: OK then ends nothing.
TEST_F(MainWindowTest, QuitAnsweredAfterTheServiceRunBeganIsDropped) {
    Begin();
    ASSERT_TRUE(ReachReady());
    std::atomic<bool> answered{false};
    Person([&] {
        WindowHandle box = WaitShown(HELP_ID_EXIT_QUESTION);
        serviceState.exitAllowed = 0;
        Answer(box, "Enter");
        answered = true;
    });
    ChooseExit();
    Pump([&] { return answered && Shown(HELP_ID_EXIT_QUESTION) == NO_WINDOW; });
    TearDownPerson();
    PumpFor(50);
    EXPECT_TRUE(IsWindowVisible(serviceState.frameWindow)) << "the run goes on";
}

// The child says why it did not end as it should by its status: 3 not
// ready, 4 not ended, 5 the message's text not seen, 6 asked to exit.
TEST_F(MainWindowTest, ServiceDoneTellsAndEndsTheProcessWithZeroWithoutAQuestion) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Begin({.transcript = true});
            if (!ReachReady())
                std::exit(3);
            ExpectRunEnd();
            Person([this] {
                WindowHandle box = WaitShown(HELP_ID_SERVICE_DONE);
                if (WindowTexts(box).find("Restavo service has been successfully applied.") ==
                    std::string::npos)
                    std::_Exit(5);
                Answer(box, "Enter");
                // Still there when the process ends: a finished thread
                // nobody joined is a leak to the thread checker.
                std::this_thread::sleep_for(std::chrono::seconds(30));
            });
            PostRequest(REQ_SERVICE_DONE);
            PumpFor(5000);
            std::exit(Transcript().find("#304") == std::string::npos ? 4 : 6);
        },
        ::testing::ExitedWithCode(0), "");
}

// The real end: the process exits with 0 once the question is answered OK,
// whichever way the quit was asked for.
TEST_F(MainWindowTest, HonouredQuitEndsTheProcessWithZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const QuitTrigger& t : TRIGGERS) {
        EXPECT_EXIT(
            {
                Begin();
                if (!ReachReady())
                    std::exit(3);
                ExpectRunEnd();
                Person([] {
                    Answer(WaitShown(HELP_ID_EXIT_QUESTION), "Enter");
                    // Still there when the process ends: a finished thread
                    // nobody joined is a leak to the thread checker.
                    std::this_thread::sleep_for(std::chrono::seconds(30));
                });
                t.act();
                PumpFor(5000);
                std::exit(4);
            },
            ::testing::ExitedWithCode(0), "")
            << t.name;
    }
}

// F3 during the preparation, the question left open, and then the service
// completes: the tool's own quit ends the process even so, with 0, and
// does not wait for the forgotten question.
TEST_F(MainWindowTest, ServiceDoneEndsTheProcessWhileTheExitQuestionIsOpen) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Begin();
            if (!ReachReady())
                std::exit(3);
            ExpectRunEnd();
            Person([] {
                if (WaitShown(HELP_ID_EXIT_QUESTION) == NO_WINDOW)
                    std::exit(5);
                PostRequest(REQ_SERVICE_DONE);
                Answer(WaitShown(HELP_ID_SERVICE_DONE), "Enter");
                // The interface sits in the question's loop: the end, if
                // it does not come, is told from here.
                std::this_thread::sleep_for(std::chrono::seconds(5));
                std::_Exit(4);
            });
            PressKey("F3");
            PumpFor(30000);
            std::_Exit(6);
        },
        ::testing::ExitedWithCode(0), "");
}
