/*
 * Exercises the message queues: bounded posting, sends between threads, nested modal loops, the
 * input hook, timers and the waking of a waiting thread. A post waits in the receiver's queue and
 * returns at once, while a send blocks its caller until the answer comes. Helper threads open an
 * anchor, create a queue, and mostly register a class and create a window before they publish its
 * handle through an atomic; the test spins on that handle before it sends. A loop ends when
 * GetMessage meets QM_QUIT, and the thread then destroys its queue.
 */
#include "tests/support/ShellFixture.h"

#include "platform/shell/Input.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace qrx;

namespace {

// The answer to QM_USER is odd whatever mp1 is, so it can never be mistaken for the 0 of a failed
// send: 0 gives 1, 5 gives 11.
MResult Echo(WindowHandle window, MessageId msg, MParam mp1, MParam mp2) {
    if (msg == QM_USER)
        return mp1 * 2 + 1;
    return DefaultWindowProc(window, msg, mp1, mp2);
}

// The window belongs to the calling thread, so that thread has to take messages, or itself be
// waiting in a send, for another thread's send to be answered.
WindowHandle MakeWindow(const char* cls, WindowProc proc) {
    RegisterClass(0, cls, proc, 0, 8);
    return CreateWindow(DESKTOP_WINDOW, cls, "", 0, 0, 0, 10, 10, NO_WINDOW, PLACE_TOP, 1, nullptr);
}

} // namespace

TEST_F(ShellTest, PostingToAFullQueueFailsUntilItDrains) {
    // The shell is started again because the number of places is given when the queue is created,
    // and this test needs a queue of three.
    StopShell();
    ShellOptions options;
    options.presenter = "headless";
    options.script = "-";
    options.transcript = "off";
    ASSERT_TRUE(StartShell(options));
    anchor = OpenAnchor(0);
    queue = CreateQueue(anchor, 3);
    WindowHandle w = MakeWindow("Echo", Echo);
    ASSERT_NE(w, NO_WINDOW);

    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(PostMessage(w, QM_USER + 1, i, 0)) << i;
    // A post to a full queue is refused at once; it does not wait for room.
    EXPECT_FALSE(PostMessage(w, QM_USER + 1, 3, 0));
    EXPECT_FALSE(PostQueueMessage(queue, QM_USER + 2, 0, 0)) << "queue posts share the room";

    QueueMessage m;
    // Taking the oldest message (mp1 0) frees exactly one place, which the next post fills again.
    ASSERT_TRUE(GetMessage(anchor, &m));
    EXPECT_EQ(m.mp1, 0u);
    EXPECT_TRUE(PostQueueMessage(queue, QM_USER + 2, 7, 0)) << "one slot free again";
    EXPECT_FALSE(PostMessage(w, QM_USER + 1, 4, 0));

    // The rest comes out in order.
    std::vector<std::pair<MessageId, MParam>> seen;
    // Three are left: 1 and 2 from the window posts, then 7 from the queue post. The refused 3 and
    // 4 left no trace.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(GetMessage(anchor, &m));
        seen.emplace_back(m.msg, m.mp1);
    }
    EXPECT_EQ(seen, (std::vector<std::pair<MessageId, MParam>>{
                        {QM_USER + 1, 1}, {QM_USER + 1, 2}, {QM_USER + 2, 7}}));
    EXPECT_FALSE(PeekMessage(anchor, &m, PEEK_REMOVE));
}

TEST_F(ShellTest, PostingToMissingTargetsFails) {
    EXPECT_FALSE(PostMessage(0x7777, QM_USER, 0, 0));
    EXPECT_FALSE(PostQueueMessage(0x7777, QM_USER, 0, 0));
    // A send has no separate sign of failure: a missing window gives 0, just as a procedure that
    // answers 0 would.
    EXPECT_EQ(SendMessage(0x7777, QM_USER, 0, 0), 0u);
}

// The receiver thread: its own queue and window; answers QM_USER, and on
// QM_USER + 1 runs a nested modal loop until QM_USER + 2 arrives.
struct Receiver {
    // Atomic because the test's thread polls it while the receiver's thread changes it. The
    // members are static so that the static procedure can reach them, which allows only one
    // receiver at a time to run the modal loop.
    static inline std::atomic<bool> inModal{false};
    // Needs no atomic: the procedure that sets it and the loop that watches it both run on the
    // receiver's thread.
    static inline bool modalDone = false;
    static inline AnchorHandle anchor = 0;

