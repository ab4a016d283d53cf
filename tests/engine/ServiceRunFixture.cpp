/*
 * Runs the tested work on a worker thread while the test's own thread dispatches window messages,
 * with planned answers in the person's place. SetUp resets the shared service state, log state and
 * static report lists, then connects the fake person. Load comes next, since it fills in the log
 * and tool paths and opens the log, and RunWorker follows once the test has planned its answers.
 * Reports and dialogs reach the static lists and hooks from the reporting side, and TearDown
 * undoes all of it, including the redirected standard output and error.
 */
#include "tests/engine/ServiceRunFixture.h"

#include "base/PersonPort.h"
#include "base/ServiceState.h"
#include "log/Log.h"
#include "platform/kernel/Process.h"
#include "platform/shell/Resources.h"
#include "tests/support/FakePerson.h"
#include "tests/support/PoolReleaseAtEnd.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <unistd.h>

using namespace qrx;

namespace {

// Each report uses up one planned answer from the front of the queue. Once the queue is empty, the
// answer is ANSWER_RETRY if flags has ERR_RETRY and ANSWER_EXIT if not.
uint16_t NoteReport(uint16_t code, uint16_t textId, uint16_t secondTextId,
                    const MessageArgument* arguments, uint16_t argumentCount, uint16_t flags,
                    uint32_t) {
    char text[260] = "";
    if (textId != 0)
        LoadMessage(textId, sizeof text, text, arguments, argumentCount);
    else if (arguments && arguments[0].text)
        std::snprintf(text, sizeof text, "%s", arguments[0].text);
    ServiceRunTest::reports.push_back({code, textId, secondTextId, flags, text});
    // The hook runs before the answer is taken, so it can still plan the answer to this very
    // report.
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

void ServiceRunTest::SetUp() {
    Start(640, 480);
    ResetServiceState();
    ResetLogState();
    // These members are static and outlive the test object, so without the clearing one test's
    // reports and hooks would reach the next.
    reports.clear();
    reportAnswers.clear();
    onDialog = nullptr;
    onReport = nullptr;
    ConnectFakePerson(NoteReport);
    OnPersonAsked([](const PersonEvent& e) {
        if (e.kind != PersonEvent::Dialog)
            return;
        // The real prompt returns once that diskette is in the drive, and
        // the run reads its number from the label.
        if (e.id == ASK_DISKETTE)
            serviceState.packageLabel.disketteNumber = e.number;
        // The hook comes after the label is set, so a test can put a different diskette number in
        // the drive.
        if (onDialog)
            onDialog(e);
    });
    // The user exits make the log the process's standard output and error.
    savedOutput_ = dup(STDOUT_FILENO);
    savedError_ = dup(STDERR_FILENO);
}

void ServiceRunTest::TearDown() {
    if (worker_.joinable())
        worker_.detach(); // a failed test left it blocked; it must not hold the next one
    // Pointing the descriptors back at the saved copies undoes the redirection. The copies are
    // then closed, or each test would use up two more descriptors.
    dup2(savedOutput_, STDOUT_FILENO);
    dup2(savedError_, STDERR_FILENO);
    close(savedOutput_);
    close(savedError_);
    ConnectPersonPort(nullptr);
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
    finished_ = false;
    std::atomic<bool> started{false};
    worker_ = std::thread([this, work, &started] {
        serviceState.workerThread = CurrentThreadId();
        started = true;
        work();
        finished_ = true;
    });
    // The flag is a local that the worker writes by reference, so this function must not go on to
    // a return before that write.
    while (!started)
        std::this_thread::yield();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!finished_) {
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "the worker did not finish";
            // The thread stays joinable on this path. TearDown detaches it, because destroying a
            // joinable std::thread ends the process.
            return;
        }
        QueueMessage m;
        if (PeekMessage(anchor, &m, PEEK_REMOVE))
            DispatchMessage(anchor, &m);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    worker_.join();
    Drain(); // what the worker posted last
}

std::vector<uint16_t> ServiceRunTest::DialogIds() const {
    return PersonDialogIds();
}

std::vector<uint16_t> ServiceRunTest::DiskettesAskedFor() const {
    std::vector<uint16_t> numbers;
    for (const RunEvent& e : PersonEventsOf(RunEvent::Dialog))
        if (e.id == ASK_DISKETTE)
            numbers.push_back(e.number);
    return numbers;
}

std::vector<RunEvent> ServiceRunTest::EventsOf(RunEvent::Kind kind) const {
    return PersonEventsOf(kind);
}

// A file that cannot be opened reads as an empty string, just like an empty file, so tests check
// existence separately.
std::string ServiceRunTest::Read(const std::string& targetPath) const {
    std::ifstream in(machine.HostPath(targetPath), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
