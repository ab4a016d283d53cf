// A modal dialog run on the interface thread on behalf of a worker thread
// while another modal dialog is up: the way the request bridge works.

#include "ControlsFixture.h"

#include "platform/shell/Dialog.h"
#include "platform/shell/Frame.h"

#include <atomic>
#include <future>

using namespace qrx;

namespace {

constexpr MessageId UM_RUN_DIALOG = QM_USER + 1;

const DialogItemTemplate ITEMS[] = {
    {CLASS_BUTTON, 1, "~OK", 10, 10, 40, 13, WIN_VISIBLE | WIN_TAB_STOP | BUTTON_DEFAULT},
    {CLASS_BUTTON, 2, "Cancel", 60, 10, 40, 13, WIN_VISIBLE | WIN_TAB_STOP},
};
const DialogTemplate FIRST{"First", 0,     0, 120, 40, FRAME_TITLE_BAR | FRAME_DIALOG_BORDER,
                           0,       ITEMS, 2};
const DialogTemplate SECOND{"Second", 40,    40, 120, 40, FRAME_TITLE_BAR | FRAME_DIALOG_BORDER,
                            0,        ITEMS, 2};

// The worker's request: run dialog 702 and hand back its result.
struct Request {
    std::promise<uint32_t> done;
};

MResult ClientProc(WindowHandle window, MessageId msg, MParam mp1, MParam mp2) {
    if (msg == UM_RUN_DIALOG) {
        auto* request = ParamPointer<Request>(mp1);
        WindowHandle frame = ParentOf(window);
        request->done.set_value(
            DialogBox(DESKTOP_WINDOW, frame, nullptr, OWN_MODULE, 702, nullptr));
        return 0;
    }
    return DefaultWindowProc(window, msg, mp1, mp2);
}

} // namespace

TEST_F(ControlsTest, ModalDialogForAnotherThreadWhileAModalDialogIsUp) {
    AddDialogResource(OWN_MODULE, 701, &FIRST);
    AddDialogResource(OWN_MODULE, 702, &SECOND);
    RegisterClass(anchor, "ModalClient", ClientProc, 0, 0);
    WindowHandle client = NO_WINDOW;
    WindowHandle frame =
        CreateStandardFrame(DESKTOP_WINDOW, WIN_VISIBLE, FRAME_TITLE_BAR | FRAME_SIZE_BORDER,
                            "ModalClient", "Main", 0, OWN_MODULE, 1, &client);
    ASSERT_NE(frame, NO_WINDOW);
    std::atomic<bool> frameDisabledDuringSecond{false}, firstDisabledDuringSecond{true},
        frameDisabledAfterSecond{false};
    std::atomic<uint32_t> workerResult{0};
    std::thread worker([&] {
        // The worker waits for the first dialog, asks for the second and
        // blocks until the interface thread has run it.
        if (!WaitShown(701))
            return;
        Request request;
        std::future<uint32_t> answer = request.done.get_future();
        while (!PostMessage(client, UM_RUN_DIALOG, PointerParam(&request), 0))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        workerResult = answer.get();
    });
    Person([&] {
        WindowHandle second = WaitShown(702);
        if (!second)
            return;
        frameDisabledDuringSecond = !IsWindowEnabled(frame);
        firstDisabledDuringSecond = !IsWindowEnabled(Shown(701));
        InjectClickOn(DialogItem(second, 2)); // Cancel
        WaitUntil([] { return Shown(702) == NO_WINDOW; });
        frameDisabledAfterSecond = !IsWindowEnabled(frame);
        InjectClickOn(DialogItem(Shown(701), 1)); // OK
    });
    uint32_t first = DialogBox(DESKTOP_WINDOW, frame, nullptr, OWN_MODULE, 701, nullptr);
    worker.join();
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(workerResult.load(), 2u);
    EXPECT_TRUE(frameDisabledDuringSecond);
    EXPECT_FALSE(firstDisabledDuringSecond); // the second is owned by the frame only
    EXPECT_TRUE(frameDisabledAfterSecond);   // the first is still running
    EXPECT_TRUE(IsWindowEnabled(frame));
}

TEST_F(ControlsTest, ModelessDialogIsDrivenByMessagesAndProcessedLater) {
    AddDialogResource(OWN_MODULE, 701, &FIRST);
    WindowHandle dialog = LoadDialog(DESKTOP_WINDOW, NO_WINDOW, nullptr, OWN_MODULE, 701, nullptr);
    ASSERT_NE(dialog, NO_WINDOW);
    EXPECT_EQ(QueryDialogResult(dialog), DIALOG_ERROR);
    // Dismissed from another thread before it ever ran: processing answers at once.
    std::thread other([&] { DismissDialog(dialog, 42); });
    while (QueryDialogResult(dialog) == DIALOG_ERROR)
        Drain();
    other.join();
    EXPECT_EQ(ProcessDialog(dialog), 42u);
    DestroyWindow(dialog);
    EXPECT_EQ(ProcessDialog(dialog), DIALOG_ERROR);
}

TEST_F(ControlsTest, QuitInsideAModalLoopEndsTheDialogAndReachesTheOuterLoop) {
    AddDialogResource(OWN_MODULE, 701, &FIRST);
    WindowHandle dialog = LoadDialog(DESKTOP_WINDOW, NO_WINDOW, nullptr, OWN_MODULE, 701, nullptr);
    PostQueueMessage(queue, QM_QUIT, 0, 0);
    EXPECT_EQ(ProcessDialog(dialog), DIALOG_ERROR);
    QueueMessage m;
    bool quit = false;
    while (!quit && PeekMessage(anchor, &m, PEEK_REMOVE))
        quit = m.msg == QM_QUIT; // the quit was posted again for the outer loop
    EXPECT_TRUE(quit);
    DestroyWindow(dialog);
}