    static MResult Procedure(WindowHandle window, MessageId msg, MParam mp1, MParam mp2) {
        switch (msg) {
        case QM_USER:
            return mp1 * 2 + 1;
        case QM_USER + 1:
            // Cleared on each entry, because the previous run leaves it true and the new loop
            // would end at once.
            modalDone = false;
            inModal = true;
            RunModalLoop(anchor, &modalDone);
            inModal = false;
            return 0;
        case QM_USER + 2:
            // Handled inside the nested loop: the sender gets 99, and the loop ends once it sees
            // the flag.
            modalDone = true;
            return 99;
        }
        return DefaultWindowProc(window, msg, mp1, mp2);
    }

    std::thread thread;
    std::atomic<WindowHandle> window{NO_WINDOW};

    void Start() {
        thread = std::thread([this] {
            anchor = OpenAnchor(0);
            QueueHandle q = CreateQueue(anchor, 0);
            RegisterClass(anchor, "Receiver", Procedure, 0, 0);
            // Stored last, so whoever sees a handle here can rely on the queue and the class being
            // there.
            window = CreateWindow(DESKTOP_WINDOW, "Receiver", "", 0, 0, 0, 5, 5, NO_WINDOW,
                                  PLACE_TOP, 2, nullptr);
            QueueMessage m;
            while (GetMessage(anchor, &m))
                DispatchMessage(anchor, &m);
            DestroyQueue(q);
        });
        while (window == NO_WINDOW)
            std::this_thread::yield();
    }
    void Stop() {
        // The quit ends the GetMessage loop. The join must follow, because destroying a
        // std::thread that is still joinable terminates the process.
        PostMessage(window, QM_QUIT, 0, 0);
        thread.join();
    }
};

TEST_F(ShellTest, SendAcrossThreadsAnswersAndWorksInsideANestedModalLoop) {
    Receiver receiver;
    receiver.Start();
    EXPECT_EQ(SendMessage(receiver.window, QM_USER, 20, 0), 41u);

    // Put the receiver into a nested loop (posted, so this thread goes on).
    ASSERT_TRUE(PostMessage(receiver.window, QM_USER + 1, 0, 0));
    while (!Receiver::inModal)
        std::this_thread::yield();
    // The outer loop is stuck inside its DispatchMessage meanwhile, so these answers come from the
    // nested loop.
    for (MParam i = 0; i < 50; ++i)
        EXPECT_EQ(SendMessage(receiver.window, QM_USER, i, 0), i * 2 + 1);
    EXPECT_EQ(SendMessage(receiver.window, QM_USER + 2, 0, 0), 99u) << "ends the nested loop";
    // The answer 99 can arrive before the nested loop has returned; waiting here makes sure that
    // the next send is answered by the outer loop.
    while (Receiver::inModal)
        std::this_thread::yield();
    EXPECT_EQ(SendMessage(receiver.window, QM_USER, 1, 0), 3u);
    receiver.Stop();
    EXPECT_EQ(SendMessage(receiver.window, QM_USER, 1, 0), 0u) << "the window is gone";
}

// A procedure that, asked for QM_USER + 3, sends back to a window of the
// asking thread before it answers.
std::atomic<WindowHandle> g_callBack{NO_WINDOW};
MResult AskBack(WindowHandle window, MessageId msg, MParam mp1, MParam mp2) {
    // The added 1000 shows that the answer went through both threads: 4 becomes 9 in Echo and 1009
    // here.
    if (msg == QM_USER + 3)
        return SendMessage(g_callBack, QM_USER, mp1, 0) + 1000;
    return Receiver::Procedure(window, msg, mp1, mp2);
}

TEST_F(ShellTest, ThreadsThatSendToEachOtherDoNotDeadlock) {
    WindowHandle mine = MakeWindow("Echo", Echo);
    // Set before the thread starts, so AskBack never finds it empty.
    g_callBack = mine;
    std::atomic<WindowHandle> theirs{NO_WINDOW};
    std::thread other([&] {
        AnchorHandle a = OpenAnchor(0);
        QueueHandle q = CreateQueue(a, 0);
        RegisterClass(a, "AskBack", AskBack, 0, 0);
        theirs = CreateWindow(DESKTOP_WINDOW, "AskBack", "", 0, 0, 0, 5, 5, NO_WINDOW, PLACE_TOP, 3,
                              nullptr);
        // While this thread is blocked in its send back, the main thread's
        // send to it must still be answered, and the other way round.
        EXPECT_EQ(SendMessage(mine, QM_USER, 5, 0), 11u);
        QueueMessage m;
        while (GetMessage(a, &m))
            DispatchMessage(a, &m);
        DestroyQueue(q);
    });
    // Messages are polled, since GetMessage would block with nothing posted and the new handle
    // would go unnoticed.
    while (theirs == NO_WINDOW) {
        QueueMessage m;
        if (PeekMessage(anchor, &m, PEEK_REMOVE))
            DispatchMessage(anchor, &m);
    }
    // This thread is blocked in its own send while AskBack sends 4 back to it, so it must answer
    // that one from inside the wait.
    EXPECT_EQ(SendMessage(theirs, QM_USER + 3, 4, 0), 1009u);
    PostMessage(theirs, QM_QUIT, 0, 0);
    other.join();
}

