#pragma once
// The two threads of a run on a headless shell: the test's own thread is
// the interface (a client window that hands UM_REQUEST to the bridge), and
// a worker thread whose id is serviceState.workerThread. The test dialogs
// are one small template under every id the requests use, driven by one
// procedure that records what it was given and answers as told. With
// takeRequests the client takes the dialog requests itself as they are
// handed over (noted, answered, no dialog run).

#include "base/PersonPort.h"
#include "base/ServiceState.h"
#include "platform/shell/Dialog.h"
#include "tests/support/ShellFixture.h"
#include "ui/Bridge.h"
#include "ui/DialogTemplates.h"

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

// What one test dialog saw at initialization (interface thread).
struct SeenDialog {
    uint16_t id;
    qrx::WindowHandle owner;
    qrx::MParam parameter;
    DisketteRequest diskette; // a copy, for the insert-diskette templates
    std::string file;         // the file-in-use and permission dialogs' texts
    std::string product;
    bool otherOpen;    // another test dialog was shown and not yet dismissed
    bool frameEnabled; // the frame was enabled (no modal dialog of the frame ran)
};

// A dialog request as the bridge got it (sub-code 6 or 7).
struct HandedRequest {
    uint16_t subCode;
    uint16_t dialogId;
    qrx::WindowProc procedure;
    qrx::MParam parameter;
    uint16_t options;
    qrx::WindowHandle owner;
};

// Notices the test dialogs and the client received, in order.
struct Notice {
    qrx::MessageId msg;
    qrx::MParam mp1;
    qrx::MParam mp2;
    std::string text; // UM_SET_TEXT
};

class BridgeTest : public ShellTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Runs `work` on a worker thread while this thread handles messages;
    // back when the work is done. Fails the test after 10 s.
    void RunWorker(const std::function<void()>& work);
    // Starts the worker without waiting (see WaitWorker).
    void StartWorker(const std::function<void()>& work);
    void WaitWorker();
    // Handles this thread's messages until `ready` holds; false after 10 s.
    bool PumpUntil(const std::function<bool()>& ready);
    // Polls from any thread until a visible top-level window has that id.
    static qrx::WindowHandle WaitShown(uint16_t id);

    qrx::WindowHandle client = qrx::NO_WINDOW;
    qrx::WindowHandle frame = qrx::NO_WINDOW;

  public:
    // Filled by the test dialogs and the client (interface thread).
    static std::vector<SeenDialog> seen;
    static std::vector<Notice> notices;
    // The answer a test dialog posts to itself at initialization; an id
    // missing here waits for a command or UM_CLOSE.
    static std::map<uint16_t, uint16_t> answers;
    // UM_STEP and UM_SET_TEXT handled so far (read by the worker).
    static std::atomic<int> postedHandled;
    // Dialog requests taken at the client instead of run (interface thread).
    static bool takeRequests;
    static std::vector<HandedRequest> handed;
    static uint32_t handedAnswer;
    // Called as each is taken, while the worker waits for it.
    static std::function<void(const HandedRequest&)> onHanded;

  protected:
    bool WorkerFinished() const { return finished_; }

  private:
    std::thread worker_;
    std::atomic<bool> finished_{false};
};

// The procedure every test dialog runs under.
qrx::MResult TestDialogProc(qrx::WindowHandle dialog, qrx::MessageId msg, qrx::MParam mp1,
                            qrx::MParam mp2);
