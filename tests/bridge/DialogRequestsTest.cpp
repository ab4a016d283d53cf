// The requests the folders below the interface make of the person: what
// each operation asks with which record (the fake person), what happens
// with nobody there, and how the interface's port hands each one to the
// bridge (template, procedure, parameter and options) and carries the
// notices to its dialog.

#include "tests/bridge/BridgeFixture.h"

#include "base/MessageIds.h"
#include "base/WindowMessages.h"
#include "tests/support/FakePerson.h"
#include "tests/support/MachineFixture.h"
#include "tests/support/PoolReleaseAtEnd.h"
#include "ui/ApplicationInUseDialog.h"
#include "ui/InsertDisketteDialog.h"
#include "ui/PermissionDialog.h"
#include "ui/PersonDialogs.h"
#include "ui/UpdatingFilesDialog.h"
#include "ui/WaitDialog.h"

#include <chrono>
#include <cstring>
#include <thread>

using namespace qrx;

namespace {

// No window is created under this number. The tests only compare it with the window each event
// carries, so a lost or swapped owner shows.
constexpr uint32_t OWNER = 0x4711;

// The whole field is cleared first, so a shorter level leaves no tail of a longer one. The copy
// brings no terminator and checks no length: the level must fit the field. An empty string leaves
// the field all zero, which is how a test says that no level is known yet.
void SetPackageLevel(const char* level) {
    std::memset(serviceState.packageLabel.level, 0, sizeof serviceState.packageLabel.level);
    std::memcpy(serviceState.packageLabel.level, level, std::strlen(level));
}

class PersonRequests : public ::testing::Test {
  protected:
    // The frame window is set after the reset, which would otherwise undo it. AskFileInUse takes
    // no owner argument, so its tests find OWNER in the event only through this field.
    void SetUp() override {
        ResetServiceState();
        serviceState.frameWindow = OWNER;
        ConnectFakePerson();
    }
    // The port outlives a test, so it is disconnected here; a later test must connect its own.
    void TearDown() override {
        ConnectPersonPort(nullptr);
        ResetServiceState();
    }
};

} // namespace

// The prompt still answers 1 and records diskette 3, because the code that follows needs the
// number even when nobody has to change a diskette. The source path names drive A on purpose:
// without the directory flag that is the one path that leads to a probe.
TEST_F(PersonRequests, DiskettePromptFromADirectorySourceAsksNothingAndRecordsTheNumber) {
    serviceState.flags = SERVICE_FROM_DIRECTORY;
    std::strcpy(serviceState.sourcePath, "A:\\");
    EXPECT_EQ(PromptForDiskette(3, DSK_CHECK_LABEL, OWNER, MSG_INSERT_DISKETTE), 1);
    EXPECT_EQ(uint16_t(serviceState.packageLabel.disketteNumber), 3);
    EXPECT_TRUE(PersonEvents().empty()) << "nothing asked";
    EXPECT_EQ(serviceState.mediaType, MEDIA_UNKNOWN) << "the drive is not probed";
}

