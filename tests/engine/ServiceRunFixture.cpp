/*
 * Plays the user interface for runs of the service code, so that tests can script a person's
 * answers and read back what the run showed. RunWorker puts the work on a second thread while the
 * calling thread dispatches messages; ClientProc carries out the dialog requests that arrive, and
 * StandInDialog records and answers the dialogs they open. Reports take a different path:
 * NoteReport is called directly through the error hook. All three leave their records in the
 * static members of ServiceRunTest, which SetUp empties and the query methods read. A test calls
 * Load before the work, and reads the records after RunWorker has joined the worker.
 */
#include "tests/engine/ServiceRunFixture.h"

#include "base/Bridge.h"
#include "base/DialogProcedures.h"
#include "base/DialogRequests.h"
#include "base/MemoryPool.h"
#include "base/ServiceState.h"
#include "base/WindowMessages.h"
#include "log/Log.h"
#include "platform/kernel/Process.h"
#include "platform/shell/Controls.h"
#include "platform/shell/Dialog.h"
#include "platform/shell/Frame.h"
#include "platform/shell/Resources.h"
#include "tests/support/PoolReleaseAtEnd.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <unistd.h>

using namespace qrx;

namespace {

// NoteReport falls back to these two when the test has planned no answer.
constexpr uint16_t ANSWER_RETRY = 9;
constexpr uint16_t ANSWER_EXIT = 15;

const DialogItemTemplate kItems[] = {
    {CLASS_BUTTON, 1, "~OK", 10, 8, 40, 14, WIN_VISIBLE | BUTTON_DEFAULT},
};
const DialogTemplate kTemplate = {
    "Stand-in", 0, 0, 120, 60, FRAME_TITLE_BAR | FRAME_DIALOG_BORDER, 0, kItems, 1};
// Every id here gets the same template and the same procedure in SetUp, so the window id is what
// tells StandInDialog which dialog it is playing.
constexpr uint16_t kDialogIds[] = {DLG_FILE_IN_USE,    DLG_UPDATING_FILES,      DLG_INSERT_DISKETTE,
                                   DLG_PROTECTED_FILE, DLG_KEEP_OLD_FILE,       DLG_NEWER_FILE,
                                   DLG_WAIT,           DLG_INSERT_DISKETTE_525, 205};

bool StaysUntilClosed(uint16_t id) {
    return id == DLG_WAIT || id == DLG_UPDATING_FILES;
}

// Takes the next planned answer for this dialog and uses it up. A plan of two answers therefore
// covers two showings; from the third on, as with no plan, the file-in-use dialog answers
// IN_USE_RETRY and the others 1.
uint16_t Answer(uint16_t id) {
    auto planned = ServiceRunTest::dialogAnswers.find(id);
    if (planned != ServiceRunTest::dialogAnswers.end() && !planned->second.empty()) {
        uint16_t answer = planned->second.front();
        planned->second.pop_front();
        return answer;
    }
    return id == DLG_FILE_IN_USE ? IN_USE_RETRY : 1;
}

// Reads the creation parameter just for the three ids whose record type is known here; for other
// dialogs mp2 is left alone. The texts are copied into the event, so it stays valid after the
// request is gone.
RunEvent Shown(WindowHandle dialog, MParam mp2) {
    RunEvent e{RunEvent::Dialog, WindowId(dialog), 0, 0, "", ""};
    if (e.id == DLG_INSERT_DISKETTE || e.id == DLG_INSERT_DISKETTE_525) {
        e.number = ParamPointer<DisketteRequest>(mp2)->disketteNumber;
        // The real prompt returns once that diskette is in the drive, and
        // the run reads its number from the label.
        serviceState.packageLabel.disketteNumber = e.number;
    } else if (e.id == DLG_FILE_IN_USE) {
        e.text = ParamPointer<FileInUseRecord>(mp2)->file;
        e.detail = ParamPointer<FileInUseRecord>(mp2)->product;
    }
    return e;
}

MResult StandInDialog(WindowHandle dialog, MessageId msg, MParam mp1, MParam mp2) {
    switch (msg) {
    case QM_INIT_DIALOG: {
        RunEvent e = Shown(dialog, mp2);
        ServiceRunTest::events.push_back(e);
        // Wait and progress dialogs get no answer and no onDialog call; UM_CLOSE dismisses them
        // later.
        if (StaysUntilClosed(e.id))
            return 0;
        if (ServiceRunTest::onDialog)
            ServiceRunTest::onDialog(e);
        // The answer is posted, not given here, so the dialog finishes its initialization first
        // and then receives it as a button press would arrive, through QM_COMMAND.
        PostMessage(dialog, QM_COMMAND, MakeParam(Answer(e.id), 0), 0);
        return 0;
    }
    case QM_COMMAND:
        DismissDialog(dialog, LowWord(mp1));
        return 0;
    case UM_CLOSE:
        ServiceRunTest::events.push_back({RunEvent::Close, WindowId(dialog), 0, 0, "", ""});
        DismissDialog(dialog, 1);
        return 0;
    case UM_PROGRESS:
        ServiceRunTest::events.push_back(
            {RunEvent::Progress, WindowId(dialog), LowWord(mp1), LowWord(mp2), "", ""});
        return 0;
    case UM_STEP:
        ServiceRunTest::events.push_back({RunEvent::Step, WindowId(dialog), 0, 0, "", ""});
        return 0;
    case UM_SET_TEXT: {
        char* text = ParamPointer<char>(mp1);
        ServiceRunTest::events.push_back({RunEvent::Text, WindowId(dialog), 0, 0, text, ""});
        // The sender hands over a pool block with this message. The event has copied the text by
        // now, so the block is released here.
        PoolFree(text);
        return 0;
    }
    default:
        return DefaultDialogProc(dialog, msg, mp1, mp2);
    }
}

// Dialog and message box requests run on this thread, which owns the windows. Any other sub-code
// is recorded as a Request event with no further action, which is how tests see the run announce
// its end or a restart.
MResult ClientProc(WindowHandle window, MessageId msg, MParam mp1, MParam mp2) {
    if (msg != UM_REQUEST)
        return DefaultWindowProc(window, msg, mp1, mp2);
    switch (LowWord(mp1)) {
    case REQ_LOAD_DIALOG:
        RunLoadDialogRequest(ParamPointer<UiRequest>(mp2));
        break;
    case REQ_DIALOG_BOX:
        RunDialogBoxRequest(ParamPointer<UiRequest>(mp2));
        break;
    case REQ_MESSAGE_BOX:
        RunMessageBoxRequest(ParamPointer<UiRequest>(mp2));
        break;
    default:
        ServiceRunTest::events.push_back({RunEvent::Request, LowWord(mp1), 0, 0, "", ""});
        break;
    }
    return 0;
}

// Stands in for the report dialog on whichever thread reports. A message id is expanded with its
// arguments; without one the first argument's text is taken, cut to 259 characters if longer.
uint16_t NoteReport(uint16_t code, uint16_t textId, uint16_t secondTextId,
                    const MessageArgument* arguments, uint16_t argumentCount, uint16_t flags,
                    uint32_t) {
    char text[260] = "";
    if (textId != 0)
        LoadMessage(textId, sizeof text, text, arguments, argumentCount);
    else if (arguments && arguments[0].text)
        std::snprintf(text, sizeof text, "%s", arguments[0].text);
    ServiceRunTest::reports.push_back({code, textId, secondTextId, flags, text});
    // The callback runs before the answers are looked at, so it can still queue the answer to this
    // very report.
    if (ServiceRunTest::onReport)
        ServiceRunTest::onReport(ServiceRunTest::reports.back());
    if (!ServiceRunTest::reportAnswers.empty()) {
        uint16_t answer = ServiceRunTest::reportAnswers.front();
        ServiceRunTest::reportAnswers.pop_front();
        return answer;
    }
    return (flags & ERR_RETRY) ? ANSWER_RETRY : ANSWER_EXIT;
}

} // namespace

