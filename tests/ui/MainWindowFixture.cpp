#include "tests/ui/MainWindowFixture.h"

#include "base/MessageTable.h"
#include "base/WindowMessages.h"
#include "platform/kernel/Process.h"
#include "platform/shell/Controls.h"
#include "platform/shell/Dialog.h"
#include "platform/shell/Frame.h"
#include "platform/shell/Menu.h"
#include "platform/shell/Queue.h"
#include "tests/support/PoolReleaseAtEnd.h"
#include "ui/Bridge.h"
#include "ui/MainMenu.h"
#include "ui/MainWindow.h"
#include "ui/PersonDialogs.h"
#include "ui/QuitHook.h"
#include "ui/UiResources.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

using namespace qrx;

namespace {

// A test body is running, and whether it expects the process to end.
std::atomic<bool> g_inTest{false};
std::atomic<bool> g_endExpected{false};

// What Do posts to the stand-in worker's queue.
constexpr MessageId WORKER_DO = QM_USER + 0x100;

// An end nobody expected would otherwise pass as a test that ended with 0.
void FailUnexpectedEnd(uint16_t) {
    if (g_inTest && !g_endExpected) {
        std::fprintf(stderr, "the run ended during the test\n");
        std::_Exit(70);
    }
    qrx::ExitRoutineDone();
}

} // namespace

// The run state receives pointers into this object, so it must outlive their use. With
// atPackageLevel false, the products stand at XR03000_ and their packages at XR03010_; with true,
// both stand at XR03000_.
void SearchResults::Install(bool atPackageLevel) {
    for (int i = 0; i < 2; ++i) {
        ProductRecord& product = products[i];
        product.next = i == 0 ? &products[1] : nullptr;
        product.path = productPaths[i];
        std::memcpy(product.levelData.currentLevel, "XR03000_", LEVEL_WIDTH);
        product.listIndex = int16_t(i);
        product.packageProduct = &packages[i];
        packages[i].next = i == 0 ? &packages[1] : nullptr;
        std::memcpy(packages[i].levelData.currentLevel, atPackageLevel ? "XR03000_" : "XR03010_",
                    LEVEL_WIDTH);
    }
    directory.path = directoryPath;
    directory.selected = 1;
    directory.listed = 1;
    directory.listIndex = -1;
    serviceState.products = products;
    serviceState.packageProducts = packages;
    serviceState.directories = &directory;
}

void StandInWorker::Start(Reaction react) {
    ready_ = false;
    stopping_ = false;
    acting_ = false;
    ended_ = false;
    {
        std::lock_guard guard(lock_);
        commands_.clear();
        handled_.clear();
        acts_.clear();
    }
    thread_ = std::thread([this, react] {
        AnchorHandle anchor = OpenAnchor(0);
        queue_ = CreateQueue(anchor, 0);
        serviceState.workerQueue = queue_;
        serviceState.workerThread = CurrentThreadId();
        ready_ = true;
        QueueMessage m;
        while (GetMessage(anchor, &m)) {
            // Taken, checked and marked under one lock, so Stop and Idle
            // see either the act in flight or no act at all.
            std::function<void()> act;
            {
                std::lock_guard guard(lock_);
                if (m.msg == WORKER_DO) {
                    act = std::move(acts_.front());
                    acts_.erase(acts_.begin());
                } else {
                    commands_.push_back(m.msg);
                    if (react)
                        act = [&react, command = m.msg] { react(command); };
                }
                if (stopping_)
                    act = nullptr;
                acting_ = bool(act);
            }
            if (act)
                act();
            std::lock_guard guard(lock_);
            acting_ = false;
            if (m.msg != WORKER_DO)
                handled_.push_back(m.msg);
        }
        DestroyQueue(queue_);
        ReleaseAnchor(anchor);
        ended_ = true;
    });
    while (!ready_)
        std::this_thread::yield();
}

bool StandInWorker::Stop(const std::function<void()>& pump) {
    if (!thread_.joinable())
        return true;
    bool inFlight;
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
        inFlight = acting_;
    }
    PostQueueMessage(queue_, QM_QUIT, 0, 0);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!ended_ && std::chrono::steady_clock::now() < deadline) {
        pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!ended_) {
        thread_.detach(); // stuck: the test fails, the suite goes on
        return false;
    }
    thread_.join();
    return !inFlight;
}