// The drive is probed only while the kind is MEDIA_UNKNOWN and the source is on A, in either case
// of the letter. A 5.25-inch drive gives MEDIA_525; everything else, a missing drive included,
// settles on MEDIA_OTHER. The kind is then kept, so later prompts do not probe again.
TEST_F(PersonRequests, DiskettePromptTellsTheKindOfTheSourceDrive) {
    struct Case {
        const char* name;
        const char* sourcePath;
        const char* formA; // nullptr: no drive A
        uint16_t mediaType;
        uint16_t mediaTypeAfter;
    };
    // The last two rows start from a known kind and hold a drive that would contradict it. In
    // "found once per run" A is a 5.25-inch drive, so a second probe would turn MEDIA_OTHER into
    // MEDIA_525 and fail the row.
    const Case cases[] = {
        {"5.25-inch A", "A:\\", "5.25", MEDIA_UNKNOWN, MEDIA_525},
        {"lower-case a", "a:\\FIX", "5.25", MEDIA_UNKNOWN, MEDIA_525},
        {"3.5-inch A", "A:\\", "3.5", MEDIA_UNKNOWN, MEDIA_OTHER},
        {"no drive A to open", "A:\\", nullptr, MEDIA_UNKNOWN, MEDIA_OTHER},
        {"B is never probed", "B:\\", "5.25", MEDIA_UNKNOWN, MEDIA_OTHER},
        {"a hard disk is never probed", "C:\\SERVICE", "5.25", MEDIA_UNKNOWN, MEDIA_OTHER},
        {"a kind found before stays", "C:\\", "3.5", MEDIA_525, MEDIA_525},
        {"found once per run", "A:\\", "5.25", MEDIA_OTHER, MEDIA_OTHER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a machine of its own, as the rows differ in whether drive A exists and in
        // its form.
        MachineFixture m;
        if (c.formA)
            m.Diskette('A', {"DISK 0"}, 1, c.formA);
        // B is a 5.25-inch drive in each row, so probing it for the "B:\\" row would give
        // MEDIA_525 where MEDIA_OTHER is expected.
        m.Diskette('B', {"DISK 0"}, 1, "5.25").Drive('C');
        m.Load();
        ConnectFakePerson();
        // Set for each row because the prompt stores what it finds. Left alone, the MEDIA_525 of
        // the first row would keep the second from probing at all.
        serviceState.mediaType = c.mediaType;
        std::strcpy(serviceState.sourcePath, c.sourcePath);
        EXPECT_EQ(PromptForDiskette(2, DSK_CHECK_LABEL, OWNER, MSG_INSERT_DISKETTE), 1);
        std::vector<PersonEvent> asked = PersonEvents();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].id, ASK_DISKETTE);
        // The kind must be settled before the question is asked, since the event carries it to
        // whoever picks the dialog. The check of the service state below shows that it is also
        // kept for the next prompt.
        EXPECT_EQ(asked[0].mediaType, c.mediaTypeAfter);
        EXPECT_EQ(asked[0].window, OWNER);
        EXPECT_EQ(serviceState.mediaType, c.mediaTypeAfter);
    }
}

// With no level recorded there is nothing to compare a diskette with, so DSK_SAME_PACKAGE is taken
// out of the flags before the person is asked; DSK_CHECK_LABEL stays. The "label only" row shows
// the other direction: a known level does not add the flag by itself.
TEST_F(PersonRequests, DiskettePromptAsksForTheSamePackageOnlyWhenItsLevelIsKnown) {
    struct Case {
        const char* name;
        uint16_t flags;
        const char* level;
        uint16_t flagsSeen;
    };
    const Case cases[] = {
        {"no level yet", DSK_CHECK_LABEL | DSK_SAME_PACKAGE, "", DSK_CHECK_LABEL},
        {"a level", DSK_CHECK_LABEL | DSK_SAME_PACKAGE, "XR_0001 ",
         DSK_CHECK_LABEL | DSK_SAME_PACKAGE},
        {"label only", DSK_CHECK_LABEL, "XR_0001 ", DSK_CHECK_LABEL},
    };
    // A path on C keeps the drive probe out of this test, which loads no machine.
    std::strcpy(serviceState.sourcePath, "C:\\");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectFakePerson();
        SetPackageLevel(c.level);
        PromptForDiskette(4, c.flags, OWNER, MSG_INSERT_DISKETTE);
        std::vector<PersonEvent> asked = PersonEvents();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].messageId, MSG_INSERT_DISKETTE);
        // A diskette event carries the request's flags in steps and the diskette number in number;
        // progress events use the same two fields for other values.
        EXPECT_EQ(asked[0].steps, c.flagsSeen);
        EXPECT_EQ(asked[0].number, 4);
    }
}

// The three questions share one signature, so a table of function pointers covers them. Each is
// answered once with 1 and once with 0, which shows that the answer comes back unchanged and is
// not a fixed value.
TEST_F(PersonRequests, PermissionQuestionsAskAboutTheFileAndAnswerAsTheyAreAnswered) {
    using Ask = uint16_t (*)(const char*, uint32_t);
    struct Case {
        const char* name;
        Ask ask;
        uint16_t question;
        uint16_t answer;
    };
    const Case cases[] = {
        {"newer, replace", AskNewerFile, ASK_NEWER_FILE, 1},
        {"newer, keep", AskNewerFile, ASK_NEWER_FILE, 0},
        {"protected, replace", AskProtectedFile, ASK_PROTECTED_FILE, 1},
        {"protected, keep", AskProtectedFile, ASK_PROTECTED_FILE, 0},
        {"keep old, agreed", AskKeepOldFile, ASK_KEEP_OLD_FILE, 1},
        {"keep old, went back", AskKeepOldFile, ASK_KEEP_OLD_FILE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectFakePerson();
        // The answer is planned before the call, because the question is put and answered inside
        // it.
        PlanAnswers(c.question, {c.answer});
        EXPECT_EQ(c.ask("C:\\QRX\\DLL\\DISPLAY.DLL", OWNER), c.answer);
        std::vector<PersonEvent> asked = PersonEvents();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].id, c.question);
        EXPECT_EQ(asked[0].window, OWNER);
        EXPECT_EQ(asked[0].text, "C:\\QRX\\DLL\\DISPLAY.DLL");
    }
}