// State is reset before the hook, the resources and the windows are put in place, because the
// resets would otherwise undo part of that setup. The two window handles go into serviceState
// last, once creation is checked.
void ServiceRunTest::SetUp() {
    Start(640, 480);
    ResetServiceState();
    ResetLogState();
    ClearDialogProcedures();
    reports.clear();
    events.clear();
    reportAnswers.clear();
    dialogAnswers.clear();
    onDialog = nullptr;
    onReport = nullptr;
    SetReportErrorHook(NoteReport);
    RegisterControlClasses(anchor);
    for (uint16_t id : kDialogIds) {
        AddDialogResource(OWN_MODULE, id, &kTemplate);
        SetDialogProcedure(id, StandInDialog);
    }
    ASSERT_TRUE(RegisterClass(anchor, "RunClient", ClientProc, 0, 0));
    WindowHandle frame = CreateWindow(DESKTOP_WINDOW, "RunClient", "Frame", WIN_VISIBLE, 0, 0, 640,
                                      480, NO_WINDOW, PLACE_TOP, 1, nullptr);
    WindowHandle client = CreateWindow(frame, "RunClient", "", WIN_VISIBLE, 0, 0, 640, 460,
                                       NO_WINDOW, PLACE_TOP, 0x8008, nullptr);
    ASSERT_NE(client, NO_WINDOW);
    serviceState.frameWindow = frame;
    serviceState.clientWindow = client;
    // The user exits make the log the process's standard output and error.
    savedOutput_ = dup(STDOUT_FILENO);
    savedError_ = dup(STDERR_FILENO);
}

