// The request bridge between the worker and the interface thread: requests
// answered while the interface is busy in a modal loop, the load request's
// options, the thread test and posts a full queue refuses.

#include "tests/bridge/BridgeFixture.h"

#include "base/WindowMessages.h"
#include "platform/kernel/Process.h"
#include "platform/shell/Input.h"
#include "platform/shell/MessageBox.h"
#include "platform/shell/ShellError.h"
#include "tests/support/PoolReleaseAtEnd.h"
#include "tests/support/TypedKeys.h"

using namespace qrx;

namespace {

constexpr uint16_t OUTER = 210; // a dialog the interface runs itself
constexpr uint16_t INNER = 211; // a dialog the worker asks for

} // namespace

TEST_F(BridgeTest, ThreadTestTellsTheWorkerFromTheInterface) {
    serviceState.workerThread = 0;
    EXPECT_FALSE(OnWorkerThread()) << "no worker yet";
    bool onWorker = false;
    RunWorker([&] { onWorker = OnWorkerThread(); });
    EXPECT_TRUE(onWorker);
    EXPECT_FALSE(OnWorkerThread()) << "the interface thread";
}

TEST_F(BridgeTest, WorkerRequestIsAnsweredWhileTheInterfaceRunsAModalDialog) {
    answers[INNER] = 9;
    uint16_t dialogAnswer = 0, boxAnswer = 0;
    StartWorker([&] {
        WindowHandle outer = WaitShown(OUTER);
        ASSERT_NE(outer, NO_WINDOW);
        dialogAnswer = RequestDialogBox(NO_WINDOW, TestDialogProc, INNER, 5);
        std::thread person([] {
            WindowHandle box = WaitShown(302);
            EXPECT_TRUE(TypeKey("Enter", box));
        });
        boxAnswer = RequestMessageBox(frame, 302, "Service has been applied.", "Caption",
                                      MESSAGE_OK_CANCEL | MESSAGE_MOVABLE);
        person.join();
        PostMessage(outer, QM_COMMAND, 4, 0);
    });
    // The interface is inside the outer dialog's loop until the worker ends
    // it; the shell's error state is cleared after a dialog.
    SetShellError(SHELL_ERROR_INVALID_WINDOW);
    EXPECT_EQ(RequestDialogBox(frame, TestDialogProc, OUTER, 0), 4);
    WaitWorker();
    EXPECT_EQ(dialogAnswer, 9);
    EXPECT_EQ(boxAnswer, MESSAGE_RESULT_OK);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].id, INNER);
    EXPECT_TRUE(seen[1].otherOpen) << "answered inside the outer dialog's loop";
    EXPECT_EQ(seen[1].parameter, 5u);
    EXPECT_EQ(QueryShellError(), SHELL_ERROR_NONE);
}

TEST_F(BridgeTest, LoadRequestAnswersTheHandleAndRunsTheDialogAsItsOptionsSay) {
    struct Case {
        const char* name;
        uint16_t options;
        bool runsModally; // shown, its owner disabled, later requests inside its loop
        bool destroyedAfter;
    };
    const Case cases[] = {
        {"loaded only", 0, false, false},
        {"run modally", LOAD_DIALOG_PROCESS, true, false},
        {"run modally, then destroyed", LOAD_DIALOG_PROCESS | LOAD_DIALOG_DESTROY, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen.clear();
        answers[INNER] = 6;
        WindowHandle loaded = NO_WINDOW;
        uint16_t inner = 0;
        RunWorker([&] {
            loaded = RequestLoadDialog(frame, TestDialogProc, DLG_UPDATING_FILES, 3, c.options);
            inner = RequestDialogBox(NO_WINDOW, TestDialogProc, INNER, 0);
            SendMessage(loaded, UM_CLOSE, 0, 0);
        });
        ASSERT_NE(loaded, NO_WINDOW);
        EXPECT_EQ(inner, 6);
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0].owner, frame);
        EXPECT_EQ(seen[0].parameter, 3u);
        EXPECT_EQ(seen[1].otherOpen, c.runsModally);
        EXPECT_EQ(seen[1].frameEnabled, !c.runsModally);
        // The worker is done and this thread back in its own loop: the
        // modal loop has ended.
        EXPECT_EQ(IsWindow(loaded), !c.destroyedAfter);
        EXPECT_TRUE(IsWindowEnabled(frame));
        DestroyWindow(loaded);
    }
}