TEST_F(ShellTest, SendFromAThreadWithoutQueue) {
    Receiver receiver;
    receiver.Start();
    MResult answer = 0;
    // This thread opens no anchor and creates no queue. The join orders its write to answer before
    // the read, so a plain variable will do.
    std::thread plain([&] { answer = SendMessage(receiver.window, QM_USER, 8, 0); });
    plain.join();
    EXPECT_EQ(answer, 17u);
    receiver.Stop();
}

namespace {

std::vector<MessageId> g_hookSaw;
// Returning true discards the message. The message is recorded first, so discarded ones are in the
// list too; only a quit with mp1 0 is held back.
bool DiscardQuit(AnchorHandle, QueueMessage* m, uint16_t) {
    g_hookSaw.push_back(m->msg);
    return m->msg == QM_QUIT && m->mp1 == 0;
}

} // namespace

TEST_F(ShellTest, InputHookSeesEveryMessageAndDiscardsAQuit) {
    WindowHandle w = MakeWindow("Echo", Echo);
    g_hookSaw.clear();
    ASSERT_TRUE(SetInputHook(anchor, queue, DiscardQuit));
    ASSERT_TRUE(PostMessage(w, QM_QUIT, 0, 0)); // discarded
    ASSERT_TRUE(PostMessage(w, QM_USER, 1, 0));
    ASSERT_TRUE(PostMessage(w, QM_QUIT, 1, 0)); // let through

    QueueMessage m;
    // One call passes over the discarded quit and returns the message behind it.
    ASSERT_TRUE(GetMessage(anchor, &m));
    EXPECT_EQ(m.msg, QM_USER) << "the first quit never reached the loop";
    EXPECT_FALSE(GetMessage(anchor, &m)) << "a quit the hook passes ends the loop";
    // The message is filled in even when GetMessage returns false, so the quit's parameter can be
    // read.
    EXPECT_EQ(m.mp1, 1u);
    EXPECT_EQ(g_hookSaw, (std::vector<MessageId>{QM_QUIT, QM_USER, QM_QUIT}));

    ASSERT_TRUE(ReleaseInputHook(anchor, queue, DiscardQuit));
    ASSERT_TRUE(PostMessage(w, QM_QUIT, 0, 0));
    EXPECT_FALSE(GetMessage(anchor, &m)) << "without the hook the quit comes through";
}

TEST_F(ShellTest, ModalLoopHandsAQuitBackToTheOuterLoop) {
    WindowHandle w = MakeWindow("Echo", Echo);
    bool done = false;
    ASSERT_TRUE(PostMessage(w, QM_QUIT, 5, 0));
    // False says that a quit ended the loop, not the flag. The quit is still there for the outer
    // loop, with its mp1 of 5.
    EXPECT_FALSE(RunModalLoop(anchor, &done));
    QueueMessage m;
    EXPECT_FALSE(GetMessage(anchor, &m));
    EXPECT_EQ(m.mp1, 5u);
}

namespace {

std::vector<MParam> g_ticks;
MResult Ticker(WindowHandle window, MessageId msg, MParam mp1, MParam mp2) {
    if (msg == QM_TIMER) {
        g_ticks.push_back(mp1);
        // The timer is stopped from within its own third tick, so the test's loop ends with
        // exactly three entries.
        if (g_ticks.size() == 3)
            StopTimer(0, window, 7);
        return 0;
    }
    return DefaultWindowProc(window, msg, mp1, mp2);
}

} // namespace

TEST_F(ShellTest, TimerTicksUntilStoppedAndDoesNotFillTheQueue) {
    WindowHandle w = MakeWindow("Ticker", Ticker);
    g_ticks.clear();
    ASSERT_TRUE(StartTimer(anchor, w, 7, 5));
    // The timer already runs while the queue is filled to its full size. If ticks took up places,
    // one of these posts could fail.
    for (int i = 0; i < DEFAULT_QUEUE_SIZE; ++i)
        ASSERT_TRUE(PostQueueMessage(queue, QM_USER, 0, 0));
    QueueMessage m;
    while (g_ticks.size() < 3) {
        ASSERT_TRUE(GetMessage(anchor, &m));
        DispatchMessage(anchor, &m);
    }
    EXPECT_EQ(g_ticks, (std::vector<MParam>{7, 7, 7}));
    EXPECT_FALSE(StopTimer(anchor, w, 7)) << "already stopped";
    EXPECT_FALSE(StartTimer(anchor, 0x7777, 1, 5));
}

