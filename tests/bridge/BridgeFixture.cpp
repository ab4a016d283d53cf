/*
 * Fakes the interface side of the bridge, so that a worker thread's requests can be driven and
 * examined inside one test. A UM_REQUEST reaching the client window is either answered on the spot
 * or passed to RunBridgeRequest, and whatever neither takes becomes a notice. Dialogs run under
 * one procedure that records what it sees and can post its own answer. The records are static
 * because window procedures have no fixture object, so SetUp empties them for each test. The
 * worker makes progress on its requests only while the test's thread handles messages, which is
 * why waiting for it means pumping.
 */
#include "tests/bridge/BridgeFixture.h"

#include "base/MemoryPool.h"
#include "base/WindowMessages.h"
#include "platform/kernel/Process.h"
#include "platform/shell/Controls.h"
#include "platform/shell/Frame.h"
#include "platform/shell/Resources.h"

#include <chrono>
#include <cstring>

using namespace qrx;

std::vector<SeenDialog> BridgeTest::seen;
std::vector<Notice> BridgeTest::notices;
std::map<uint16_t, uint16_t> BridgeTest::answers;
std::atomic<int> BridgeTest::postedHandled{0};
bool BridgeTest::takeRequests = false;
std::vector<HandedRequest> BridgeTest::handed;
uint32_t BridgeTest::handedAnswer = 0;
std::function<void(const HandedRequest&)> BridgeTest::onHanded;

namespace {

// Every template a request may ask for: one OK button, hidden until run.
const DialogItemTemplate kItems[] = {
    {CLASS_BUTTON, 1, "~OK", 10, 8, 40, 14, WIN_VISIBLE | WIN_TAB_STOP | BUTTON_DEFAULT},
};
const DialogTemplate kTemplate = {"Test", 0,      0, 120, 60, FRAME_TITLE_BAR | FRAME_DIALOG_BORDER,
                                  0,      kItems, 1};
constexpr uint16_t kTemplateIds[] = {202, 203, 204, 206, 208, 209, 210, 211, 223, 224};

// Handles stay here after their windows are destroyed, so each use must check IsWindow first.
std::vector<WindowHandle> g_opened; // test dialogs created so far (interface thread)

// A dialog request taken as it is handed over: noted and answered with
// BridgeTest::handedAnswer, no dialog run.
bool TakeHanded(uint16_t subCode, UiRequest* request) {
    // False leaves the request untouched, and ClientProc then offers it to RunBridgeRequest.
    if (!BridgeTest::takeRequests || request == nullptr ||
        (subCode != REQ_LOAD_DIALOG && subCode != REQ_DIALOG_BOX))
        return false;
    BridgeTest::handed.push_back({subCode, request->dialogId, request->procedure,
                                  request->parameter, request->options, request->owner});
    if (BridgeTest::onHanded)
        BridgeTest::onHanded(BridgeTest::handed.back());
    // The result must be in place before the semaphore is cleared, because clearing it lets the
    // waiting worker go on and read it.
    request->result = BridgeTest::handedAnswer;
    (void)ClearSemaphore(&request->done);
    return true;
}

MResult ClientProc(WindowHandle window, MessageId msg, MParam mp1, MParam mp2) {
    if (msg != UM_REQUEST)
        return DefaultWindowProc(window, msg, mp1, mp2);
    UiRequest* request = ParamPointer<UiRequest>(mp2);
    // A post such as sub-code 100 with a null request is taken by neither and ends as a notice,
    // which lets the queue tests count posts and check their order.
    if (!TakeHanded(LowWord(mp1), request) && !RunBridgeRequest(LowWord(mp1), request))
        BridgeTest::notices.push_back({msg, mp1, mp2, ""});
    return 0;
}

} // namespace