void StandInWorker::Do(std::function<void()> act) {
    {
        std::lock_guard guard(lock_);
        // Stored before the message is posted, so each WORKER_DO finds its action at the front of
        // the list.
        acts_.push_back(std::move(act));
    }
    PostQueueMessage(queue_, WORKER_DO, 0, 0);
}

bool StandInWorker::Idle() const {
    std::lock_guard guard(lock_);
    return acts_.empty() && !acting_;
}

std::vector<MessageId> StandInWorker::Commands() const {
    std::lock_guard guard(lock_);
    return commands_;
}

std::vector<MessageId> StandInWorker::Handled() const {
    std::lock_guard guard(lock_);
    return handled_;
}

void MainWindowTest::Begin(const Options& options) {
    machine = std::make_unique<MachineFixture>();
    machine->Drive('C');
    machine->Toml(options.toml);
    if (options.layout)
        options.layout(*machine);
    machine->Load();
    std::string transcript = "off";
    if (options.transcript) {
        transcriptPath = machine->Root() + "/transcript.txt";
        transcript = transcriptPath;
    }
    Start(options.screenWidth, options.screenHeight, "-", transcript);
    ClearResources();
    ConnectPersonPort(InterfacePort());
    ResetServiceState();
    LoadMessage(16, sizeof serviceState.caption, serviceState.caption, nullptr, 0);
    // A directory source: the diskette prompts stay away unless a test wants them.
    serviceState.flags = SERVICE_FROM_DIRECTORY;
    serviceState.anchorBlock = anchor;
    serviceState.uiQueue = queue;
    ASSERT_TRUE(RegisterUiResources());
    static bool guarded = qrx::AddExitRoutine(FailUnexpectedEnd) == 0;
    ASSERT_TRUE(guarded);
    g_endExpected = false;
    g_inTest = true;
    if (options.registerHook) {
        ASSERT_TRUE(SetInputHook(anchor, queue, QuitHook));
    }

    StandInWorker::Reaction react = options.worker;
    if (!react) {
        std::vector<std::string> lines = options.productLines;
        react = [lines](MessageId command) {
            if (command != CMD_SEARCH)
                return;
            for (const std::string& line : lines) {
                int32_t index = ListInsert(serviceState.productList, LIST_END, line.c_str());
                ListSelect(serviceState.productList, index, true);
            }
            PostUntilAccepted(serviceState.clientWindow, UM_REQUEST, REQ_SEARCH_DONE, 0);
        };
    }
    worker.Start(react);

    ASSERT_TRUE(RegisterMainWindowClass(anchor));
    WindowHandle client = NO_WINDOW;
    serviceState.frameWindow =
        CreateStandardFrame(DESKTOP_WINDOW, 0, FRAME_STANDARD, MAIN_WINDOW_CLASS,
                            serviceState.caption, 0, OWN_MODULE, MAIN_RESOURCE_ID, &client);
    ASSERT_NE(serviceState.frameWindow, NO_WINDOW);
    serviceState.clientWindow = client;
}

void MainWindowTest::TearDown() {
    TearDownPerson();
    // Only sends are answered meanwhile (a reaction may be inside one): what
    // is posted to the interface now is for no one, and could open a dialog
    // nobody answers.
    EXPECT_TRUE(worker.Stop([this] {
        QueueMessage m;
        PeekMessage(anchor, &m, PEEK_KEEP);
    })) << "the stand-in worker was still acting when the test body ended";
    g_inTest = false;
    ControlsTest::TearDown();
    ConnectPersonPort(nullptr);
    ResetServiceState();
    machine.reset();
}