TEST_F(ShellTest, DestroyQueueAnswersWaitingSendersWithZero) {
    std::atomic<WindowHandle> window{NO_WINDOW};
    std::atomic<bool> release{false};
    std::thread owner([&] {
        AnchorHandle a = OpenAnchor(0);
        QueueHandle q = CreateQueue(a, 0);
        RegisterClass(a, "Receiver", Receiver::Procedure, 0, 0);
        window = CreateWindow(DESKTOP_WINDOW, "Receiver", "", 0, 0, 0, 5, 5, NO_WINDOW, PLACE_TOP,
                              2, nullptr);
        while (!release)
            std::this_thread::yield(); // never looks at its queue
        DestroyQueue(q);
    });
    while (window == NO_WINDOW)
        std::this_thread::yield();
    // The procedure would have answered 3 with 7; 0 shows that it never ran.
    std::thread sender([&] { EXPECT_EQ(SendMessage(window, QM_USER, 3, 0), 0u); });
    // Gives the sender time to block. A send that started after the queue was gone would get 0 for
    // a different reason.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    release = true;
    sender.join();
    owner.join();
}

namespace {

// The windows of the interface thread pass a post on to the worker's queue
// whenever they are activated or take a key, so posts arrive while the
// worker may be in the middle of taking that very input.
std::atomic<QueueHandle> g_workerQueue{0};
std::atomic<int> g_posted{0};

// Counts only posts that were accepted, and ignores key releases, so one key stroke makes one
// post.
MResult PostOnInput(WindowHandle window, MessageId msg, MParam mp1, MParam mp2) {
    if (msg == QM_ACTIVATE || (msg == QM_CHAR && !(LowWord(mp1) & KEY_UP))) {
        if (PostQueueMessage(g_workerQueue, QM_USER + 7, 0, 0))
            ++g_posted;
        return 0;
    }
    return DefaultWindowProc(window, msg, mp1, mp2);
}

} // namespace

// A thread without windows waits in GetMessage for posts while both
// threads take keys: no post may sit in its queue unseen.
TEST_F(ShellTest, APostMadeWhileInputIsTakenWakesTheWaitingThread) {
    RegisterClass(anchor, "PostOnInput", PostOnInput, 0, 0);
    WindowHandle frames[2];
    for (int i = 0; i < 2; ++i)
        frames[i] = CreateWindow(DESKTOP_WINDOW, "PostOnInput", "", WIN_VISIBLE, i * 60, 0, 50, 50,
                                 NO_WINDOW, PLACE_TOP, uint16_t(1 + i), nullptr);
    SetActiveWindow(frames[0]);
    // Activations before this point do not count; from here each counted post must reach the
    // worker.
    g_posted = 0;
    std::atomic<int> received{0};
    std::thread worker([&] {
        AnchorHandle a = OpenAnchor(0);
        g_workerQueue = CreateQueue(a, 0);
        QueueMessage m;
        while (GetMessage(a, &m))
            if (m.msg == QM_USER + 7)
                ++received;
        DestroyQueue(g_workerQueue);
    });
    while (g_workerQueue == 0)
        std::this_thread::yield();
    Drain();

    KeyStroke key;
    ASSERT_TRUE(ParseKeyName("a", &key));
    bool lost = false;
    // The fault looked for depends on timing, so many rounds are tried, ending at the first loss.
    for (int round = 0; round < 300 && !lost; ++round) {
        // Switching frames adds activation posts right beside the key's post.
        SetActiveWindow(frames[round % 2]);
        InjectKeyStroke(key);
        // Let the worker, woken by the key, take it before this thread does.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (;;) {
            Drain();
            // Each round adds at least one post, so after round 0 the count must exceed 0. Without
            // the second condition 0 == 0 would pass before the key was even taken.
            if (received == g_posted && g_posted > round)
                break;
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "round " << round << ": " << g_posted - received
                              << " post(s) not received";
                lost = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    // The worker leaves its loop only on this quit; without it the join would wait for ever.
    PostQueueMessage(g_workerQueue, QM_QUIT, 0, 0);
    worker.join();
}