MResult TestDialogProc(WindowHandle dialog, MessageId msg, MParam mp1, MParam mp2) {
    switch (msg) {
    case QM_INIT_DIALOG: {
        SeenDialog s{};
        s.id = WindowId(dialog);
        s.owner = OwnerOf(dialog);
        s.parameter = mp2;
        // Copied now, since the record belongs to the requester and need not outlive the request.
        if (s.id == DLG_INSERT_DISKETTE || s.id == DLG_INSERT_DISKETTE_525)
            s.diskette = *ParamPointer<DisketteRequest>(mp2);
        if (s.id == DLG_FILE_IN_USE) {
            s.file = ParamPointer<FileInUseRecord>(mp2)->file;
            s.product = ParamPointer<FileInUseRecord>(mp2)->product;
        }
        if (s.id == DLG_PROTECTED_FILE || s.id == DLG_KEEP_OLD_FILE || s.id == DLG_NEWER_FILE)
            s.file = ParamPointer<const char>(mp2);
        // DIALOG_ERROR as the result marks a dialog not yet dismissed. One loaded with options 0
        // is still hidden and does not count, while an outer dialog inside its modal loop does.
        for (WindowHandle other : g_opened)
            s.otherOpen |= other != dialog && IsWindow(other) && IsWindowVisible(other) &&
                           QueryDialogResult(other) == DIALOG_ERROR;
        s.frameEnabled = IsWindowEnabled(serviceState.frameWindow);
        g_opened.push_back(dialog);
        BridgeTest::seen.push_back(s);
        auto answer = BridgeTest::answers.find(s.id);
        // Posted rather than sent, so the command is handled after initialization has returned.
        if (answer != BridgeTest::answers.end())
            PostMessage(dialog, QM_COMMAND, answer->second, 0);
        return 0;
    }
    case UM_CLOSE:
        DismissDialog(dialog, 1);
        BridgeTest::notices.push_back({msg, mp1, mp2, ""});
        return 0;
    case UM_SET_TEXT: {
        char* text = ParamPointer<char>(mp1);
        // The notice copies the text into its own string, so this has to come before the PoolFree.
        BridgeTest::notices.push_back({msg, mp1, mp2, text});
        PoolFree(text);
        ++BridgeTest::postedHandled;
        return 0;
    }
    case UM_STEP:
        ++BridgeTest::postedHandled;
        BridgeTest::notices.push_back({msg, mp1, mp2, ""});
        return 0;
    case UM_PROGRESS:
        BridgeTest::notices.push_back({msg, mp1, mp2, ""});
        return 0;
    default:
        return DefaultDialogProc(dialog, msg, mp1, mp2);
    }
}

void BridgeTest::SetUp() {
    Start(640, 480);
    ResetServiceState();
    seen.clear();
    takeRequests = false;
    handed.clear();
    handedAnswer = 0;
    onHanded = nullptr;
    notices.clear();
    answers.clear();
    postedHandled = 0;
    g_opened.clear();
    for (uint16_t id : kTemplateIds) {
        AddDialogResource(OWN_MODULE, id, &kTemplate); // kept from an earlier test
    }
    ASSERT_TRUE(RegisterClass(anchor, "BridgeClient", ClientProc, 0, 0));
    frame = CreateWindow(DESKTOP_WINDOW, "BridgeClient", "Frame", WIN_VISIBLE, 0, 0, 640, 480,
                         NO_WINDOW, PLACE_TOP, 1, nullptr);
    client = CreateWindow(frame, "BridgeClient", "", WIN_VISIBLE, 0, 0, 640, 460, NO_WINDOW,
                          PLACE_TOP, 0x8008, nullptr);
    ASSERT_NE(client, NO_WINDOW);
    serviceState.frameWindow = frame;
    serviceState.clientWindow = client;
}

void BridgeTest::TearDown() {
    // Destroying a std::thread that is still joinable would terminate the whole test program.
    if (worker_.joinable())
        worker_.detach(); // a failed test left it blocked; it must not hold the next one
    ConnectPersonPort(nullptr);
    ResetServiceState();
    ShellTest::TearDown();
}

void BridgeTest::StartWorker(const std::function<void()>& work) {
    finished_ = false;
    std::atomic<bool> started{false};
    // `work` is captured by value because the caller's function object may be a temporary that
    // dies when StartWorker returns.
    worker_ = std::thread([this, work, &started] {
        serviceState.workerThread = CurrentThreadId();
        started = true;
        work();
        finished_ = true;
    });
    // Holds the caller until workerThread is set, and keeps the local `started` alive until the
    // thread has written it.
    while (!started)
        std::this_thread::yield();
}

void BridgeTest::WaitWorker() {
    // A plain join here would deadlock with a worker waiting for an answer from this thread. On a
    // timeout the thread stays joinable and TearDown detaches it.
    if (!PumpUntil([this] { return finished_.load(); })) {
        ADD_FAILURE() << "the worker did not finish";
        return;
    }
    worker_.join();
}

void BridgeTest::RunWorker(const std::function<void()>& work) {
    StartWorker(work);
    WaitWorker();
}

bool BridgeTest::PumpUntil(const std::function<bool()>& ready) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The condition is tested before each message, so messages can still be queued on return. The
    // deadline is checked only between messages and cannot interrupt a modal loop entered by a
    // dispatch.
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QueueMessage m;
        if (PeekMessage(anchor, &m, PEEK_REMOVE))
            DispatchMessage(anchor, &m);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

WindowHandle BridgeTest::WaitShown(uint16_t id) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        // Looks only at direct children of the desktop and handles no messages itself, so another
        // thread has to bring the window up.
        for (WindowHandle w = FirstChild(DESKTOP_WINDOW); w; w = NextSibling(w))
            if (WindowId(w) == id && IsWindowVisible(w))
                return w;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return NO_WINDOW;
}