bool MainWindowTest::Pump(const std::function<bool()>& ready) {
    // Generous: on a machine busy with other builds a dialog can take seconds.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        Drain();
        // Tested before the deadline, so a condition met during the last Drain still counts as
        // success. The deadline is looked at only between rounds.
        if (ready())
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Uses the clock itself as the condition, so Pump's own limit also caps the wait.
void MainWindowTest::PumpFor(int milliseconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    Pump([&] { return std::chrono::steady_clock::now() >= until; });
}

bool MainWindowTest::ReachReady() {
    return Pump([] {
        // The handle is checked first because the button may not have been created yet.
        return serviceState.serviceButton != NO_WINDOW &&
               IsWindowEnabled(serviceState.serviceButton);
    });
}

bool MainWindowTest::ShowsAndAnswer(uint16_t id, const char* key, const std::function<void()>& act,
                                    std::string* seen) {
    std::atomic<int> outcome{0}; // 1 shown and answered, 2 never shown
    std::string text;
    // The person starts before act, since act may not return until the window has been answered.
    Person([&] {
        WindowHandle w = WaitShown(id);
        if (w != NO_WINDOW) {
            text = WindowTexts(w);
            Answer(w, key);
        }
        // Set after Answer returns, so the Pump below cannot finish while a key is still being
        // typed.
        outcome = w != NO_WINDOW ? 1 : 2;
    });
    act();
    Pump([&] { return outcome != 0 && Shown(id) == NO_WINDOW; });
    TearDownPerson();
    if (seen)
        *seen = text;
    return outcome == 1;
}

void MainWindowTest::Answer(WindowHandle window, const char* key) {
    // A key that reaches the window before it is ready for it is lost:
    // type it again until the window goes, or the interface would wait in
    // its modal loop for ever.
    // On a loaded machine that can take long; should the window still not
    // go, it is dismissed so that the test fails instead of hanging.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (IsWindowVisible(window) && std::chrono::steady_clock::now() < deadline) {
        Key(key, window);
        // Gives each key up to 200 x 5 ms, about one second, before it is typed again.
        for (int i = 0; i < 200 && IsWindowVisible(window); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (IsWindowVisible(window)) {
        ADD_FAILURE() << "the window took no key: " << key;
        DismissDialog(window, DIALOG_ID_CANCEL);
    }
}

bool MainWindowTest::ShowsNothing(uint16_t id, const std::function<void()>& act, int milliseconds) {
    std::atomic<bool> stop{false}, showed{false};
    Person([&] {
        while (!stop) {
            if (WindowHandle w = Shown(id)) {
                showed = true;
                // Esc keeps an unexpected modal window from blocking act; showed stays true after
                // the window has gone.
                Key("Esc", w);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    act();
    PumpFor(milliseconds);
    // Must precede TearDownPerson, because the watching loop ends only on this flag.
    stop = true;
    TearDownPerson();
    return !showed;
}

// Walks depth first: a window "A" with children "B" (itself holding "C") and "D" gives "A|B|C|D".
// A child without text still adds its "|". The window text is read only when QM_SCRIPT_TEXT
// returns 0.
std::string MainWindowTest::WindowTexts(WindowHandle window) {
    std::string all;
    std::string text;
    if (SendMessage(window, QM_SCRIPT_TEXT, PointerParam(&text), 0) == 0) {
        char buffer[1100] = "";
        QueryWindowText(window, buffer, sizeof buffer);
        text = buffer;
    }
    all += text;
    for (WindowHandle child = FirstChild(window); child; child = NextSibling(child))
        all += "|" + WindowTexts(child);
    return all;
}

void MainWindowTest::PostRequest(uint16_t subCode) {
    std::thread([subCode] {
        // The join below makes the call synchronous, but the request is handled only once the test
        // thread pumps.
        PostUntilAccepted(serviceState.clientWindow, UM_REQUEST, subCode, 0);
    }).join();
}

std::string MainWindowTest::Transcript() const {
    std::ifstream in(transcriptPath);
    std::stringstream all;
    // A file that cannot be opened yields an empty string, so TranscriptCount then returns 0.
    all << in.rdbuf();
    return all.str();
}

int MainWindowTest::TranscriptCount(const std::string& line) const {
    std::istringstream in(Transcript());
    int count = 0;
    for (std::string l; std::getline(in, l);)
        count += l == line;
    return count;
}

void MainWindowTest::ExpectRunEnd() {
    g_endExpected = true;
}

bool MainWindowTest::ItemEnabled(uint16_t item) {
    return IsMenuItemEnabled(WindowFromId(serviceState.frameWindow, FRAME_ID_MENU), item);
}
