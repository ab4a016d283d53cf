// The dialog requests the service engine makes: which template each asks
// for with which parameter block, the diskette prompt's choices, the
// progress notices and what happens without a registered procedure.

#include "tests/bridge/BridgeFixture.h"

#include "base/WindowMessages.h"
#include "tests/support/MachineFixture.h"
#include "tests/support/PoolReleaseAtEnd.h"

#include <chrono>
#include <cstring>

using namespace qrx;

namespace {

// Each test calls one of the request functions, mostly on a worker thread through RunWorker or
// StartWorker, while the test's own thread serves the windows. Replies are scripted by filling
// answers, keyed by dialog id, before the call. Afterwards seen holds the dialogs asked for with
// their owner and parameters, and notices the other messages that arrived. The source path, flags,
// package level and media type come from the shared serviceState, so they must be in place before
// the call, and tests that loop over cases empty the records between rounds.
constexpr uint16_t MSG_INSERT = 24;

// Clearing first matters because the copy writes no terminator: a shorter level would otherwise
// keep the tail of a longer one, and "" would leave the old level standing. The text must fit the
// field, since its length is not checked here.
void SetPackageLevel(const char* level) {
    std::memset(serviceState.packageLabel.level, 0, sizeof serviceState.packageLabel.level);
    std::memcpy(serviceState.packageLabel.level, level, std::strlen(level));
}

} // namespace

// With SERVICE_FROM_DIRECTORY set the prompt answers 1 by itself and stores the wanted number in
// packageLabel, whichever thread calls it.
TEST_F(BridgeTest, DiskettePromptFromADirectorySourceShowsNothingAndRecordsTheNumber) {
    for (bool fromWorker : {false, true}) {
        SCOPED_TRACE(fromWorker ? "worker" : "interface");
        // Without the reset, the 3 stored in the interface round would still be there in the
        // worker round and the number check would pass by itself.
        ResetServiceState();
        serviceState.frameWindow = frame;
        serviceState.clientWindow = client;
        serviceState.flags = SERVICE_FROM_DIRECTORY;
        // Drive A is the one source that can be probed, so the media type staying MEDIA_UNKNOWN
        // below says something.
        std::strcpy(serviceState.sourcePath, "A:\\");
        uint16_t answer = 0;
        auto prompt = [&] { answer = PromptForDiskette(3, DSK_CHECK_LABEL, frame, MSG_INSERT); };
        if (fromWorker)
            RunWorker(prompt);
        else
            prompt();
        // Handles whatever is still queued, so that a dialog or request that was posted rather
        // than sent would also show up in the empty checks.
        Drain();
        EXPECT_EQ(answer, 1);
        EXPECT_EQ(uint16_t(serviceState.packageLabel.disketteNumber), 3);
        EXPECT_TRUE(seen.empty()) << "no dialog";
        EXPECT_TRUE(notices.empty()) << "no request";
        EXPECT_EQ(serviceState.mediaType, MEDIA_UNKNOWN) << "the drive is not probed";
    }
}

// The kind stored in serviceState decides first; only while it is MEDIA_UNKNOWN does the drive
// letter count. A 5.25-inch drive A then gives MEDIA_525 and its own template, and everything else
// gives MEDIA_OTHER and the plain one. The result is stored, so it settles later prompts too.
TEST_F(BridgeTest, DiskettePromptPicksItsTemplateByTheSourceDrive) {
    struct Case {
        const char* name;
        const char* sourcePath;
        const char* formA; // nullptr: no drive A
        // The kind stored before the call; mediaTypeAfter is what must be stored once it returns.
        uint16_t mediaType;
        uint16_t dialog;
        uint16_t mediaTypeAfter;
    };
    // The last two rows set the stored kind against the drive: MEDIA_525 survives a source on C,
    // and MEDIA_OTHER keeps the plain template although drive A is 5.25-inch.
    const Case cases[] = {
        {"5.25-inch A", "A:\\", "5.25", MEDIA_UNKNOWN, DLG_INSERT_DISKETTE_525, MEDIA_525},
        {"lower-case a", "a:\\FIX", "5.25", MEDIA_UNKNOWN, DLG_INSERT_DISKETTE_525, MEDIA_525},
        {"3.5-inch A", "A:\\", "3.5", MEDIA_UNKNOWN, DLG_INSERT_DISKETTE, MEDIA_OTHER},
        {"no drive A to open", "A:\\", nullptr, MEDIA_UNKNOWN, DLG_INSERT_DISKETTE, MEDIA_OTHER},
        {"B is never probed", "B:\\", "5.25", MEDIA_UNKNOWN, DLG_INSERT_DISKETTE, MEDIA_OTHER},
        {"a hard disk is never probed", "C:\\SERVICE", "5.25", MEDIA_UNKNOWN, DLG_INSERT_DISKETTE,
         MEDIA_OTHER},
        {"a kind found before stays", "C:\\", "3.5", MEDIA_525, DLG_INSERT_DISKETTE_525, MEDIA_525},
        {"found once per run", "A:\\", "5.25", MEDIA_OTHER, DLG_INSERT_DISKETTE, MEDIA_OTHER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MachineFixture m;
        if (c.formA)
            m.Diskette('A', {"DISK 0"}, 1, c.formA);
        // Drive B is 5.25-inch in every case, so probing it by mistake would choose the other
        // template and fail the B row.
        m.Diskette('B', {"DISK 0"}, 1, "5.25").Drive('C');
        m.Load();
        seen.clear();
        serviceState.mediaType = c.mediaType;
        std::strcpy(serviceState.sourcePath, c.sourcePath);
        // Both templates answer 1, so a wrong choice shows up in the id check and not as a
        // different answer.
        answers[DLG_INSERT_DISKETTE] = answers[DLG_INSERT_DISKETTE_525] = 1;
        uint16_t answer = 0;
        RunWorker([&] { answer = PromptForDiskette(2, DSK_CHECK_LABEL, frame, MSG_INSERT); });
        EXPECT_EQ(answer, 1);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].id, c.dialog);
        EXPECT_EQ(seen[0].owner, frame);
        EXPECT_EQ(serviceState.mediaType, c.mediaTypeAfter);
    }
}