// AskFileInUse has no return value, so Retry shows itself only by the call coming back on the
// test's own thread.
TEST_F(PersonRequests, FileInUseReturnsOnRetry) {
    PlanAnswers(ASK_FILE_IN_USE, {IN_USE_RETRY});
    AskFileInUse("C:\\QRX\\DLL\\QRXSHELL.DLL", "Quarix Base");
    std::vector<PersonEvent> asked = PersonEvents();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].id, ASK_FILE_IN_USE);
    EXPECT_EQ(asked[0].window, OWNER) << "owned by the frame";
    EXPECT_EQ(asked[0].text, "C:\\QRX\\DLL\\QRXSHELL.DLL");
    EXPECT_EQ(asked[0].detail, "Quarix Base");
}

// Reboot leads to three events in order: the file in use question, the prompt for diskette 1, and
// the restart request. The call then blocks for good, so it runs on a thread of its own; on the
// test's thread it would hang the run.
TEST_F(PersonRequests, FileInUseRebootAsksForDisketteOneAnnouncesTheRestartAndNeverReturns) {
    std::strcpy(serviceState.sourcePath, "C:\\");
    // Without a level the prompt would drop DSK_SAME_PACKAGE, and the flags expected of the second
    // event would not match.
    SetPackageLevel("XR_0002 ");
    PlanAnswers(ASK_FILE_IN_USE, {IN_USE_REBOOT});
    std::atomic<bool> returned{false};
    std::thread worker([&returned] {
        AskFileInUse("C:\\QRX\\DLL\\QRXSHELL.DLL", "Quarix Base");
        returned = true;
    });
    // The restart request is the last of the three events, so once it is seen the other two are
    // recorded as well. If it never comes, the wait ends after ten seconds and the count below
    // fails instead of the test hanging.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (PersonEventsOf(PersonEvent::Request).empty() &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The request is recorded before the worker could return from the call. This pause gives a
    // wrong return time to happen; checked at once, the flag could be false merely because it was
    // read too early.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(returned) << "the worker stays blocked until the machine restarts";
    // A join would never end, and a std::thread destroyed while still joinable calls
    // std::terminate.
    worker.detach(); // blocked for good, as the worker of a run to be restarted

    std::vector<PersonEvent> events = PersonEvents();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1].id, ASK_DISKETTE);
    EXPECT_EQ(events[1].window, OWNER);
    EXPECT_EQ(events[1].number, 1);
    EXPECT_EQ(events[1].steps, DSK_CHECK_LABEL | DSK_SAME_PACKAGE);
    EXPECT_EQ(events[1].messageId, MSG_INSERT_DISKETTE);
    EXPECT_EQ(events[2].kind, PersonEvent::Request);
    EXPECT_EQ(events[2].id, ANNOUNCE_RESTART);
}

