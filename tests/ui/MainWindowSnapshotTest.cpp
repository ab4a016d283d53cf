// The main window as the person sees it in its states: inspecting (the
// Wait dialog over the empty window), ready (the products listed and
// selected, the focus on Service) and the service running (the commands
// greyed under the progress dialog). The worker's side does what the real
// phases do through the bridge.

#include "tests/ui/MainWindowFixture.h"

#include "base/PersonPort.h"
#include "base/WindowMessages.h"
#include "platform/shell/Dialog.h"
#include "platform/shell/Frame.h"
#include "platform/shell/Menu.h"
#include "tests/controls/Snapshot.h"
#include "ui/Bridge.h"
#include "ui/DialogTemplates.h"
#include "ui/MainMenu.h"

#include <vector>

using namespace qrx;

namespace {

constexpr uint16_t CONFIRMATION = 207;
constexpr const char* LINES[] = {
    "Quarix Base Operating System   Version 1.30   (C:)",
    "Quarix Network Requester   Version 1.30   (C:)",
};

// Waits until `open` is false (the test lets the worker go on).
void Hold(const std::atomic<bool>& open) {
    while (open)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

const Rect SCREEN{0, 0, 640, 480};

} // namespace

class MainWindowSnapshot : public MainWindowTest {
  protected:
    void SetUp() override {
        Options options;
        options.worker = [this](MessageId command) { Phase(command); };
        Begin(options);
        // The shell staggers its frames; here the first place is taken,
        // whichever test runs first.
        SetWindowPos(serviceState.frameWindow, PLACE_TOP, 0, ScreenHeight() / 2, 0, 0, POS_MOVE);
        results.Install(false);
    }

    void TearDown() override {
        // A test that failed half-way must not leave the worker waiting.
        holdInspect = false;
        holdService = false;
        MainWindowTest::TearDown();
    }

    // What the worker's phases show, and where they wait for the test.
    void Phase(MessageId command) {
        switch (command) {
        case CMD_INSPECT:
            waitDialog = OpenWaitDialog(34, serviceState.frameWindow);
            Hold(holdInspect);
            return;
        case CMD_SEARCH:
            for (const char* line : LINES)
                ListSelect(serviceState.productList,
                           ListInsert(serviceState.productList, LIST_END, line), true);
            SendCloseRequest(waitDialog);
            PostUntilAccepted(serviceState.clientWindow, UM_REQUEST, REQ_SEARCH_DONE, 0);
            return;
        case CMD_SERVICE: {
            WindowHandle progress = ShowProgressDialog(2);
            SendProgress(progress, 1, 4);
            PostStatusText(progress, "C:\\QRX\\DLL\\DOSCALLS.DLL");
            StepProgress(progress);
            StepProgress(progress);
            Hold(holdService);
            SendCloseRequest(progress);
            return;
        }
        default:
            return;
        }
    }

    SearchResults results;
    std::atomic<WindowHandle> waitDialog{NO_WINDOW};
    std::atomic<bool> holdInspect{true}, holdService{true};
};

TEST_F(MainWindowSnapshot, Inspecting) {
    ASSERT_TRUE(Pump([] { return Shown(DLG_WAIT) != NO_WINDOW; }));
    PumpFor(50);
    EXPECT_FALSE(IsWindowEnabled(serviceState.serviceButton));
    ExpectSnapshot(SCREEN, SnapshotMatch::Text);
    holdInspect = false;
    ASSERT_TRUE(ReachReady());
}

TEST_F(MainWindowSnapshot, Ready) {
    holdInspect = false;
    ASSERT_TRUE(ReachReady());
    EXPECT_EQ(Shown(DLG_WAIT), NO_WINDOW);
    EXPECT_EQ(QueryFocus(), serviceState.serviceButton);
    PumpFor(50);
    ExpectSnapshot(SCREEN, SnapshotMatch::Text);
}

TEST_F(MainWindowSnapshot, ServiceRunning) {
    holdInspect = false;
    ASSERT_TRUE(ReachReady());
    std::vector<uint32_t> seen;
    std::string progressTexts;
    Person([&] {
        Answer(WaitShown(CONFIRMATION), "Enter"); // Continue
        WindowHandle progress = WaitShown(DLG_UPDATING_FILES);
        WaitUntil([&] { return WindowTexts(progress).find("DOSCALLS.DLL") != std::string::npos; });
        std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the steps and the paint
        progressTexts = WindowTexts(progress);
        seen = ScreenPixels();
        holdService = false;
    });
    SendMessage(WindowFromId(serviceState.frameWindow, FRAME_ID_MENU), QM_MENU_CHOOSE,
                MAIN_ITEM_SERVICE, 0);
    ASSERT_TRUE(Pump([&] { return !holdService && Shown(DLG_UPDATING_FILES) == NO_WINDOW; }));
    TearDownPerson();
    ASSERT_FALSE(seen.empty());
    EXPECT_NE(progressTexts.find("C:\\QRX\\DLL\\DOSCALLS.DLL"), std::string::npos) << progressTexts;
    ExpectSnapshot(SCREEN, SnapshotMatch::Text, seen);
}