// DSK_SAME_PACKAGE reaches the dialog only when packageLabel.level holds text to compare with. The
// third row shows that a known level does not add the flag by itself.
TEST_F(BridgeTest, DiskettePromptAsksForTheSamePackageOnlyWhenItsLevelIsKnown) {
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
    // A source on C is not probed, so the plain template is asked for, the one that gets an answer
    // on the next line.
    std::strcpy(serviceState.sourcePath, "C:\\");
    answers[DLG_INSERT_DISKETTE] = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen.clear();
        // The level stays in serviceState between prompts, so each row writes its own before the
        // worker reads it.
        SetPackageLevel(c.level);
        RunWorker([&] { PromptForDiskette(4, c.flags, frame, MSG_INSERT); });
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].diskette.messageId, MSG_INSERT);
        EXPECT_EQ(seen[0].diskette.checkFlags, c.flagsSeen);
        EXPECT_EQ(seen[0].diskette.disketteNumber, 4);
        EXPECT_STREQ(seen[0].diskette.expectedLabel, "") << "the dialog fills it in";
    }
}

// The three questions share one signature and hand the dialog's answer back unchanged. Each is
// asked with both 1 and 0, so a function returning a constant would fail one of its rows.
TEST_F(BridgeTest, PermissionQuestionsAskTheirTemplateWithTheFile) {
    using Ask = uint16_t (*)(const char*, WindowHandle);
    struct Case {
        const char* name;
        Ask ask;
        uint16_t dialog;
        uint16_t answer;
    };
    const Case cases[] = {
        {"newer, replace", AskNewerFile, DLG_NEWER_FILE, 1},
        {"newer, keep", AskNewerFile, DLG_NEWER_FILE, 0},
        {"protected, replace", AskProtectedFile, DLG_PROTECTED_FILE, 1},
        {"protected, keep", AskProtectedFile, DLG_PROTECTED_FILE, 0},
        {"keep old, agreed", AskKeepOldFile, DLG_KEEP_OLD_FILE, 1},
        {"keep old, went back", AskKeepOldFile, DLG_KEEP_OLD_FILE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen.clear();
        answers[c.dialog] = c.answer;
        // Neither 0 nor 1, so an answer that was never stored cannot pass for a real one.
        uint16_t got = 0xBEEF;
        RunWorker([&] { got = c.ask("C:\\QRX\\DLL\\DISPLAY.DLL", frame); });
        EXPECT_EQ(got, c.answer);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].id, c.dialog);
        EXPECT_EQ(seen[0].owner, frame);
        EXPECT_EQ(seen[0].file, "C:\\QRX\\DLL\\DISPLAY.DLL");
    }
}

// AskFileInUse has no result to check: that RunWorker comes back at all shows that Retry lets the
// worker go on.
TEST_F(BridgeTest, FileInUseReturnsOnRetry) {
    answers[DLG_FILE_IN_USE] = IN_USE_RETRY;
    RunWorker([] { AskFileInUse("C:\\QRX\\DLL\\PMWIN.DLL", "Quarix Base"); });
    Drain();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].id, DLG_FILE_IN_USE);
    EXPECT_EQ(seen[0].owner, frame);
    EXPECT_EQ(seen[0].file, "C:\\QRX\\DLL\\PMWIN.DLL");
    EXPECT_EQ(seen[0].product, "Quarix Base");
    EXPECT_TRUE(notices.empty()) << "no restart";
}