// Three reports are made in each row. From diskettes all three reach the dialog; from a directory
// only the first does, with diskette 1 and 10 steps, since no change of diskette follows.
TEST_F(PersonRequests, ProgressFromADirectoryIsSentOnceForTheRun) {
    struct Case {
        const char* name;
        uint16_t flags;
        size_t progressSent;
    };
    const Case cases[] = {
        {"diskettes", 0, 3},
        {"a directory tree", SERVICE_FROM_DIRECTORY, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row has to count as a run of its own, because the limit of one notice holds for a
        // whole run.
        ResetServiceState();
        ConnectFakePerson();
        serviceState.flags = c.flags;
        uint32_t progress = ShowProgressDialog(4);
        for (uint16_t diskette = 1; diskette <= 3; ++diskette)
            SendProgress(progress, diskette, 10 * diskette);
        std::vector<PersonEvent> sent = PersonEventsOf(PersonEvent::Progress);
        ASSERT_EQ(sent.size(), c.progressSent);
        // The notice goes to the window that ShowProgressDialog returned, so that handle has to be
        // kept for the reports.
        EXPECT_EQ(sent[0].window, progress);
        EXPECT_EQ(sent[0].number, 1);
        EXPECT_EQ(sent[0].steps, 10);
    }
}

// Zero is what OpenWaitDialog and ShowProgressDialog return when nobody is there. Callers may
// therefore pass the handle on without a check of their own.
TEST_F(PersonRequests, StatusTextWithoutAWindowGoesNowhere) {
    PostStatusText(0, "Replacing A.DLL");
    CloseWaitDialog(0);
    EXPECT_TRUE(PersonEvents().empty());
}

// Each answer is the one that leaves the person's files alone: 0 keeps a newer or protected file,
// while for the old file 1 is the answer that agrees to keep it. The diskette prompt answers 1 and
// the work goes on. Each request also names its subject on the error output.
TEST_F(PersonRequests, WithNobodyThereEachRequestGetsItsNoHarmAnswerAndSaysSo) {
    // Undoes the connection made in SetUp; a null port is how the code knows that nobody can be
    // asked.
    ConnectPersonPort(nullptr);
    struct Case {
        const char* name;
        std::function<uint32_t()> ask;
        uint32_t answer;
        const char* said;
    };
    const Case cases[] = {
        {"newer file kept", [] { return AskNewerFile("A.DLL", 0); }, 0, "newer file A.DLL"},
        {"protected file kept", [] { return AskProtectedFile("A.DLL", 0); }, 0,
         "protected file A.DLL"},
        {"old file stays", [] { return AskKeepOldFile("A.DLL", 0); }, 1, "keep old file A.DLL"},
        {"diskette prompt", [] { return PromptForDiskette(1, DSK_CHECK_LABEL, 0, 24); }, 1,
         "diskette 1"},
        {"file in use, as Retry",
         [] {
             // The call returns nothing, so the 0 is the lambda's own and only shows that it came
             // back. AskFileInUseAnswer, in the next row, reports IN_USE_NOBODY instead, so its
             // caller can tell the absence of a person from a Retry.
             AskFileInUse("A.DLL", "Base");
             return 0u;
         },
         0, "file in use A.DLL"},
        {"file in use before the run", [] { return uint32_t(AskFileInUseAnswer("A.DLL", "B")); },
         IN_USE_NOBODY, "file in use A.DLL"},
    };
    std::strcpy(serviceState.sourcePath, "C:\\");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::testing::internal::CaptureStderr();
        // The call has to run between the start of the capture and the reading of it, or its
        // message would miss the text searched below.
        EXPECT_EQ(c.ask(), c.answer);
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(std::string("nobody to ask: ") + c.said), std::string::npos) << err;
    }
    // Both give the zero handle, which the status and close calls accept and ignore.
    EXPECT_EQ(OpenWaitDialog(34, 0), 0u);
    EXPECT_EQ(ShowProgressDialog(3), 0u);
}

