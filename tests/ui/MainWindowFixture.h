#pragma once
// The main window as start-up makes it, on a headless shell: the interface
// resources registered, QuitHook on the test thread's queue, the frame
// created hidden with its FixToolWindow client, and a stand-in worker
// thread with its own queue that records the commands posted to it and
// acts for each as the test says (posting UM_REQUEST, asking through the
// bridge, filling the product list). The test thread runs the interface's
// messages (Pump); a "person" thread (ControlsTest) answers what it shows.
// An honoured quit ends the process, as in the tool: outside a death test
// that said it expects the end (ExpectRunEnd) the fixture's exit routine
// fails the test program instead of letting it end with status 0.

#include "base/ServiceState.h"
#include "drives/DirectoryNode.h"
#include "platform/shell/Types.h"
#include "products/PackageProduct.h"
#include "products/ProductRecord.h"
#include "tests/controls/ControlsFixture.h"
#include "tests/support/MachineFixture.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Two installed products, each paired with a package product, on the
// list's lines 0 and 1, and one directory of theirs, selected: what the
// search phase leaves behind (the products not yet marked selected).
struct SearchResults {
    ProductRecord products[2]{};
    PackageProduct packages[2]{};
    DirectoryNode directory{};
    char productPaths[2][40] = {"C:\\QRX\\INSTALL\\SYSLEVEL.QRX", "C:\\NET\\SYSLEVEL.NET"};
    char directoryPath[40] = "C:\\QRX\\DLL";
    // Fills the records (the products at the package's level or below it)
    // and hangs them into the run state.
    void Install(bool atPackageLevel);
};

// The worker's side: a thread with a queue, taken for the worker by the
// thread test of the bridge.
//
// Reactions and Do acts may refer to the test body's locals, so none may
// run once the body has returned: a test that looks at what a reaction did
// waits for its command in Handled(), and from Stop on the thread takes
// what is left without acting on it.
class StandInWorker {
  public:
    using Reaction = std::function<void(qrx::MessageId command)>;
    void Start(Reaction react);
    // Asks the thread to end and acts on nothing more; `pump` answers the
    // interface's sends meanwhile, since a reaction in flight may be inside
    // one. Answers false when a reaction or act was
    // still running (the body returned too early) or the thread did not
    // end in time.
    bool Stop(const std::function<void()>& pump);
    // Commands taken, in order, as soon as taken (not the Do requests).
    std::vector<qrx::MessageId> Commands() const;
    // Those of them whose reaction has finished.
    std::vector<qrx::MessageId> Handled() const;
    // Runs `act` on the worker thread, after what was posted before.
    void Do(std::function<void()> act);
    // No act waiting and none running: what the body waits for before it
    // returns when its last act may still be finishing.
    bool Idle() const;

  private:
    std::vector<std::function<void()>> acts_;
    std::thread thread_;
    std::atomic<bool> ready_{false};
    bool stopping_ = false; // under lock_
    bool acting_ = false;   // under lock_
    std::atomic<bool> ended_{false};
    qrx::QueueHandle queue_ = 0;
    mutable std::mutex lock_;
    std::vector<qrx::MessageId> commands_;
    std::vector<qrx::MessageId> handled_;
};

class MainWindowTest : public ControlsTest {
  protected:
    void SetUp() override {} // each test calls Begin
    void TearDown() override;

    struct Options {
        int32_t screenWidth = 640;
        int32_t screenHeight = 480;
        std::string toml = "[profile.WX_ControlPanel]\nLogoDisplayTime = 0\n";
        bool transcript = false;
        bool registerHook = true;
        // What the stand-in worker does for each command; by default the
        // search fills the list with `productLines`, all selected, and
        // reports REQ_SEARCH_DONE.
        StandInWorker::Reaction worker{};
        std::vector<std::string> productLines{"Quarix Base Operating System  1.30  (C:)",
                                              "Quarix Network Requester  1.30  (C:)"};
        std::function<void(MachineFixture&)> layout{};
    };
    // Lays out the machine, starts the shell, registers and creates the
    // main window (hidden; its logo is posted).
    void Begin(const Options& options);
    void Begin() { Begin(Options{}); }

    // Runs the interface's messages until `ready` holds; false after 5 s.
    bool Pump(const std::function<bool()>& ready);
    // Runs them for a while (what a silent answer is watched for).
    void PumpFor(int milliseconds);
    // From Begin to the search reported: the commands enabled.
    bool ReachReady();

    // Does `act` here, then runs the interface until window `id` has shown
    // and the person has typed `key` into it (`seen` gets its text); false
    // when it did not show.
    bool ShowsAndAnswer(uint16_t id, const char* key, const std::function<void()>& act,
                        std::string* seen = nullptr);
    // Types `key` into the window until it is no longer shown (the person).
    static void Answer(qrx::WindowHandle window, const char* key);
    // Does `act` and runs the interface for a while; false when window `id`
    // showed meanwhile (the person then answers it with Esc).
    bool ShowsNothing(uint16_t id, const std::function<void()>& act, int milliseconds = 300);

    // Posts a UM_REQUEST from another thread, as the worker does.
    static void PostRequest(uint16_t subCode);

    std::string Transcript() const;
    int TranscriptCount(const std::string& line) const;

    // In a death test's child: the process is to end (with the tool's code).
    static void ExpectRunEnd();

    static bool ItemEnabled(uint16_t item);
    // The texts of a window and its descendants, joined by "|".
    static std::string WindowTexts(qrx::WindowHandle window);

    std::unique_ptr<MachineFixture> machine;
    StandInWorker worker;
    std::string transcriptPath;
};