TEST_F(BridgeTest, RefusedPostIsRepeatedUntilTheQueueTakesIt) {
    constexpr int kPosts = 3 * DEFAULT_QUEUE_SIZE;
    std::atomic<int> posted{0};
    Drain();
    StartWorker([&] {
        for (int i = 0; i < kPosts; ++i) {
            EXPECT_TRUE(PostUntilAccepted(client, UM_REQUEST, 100 + i, 0));
            ++posted;
        }
    });
    // The worker fills the queue and then waits for room.
    while (posted < DEFAULT_QUEUE_SIZE)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(posted.load(), DEFAULT_QUEUE_SIZE);
    EXPECT_FALSE(PostMessage(client, UM_REQUEST, 999, 0)) << "the queue is full";
    WaitWorker();
    Drain();
    ASSERT_EQ(notices.size(), size_t(kPosts)) << "none lost";
    for (int i = 0; i < kPosts; ++i)
        EXPECT_EQ(LowWord(notices[i].mp1), 100 + i) << "in order";
}

TEST_F(BridgeTest, PostToAWindowThatIsGoneGivesUp) {
    WindowHandle gone = CreateWindow(DESKTOP_WINDOW, "BridgeClient", "", 0, 0, 0, 5, 5, NO_WINDOW,
                                     PLACE_TOP, 7, nullptr);
    DestroyWindow(gone);
    EXPECT_FALSE(PostUntilAccepted(gone, UM_STEP, 0, 0));
    EXPECT_FALSE(PostUntilAccepted(NO_WINDOW, UM_STEP, 0, 0));
}

TEST_F(BridgeTest, RequestWithoutTheMainWindowFailsAndSaysSo) {
    serviceState.clientWindow = NO_WINDOW;
    uint16_t dialog = 0, box = 0;
    WindowHandle loaded = 1;
    ::testing::internal::CaptureStderr();
    RunWorker([&] {
        dialog = RequestDialogBox(frame, TestDialogProc, INNER, 0);
        box = RequestMessageBox(frame, 302, "text", "caption", MESSAGE_OK);
        loaded = RequestLoadDialog(frame, TestDialogProc, DLG_WAIT, 34, 0);
    });
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(dialog, uint16_t(DIALOG_ERROR));
    EXPECT_EQ(box, MESSAGE_RESULT_ERROR);
    EXPECT_EQ(loaded, NO_WINDOW);
    EXPECT_NE(err.find("no main window"), std::string::npos) << err;
    EXPECT_TRUE(seen.empty());
}

TEST_F(BridgeTest, PostToAFullQueueOfTheCallingThreadIsHandedOverAtOnce) {
    // The interface may post to its own windows (a status line it logs);
    // waiting for room there would wait for itself.
    Drain();
    int accepted = 0;
    while (PostMessage(client, UM_REQUEST, 200 + accepted, 0))
        ++accepted;
    ASSERT_EQ(accepted, DEFAULT_QUEUE_SIZE);
    EXPECT_TRUE(PostUntilAccepted(client, UM_REQUEST, 300, 0));
    ASSERT_EQ(notices.size(), 1u) << "delivered before the queued ones";
    EXPECT_EQ(LowWord(notices[0].mp1), 300);
    Drain();
    EXPECT_EQ(notices.size(), size_t(DEFAULT_QUEUE_SIZE) + 1);
}