// Questions whose answer the worker needs go out as REQ_DIALOG_BOX. The Wait box and the progress
// dialog go out as REQ_LOAD_DIALOG, because the worker carries on while they are up and needs
// their window handle.
TEST_F(BridgeTest, InterfaceHandsEachRequestToTheBridgeWithItsTemplate) {
    ConnectPersonPort(InterfacePort());
    // The fixture notes each request in handed and answers it, so the real dialog procedures are
    // compared by address and never have to run.
    takeRequests = true;
    std::strcpy(serviceState.sourcePath, "C:\\");
    struct Case {
        const char* name;
        std::function<void()> ask;
        uint16_t subCode;
        uint16_t dialogId;
        WindowProc procedure;
        uint16_t options;
        std::function<void(MParam)> parameter;
    };
    // The permission dialogs get the file name itself as their parameter, not a record that points
    // to it, so one check serves all three.
    auto file = [](MParam p) { EXPECT_STREQ(ParamPointer<const char>(p), "C:\\QRX\\A.DLL"); };
    const Case cases[] = {
        {"diskette, 3.5-inch", [] { PromptForDiskette(2, DSK_CHECK_LABEL, 0, 24); }, REQ_DIALOG_BOX,
         DLG_INSERT_DISKETTE, InsertDisketteDialog, 0,
         [](MParam p) { EXPECT_EQ(ParamPointer<DisketteRequest>(p)->disketteNumber, 2); }},
        {"diskette, 5.25-inch",
         [] {
             // Set on the worker, after the loop has put the kind back to MEDIA_UNKNOWN. In the
             // row before, the unknown kind with a source on C becomes MEDIA_OTHER, which selects
             // DLG_INSERT_DISKETTE; MEDIA_525 selects the other template.
             serviceState.mediaType = MEDIA_525;
             PromptForDiskette(2, DSK_CHECK_LABEL, 0, 24);
         },
         REQ_DIALOG_BOX, DLG_INSERT_DISKETTE_525, InsertDisketteDialog, 0, [](MParam) {}},
        {"file in use", [] { AskFileInUse("C:\\QRX\\A.DLL", "Base"); }, REQ_DIALOG_BOX,
         DLG_FILE_IN_USE, ApplicationInUseDialog, 0,
         [](MParam p) {
             EXPECT_STREQ(ParamPointer<FileInUseRecord>(p)->file, "C:\\QRX\\A.DLL");
             EXPECT_STREQ(ParamPointer<FileInUseRecord>(p)->product, "Base");
         }},
        {"newer file", [] { AskNewerFile("C:\\QRX\\A.DLL", 0); }, REQ_DIALOG_BOX, DLG_NEWER_FILE,
         PermissionDialog, 0, file},
        {"protected file", [] { AskProtectedFile("C:\\QRX\\A.DLL", 0); }, REQ_DIALOG_BOX,
         DLG_PROTECTED_FILE, PermissionDialog, 0, file},
        {"keep old file", [] { AskKeepOldFile("C:\\QRX\\A.DLL", 0); }, REQ_DIALOG_BOX,
         DLG_KEEP_OLD_FILE, PermissionDialog, 0, file},
        {"Wait box", [] { OpenWaitDialog(34, 0); }, REQ_LOAD_DIALOG, DLG_WAIT, WaitDialog, 0,
         [](MParam p) { EXPECT_EQ(p, 34u) << "the message id itself"; }},
        {"progress dialog", [] { ShowProgressDialog(4); }, REQ_LOAD_DIALOG, DLG_UPDATING_FILES,
         UpdatingFilesDialog, LOAD_DIALOG_PROCESS | LOAD_DIALOG_DESTROY,
         [](MParam p) { EXPECT_EQ(p, 4u) << "the last diskette"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        handed.clear();
        // The prompts store the kind they settle on, so without this the MEDIA_525 set by one row
        // would carry over into the next.
        serviceState.mediaType = MEDIA_UNKNOWN;
        // The record lives in the worker's frame: read while it waits.
        onHanded = [&c](const HandedRequest& r) { c.parameter(r.parameter); };
        RunWorker(c.ask);
        ASSERT_EQ(handed.size(), 1u);
        EXPECT_EQ(handed[0].subCode, c.subCode);
        EXPECT_EQ(handed[0].dialogId, c.dialogId);
        EXPECT_EQ(handed[0].procedure, c.procedure);
        EXPECT_EQ(handed[0].options, c.options);
        // The file in use and the progress dialog belong to the frame; the
        // others to the owner asked for.
        bool ofFrame = c.dialogId == DLG_FILE_IN_USE || c.dialogId == DLG_UPDATING_FILES;
        // Rows that take an owner pass 0, which arrives as NO_WINDOW. The two frame dialogs have
        // no owner parameter, so the port must supply the frame itself.
        EXPECT_EQ(handed[0].owner, ofFrame ? frame : NO_WINDOW);
    }
}

// The box is loaded with options 0, so a close request only ends it with result 1 and leaves the
// window standing. Destroying it takes CloseDialog.
TEST_F(BridgeTest, InterfaceClosesAWaitBoxOnlyWhenAskedAndDestroysItOnCloseDialog) {
    ConnectPersonPort(InterfacePort());
    WindowHandle wait = NO_WINDOW;
    bool afterCloseRequest = false;
    RunWorker([&] {
        wait = RequestLoadDialog(frame, TestDialogProc, DLG_WAIT, 34, 0);
        SendCloseRequest(wait);
        // Asked on the worker right after the close request, before anything else could destroy
        // the window.
        afterCloseRequest = IsWindow(wait);
    });
    ASSERT_NE(wait, NO_WINDOW);
    EXPECT_TRUE(afterCloseRequest) << "UM_CLOSE dismisses; it does not destroy";
    EXPECT_EQ(QueryDialogResult(wait), 1u);
    RunWorker([&] { CloseDialog(wait); });
    EXPECT_FALSE(IsWindow(wait));
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[1].msg, UM_CLOSE) << "CloseDialog sends UM_CLOSE first";
    // The handle is stale by now. CloseWaitDialog has to notice that and send nothing, so the
    // count stays at the two notices from SendCloseRequest and CloseDialog.
    RunWorker([&] { CloseWaitDialog(wait); });
    // Handles what is still queued; without it a notice posted by mistake would not be counted
    // yet.
    Drain();
    EXPECT_EQ(notices.size(), 2u) << "a Wait box gone is left alone";
}

// Five notices are expected in the order they were made: one progress, two steps, one text and the
// close. LOAD_DIALOG_DESTROY makes the close destroy the window too, unlike the Wait box above.
TEST_F(BridgeTest, InterfaceCarriesTheProgressNoticesToItsDialog) {
    ConnectPersonPort(InterfacePort());
    WindowHandle progress = NO_WINDOW;
    const char* status = "Replacing C:\\QRX\\DLL\\DISPLAY.DLL";
    RunWorker([&] {
        progress = RequestLoadDialog(frame, TestDialogProc, DLG_UPDATING_FILES, 4,
                                     LOAD_DIALOG_PROCESS | LOAD_DIALOG_DESTROY);
        SendProgress(progress, 1, 10);
        StepProgress(progress);
        StepProgress(progress);
        PostStatusText(progress, status);
        // The two steps and the text are posted, so the worker does not wait for them. Closing
        // before they are handled would destroy the dialog with notices still queued for it.
        while (postedHandled < 3)
            std::this_thread::yield();
        SendCloseRequest(progress);
    });
    EXPECT_FALSE(IsWindow(progress)) << "destroyed once closed";
    ASSERT_EQ(notices.size(), 5u);
    EXPECT_EQ(notices[0].msg, UM_PROGRESS);
    EXPECT_EQ(notices[0].mp1, 1u);
    EXPECT_EQ(notices[0].mp2, 10u);
    EXPECT_EQ(notices[1].msg, UM_STEP);
    EXPECT_EQ(notices[2].msg, UM_STEP);
    EXPECT_EQ(notices[3].msg, UM_SET_TEXT);
    EXPECT_EQ(notices[3].text, status);
    // The text must be equal but the pointer different. The worker may reuse or leave its buffer
    // while the posted notice is still queued, so the dialog gets a copy of its own.
    EXPECT_NE(notices[3].mp1, PointerParam(status)) << "a pool copy the dialog frees";
    EXPECT_EQ(notices[4].msg, UM_CLOSE);
}

// The handle is not zero but its window is gone, so the text passes the check for no window and
// has to be caught later. No dialog is left to free the pool copy, which is why the sender must
// take it back.
TEST_F(BridgeTest, InterfaceStatusTextToAWindowGoneGoesBackToThePool) {
    ConnectPersonPort(InterfacePort());
    WindowHandle gone = CreateWindow(DESKTOP_WINDOW, "BridgeClient", "", 0, 0, 0, 5, 5, NO_WINDOW,
                                     PLACE_TOP, 7, nullptr);
    DestroyWindow(gone);
    RunWorker([&] { PostStatusText(gone, "Replacing B.DLL"); });
    Drain();
    EXPECT_TRUE(notices.empty());
}

// Both announcements reach the main window as UM_REQUEST and differ only in the code in the low
// word of the first parameter. The restart request leaves the second parameter 0.
TEST_F(BridgeTest, InterfaceAnnouncesTheServicePhaseToTheMainWindow) {
    ConnectPersonPort(InterfacePort());
    RunWorker([] {
        AnnounceRestartFromDiskette();
        AnnounceServiceDone();
    });
    Drain();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].msg, UM_REQUEST);
    EXPECT_EQ(LowWord(notices[0].mp1), REQ_RESTART_FROM_DISKETTE);
    EXPECT_EQ(notices[0].mp2, 0u);
    EXPECT_EQ(LowWord(notices[1].mp1), REQ_SERVICE_DONE);
}