// Reboot leads through three steps: the in-use dialog, a prompt for diskette 1, then a UM_REQUEST
// to restart. StartWorker is used because RunWorker would wait for a worker that does not end.
TEST_F(BridgeTest, FileInUseRebootAsksForDisketteOneAndNeverReturns) {
    std::strcpy(serviceState.sourcePath, "C:\\");
    // The level must be known here, or the prompt would drop DSK_SAME_PACKAGE and the flags check
    // below would fail.
    SetPackageLevel("XR_0002 ");
    answers[DLG_FILE_IN_USE] = IN_USE_REBOOT;
    answers[DLG_INSERT_DISKETTE] = 1;
    StartWorker([] { AskFileInUse("C:\\QRX\\DLL\\PMWIN.DLL", "Quarix Base"); });
    // The restart request comes after both dialogs, so once it has arrived seen is complete and
    // can be checked while the worker is still blocked.
    ASSERT_TRUE(PumpUntil([] { return !notices.empty(); }));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].id, DLG_INSERT_DISKETTE);
    EXPECT_EQ(seen[1].owner, frame);
    EXPECT_EQ(seen[1].diskette.disketteNumber, 1);
    EXPECT_EQ(seen[1].diskette.checkFlags, DSK_CHECK_LABEL | DSK_SAME_PACKAGE);
    EXPECT_EQ(seen[1].diskette.messageId, 24);
    EXPECT_EQ(notices[0].msg, UM_REQUEST);
    EXPECT_EQ(LowWord(notices[0].mp1), REQ_RESTART_FROM_DISKETTE);
    EXPECT_EQ(notices[0].mp2, 0u);
    // Keep answering for a while: the worker does not come back.
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
    // The condition is only the clock, so this serves messages for about 50 ms, time enough for a
    // worker that was wrongly released to finish.
    PumpUntil([&] { return std::chrono::steady_clock::now() > until; });
    EXPECT_FALSE(WorkerFinished()) << "the worker stays blocked until the machine restarts";
}

// The Wait dialog outlives the call that opens it, so its handle is carried from one worker run to
// the next. A close request only records a result; CloseDialog is what destroys the window.
TEST_F(BridgeTest, WaitDialogStaysUntilClosed) {
    WindowHandle wait = NO_WINDOW;
    bool afterCloseRequest = false;
    RunWorker([&] {
        wait = OpenWaitDialog(34, frame);
        SendCloseRequest(wait);
        // Taken on the worker directly after the close request, before anything else could destroy
        // the window.
        afterCloseRequest = IsWindow(wait);
    });
    ASSERT_NE(wait, NO_WINDOW);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].id, DLG_WAIT);
    EXPECT_EQ(seen[0].owner, frame);
    EXPECT_EQ(seen[0].parameter, 34u) << "the message id itself";
    EXPECT_TRUE(afterCloseRequest) << "UM_CLOSE dismisses; it does not destroy";
    // The result can be read only while the window exists, so this check has to come before
    // CloseDialog.
    EXPECT_EQ(QueryDialogResult(wait), 1u);
    RunWorker([&] { CloseDialog(wait); });
    EXPECT_FALSE(IsWindow(wait));
    // One UM_CLOSE comes from SendCloseRequest in the first run and one from CloseDialog in the
    // second.
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[1].msg, UM_CLOSE) << "CloseDialog sends UM_CLOSE first";
}