void ServiceRunTest::TearDown() {
    // Destroying or reassigning a joinable std::thread ends the process, so a worker that missed
    // the deadline has to be let go here.
    if (worker_.joinable())
        worker_.detach(); // a failed test left it blocked; it must not hold the next one
    // Undoes any redirection from the run before the saved copies are closed; otherwise later test
    // output would go to the log.
    dup2(savedOutput_, STDOUT_FILENO);
    dup2(savedError_, STDERR_FILENO);
    close(savedOutput_);
    close(savedError_);
    SetReportErrorHook(nullptr);
    ClearDialogProcedures();
    ClearResources();
    ResetLogState();
    ResetServiceState();
    onDialog = nullptr;
    onReport = nullptr;
    ShellTest::TearDown();
}

void ServiceRunTest::Load() {
    machine.Toml("[programs]\n'UNPACK.EXE' = '" TENDRAK_UNPACK_PROGRAM "'\n");
    machine.Load();
    std::snprintf(serviceState.logPath, sizeof serviceState.logPath, "C:\\TENDRAK.LOG");
    std::snprintf(serviceState.unpackToolPath, sizeof serviceState.unpackToolPath, "UNPACK.EXE");
    ASSERT_EQ(OpenLog(), 0);
}

void ServiceRunTest::RunWorker(const std::function<void()>& work) {
    // Runs the work and pumps messages until it ends. Both sides are needed: a worker waiting for
    // a dialog's answer would block forever if this thread merely joined it.
    finished_ = false;
    std::atomic<bool> started{false};
    worker_ = std::thread([this, work, &started] {
        serviceState.workerThread = CurrentThreadId();
        started = true;
        work();
        finished_ = true;
    });
    // Nothing is dispatched until the worker has stored its thread id. The wait also keeps the
    // local flag alive until the worker has finished with it.
    while (!started)
        std::this_thread::yield();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!finished_) {
        // After 60 seconds the test fails and returns with the worker still joinable; TearDown
        // detaches it.
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "the worker did not finish";
            return;
        }
        QueueMessage m;
        // The queue is polled with a short sleep, since a blocking wait would miss finished_ when
        // the worker ends without posting anything.
        if (PeekMessage(anchor, &m, PEEK_REMOVE))
            DispatchMessage(anchor, &m);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    worker_.join();
    Drain(); // what the worker posted last
}

std::vector<uint16_t> ServiceRunTest::DialogIds() const {
    std::vector<uint16_t> ids;
    for (const RunEvent& e : events)
        if (e.kind == RunEvent::Dialog)
            ids.push_back(e.id);
    return ids;
}

std::vector<uint16_t> ServiceRunTest::DiskettesAskedFor() const {
    std::vector<uint16_t> numbers;
    for (const RunEvent& e : events)
        if (e.kind == RunEvent::Dialog &&
            (e.id == DLG_INSERT_DISKETTE || e.id == DLG_INSERT_DISKETTE_525))
            numbers.push_back(e.number);
    return numbers;
}

std::vector<RunEvent> ServiceRunTest::EventsOf(RunEvent::Kind kind) const {
    std::vector<RunEvent> found;
    for (const RunEvent& e : events)
        if (e.kind == kind)
            found.push_back(e);
    return found;
}

std::string ServiceRunTest::Read(const std::string& targetPath) const {
    std::ifstream in(machine.HostPath(targetPath), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