// The worker makes the same calls in both cases. From diskettes all three SendProgress calls
// arrive; from a directory only the first does, while steps and status text are not held back.
TEST_F(BridgeTest, ProgressDialogGetsItsNoticesAndProgressOnceFromADirectory) {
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
        ResetServiceState();
        // ShowProgressDialog takes no owner, yet frame must own the dialog, so the handles are put
        // back after the reset.
        serviceState.frameWindow = frame;
        serviceState.clientWindow = client;
        serviceState.flags = c.flags;
        seen.clear();
        notices.clear();
        // The worker below waits for a count of three, so a count left from the first case would
        // let it close the dialog too early.
        postedHandled = 0;
        WindowHandle progress = NO_WINDOW;
        const char* status = "Replacing C:\\QRX\\DLL\\DISPLAY.DLL";
        RunWorker([&] {
            progress = ShowProgressDialog(4);
            // Sends the pairs 1/10, 2/20 and 3/30. The first pair is the one that arrives in both
            // cases, which is why only progressNotices[0] is compared.
            for (uint16_t diskette = 1; diskette <= 3; ++diskette)
                SendProgress(progress, diskette, 10 * diskette);
            StepProgress(progress);
            StepProgress(progress);
            PostStatusText(progress, status);
            // Two steps and one status text are posted, which makes three. A sent close request
            // can overtake posted messages, so closing before they are handled could destroy the
            // dialog with some of them unseen.
            while (postedHandled < 3)
                std::this_thread::yield();
            SendCloseRequest(progress);
        });
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].id, DLG_UPDATING_FILES);
        EXPECT_EQ(seen[0].owner, frame);
        EXPECT_EQ(seen[0].parameter, 4u) << "the last diskette";
        EXPECT_FALSE(IsWindow(progress)) << "destroyed once closed";

        std::vector<Notice> progressNotices, steps, texts;
        // Sorted by message so that each kind can be counted; across kinds, the only order checked
        // is that UM_CLOSE comes last.
        for (const Notice& n : notices) {
            if (n.msg == UM_PROGRESS)
                progressNotices.push_back(n);
            if (n.msg == UM_STEP)
                steps.push_back(n);
            if (n.msg == UM_SET_TEXT)
                texts.push_back(n);
        }
        ASSERT_EQ(progressNotices.size(), c.progressSent);
        EXPECT_EQ(progressNotices[0].mp1, 1u);
        EXPECT_EQ(progressNotices[0].mp2, 10u);
        EXPECT_EQ(steps.size(), 2u);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].text, status);
        // The text is equal but the address is not: the caller's buffer may go away before a
        // posted message is handled.
        EXPECT_NE(texts[0].mp1, PointerParam(status)) << "a pool copy the dialog frees";
        EXPECT_EQ(notices.back().msg, UM_CLOSE);
    }
}

TEST_F(BridgeTest, StatusTextWithoutAWindowPostsNothing) {
    // Makes a handle that was once valid and no longer is, a different path from NO_WINDOW: it
    // cannot be told from a live one by its value.
    WindowHandle gone = CreateWindow(DESKTOP_WINDOW, "BridgeClient", "", 0, 0, 0, 5, 5, NO_WINDOW,
                                     PLACE_TOP, 7, nullptr);
    DestroyWindow(gone);
    RunWorker([&] {
        PostStatusText(NO_WINDOW, "Replacing A.DLL");
        PostStatusText(gone, "Replacing B.DLL"); // its copy goes back to the pool
    });
    Drain();
    EXPECT_TRUE(notices.empty());
}

// Each request has a fixed answer when no dialog can be shown: the replace questions say 0,
// keeping the old file says 1, the two that open windows return 0 for no window, the diskette
// prompt says 1, and the in-use question simply returns.
TEST_F(BridgeTest, RequestWithoutItsProcedureIsRefusedAndSaysSo) {
    ClearDialogProcedures();
    struct Case {
        const char* name;
        // The wide return type lets 16-bit answers and window handles share one table.
        std::function<uint32_t()> ask;
        uint32_t answer;
        uint16_t dialog;
    };
    const Case cases[] = {
        {"newer file kept", [] { return AskNewerFile("A.DLL", NO_WINDOW); }, 0, DLG_NEWER_FILE},
        {"protected file kept", [] { return AskProtectedFile("A.DLL", NO_WINDOW); }, 0,
         DLG_PROTECTED_FILE},
        {"old file stays", [] { return AskKeepOldFile("A.DLL", NO_WINDOW); }, 1, DLG_KEEP_OLD_FILE},
        {"no Wait dialog", [] { return OpenWaitDialog(34, NO_WINDOW); }, 0, DLG_WAIT},
        {"no progress dialog", [] { return ShowProgressDialog(3); }, 0, DLG_UPDATING_FILES},
        {"diskette prompt", [] { return PromptForDiskette(1, DSK_CHECK_LABEL, NO_WINDOW, 24); }, 1,
         DLG_INSERT_DISKETTE},
        {"file in use, as Retry",
         [] {
             // There is no answer to compare, so the row supplies the 0 itself; what counts is
             // that the call returns and leaves its message.
             AskFileInUse("A.DLL", "Base");
             return 0u;
         },
         0, DLG_FILE_IN_USE},
    };
    // Keeps the diskette prompt on the plain template, whose number the error text must name.
    std::strcpy(serviceState.sourcePath, "C:\\");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t got = 0xBEEF;
        ::testing::internal::CaptureStderr();
        RunWorker([&] { got = c.ask(); });
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(got, c.answer);
        // The text must carry the number of the template asked for, so a complaint about another
        // dialog does not satisfy the row.
        EXPECT_NE(err.find("dialog " + std::to_string(c.dialog) + " has no procedure"),
                  std::string::npos)
            << err;
    }
    Drain();
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(notices.empty());
}
