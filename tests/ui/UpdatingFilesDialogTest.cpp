// The progress dialog as the worker drives it: the bar created where item
// 12 marks, the diskette line, the file line, the steps and percentages.

#include "tests/ui/DialogFixture.h"

#include "base/MemoryPool.h"
#include "base/WindowMessages.h"
#include "platform/shell/Dialog.h"
#include "ui/DialogTemplates.h"
#include "ui/ProgressControl.h"
#include "ui/UpdatingFilesDialog.h"

#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <string>
#include <unistd.h>

using namespace qrx;

namespace {

// The percentage the bar shows, read back from where its slider starts.
int Percent() {
    // Works backwards from the layout: the slider's left edge is read, then compared with what
    // SliderLeft gives for each percentage at this bar width. The test thereby checks the pels on
    // the screen and not a counter in serviceState.
    WindowPos bar{}, slider{};
    QueryWindowPos(serviceState.progressControl, &bar);
    QueryWindowPos(WindowFromId(serviceState.progressControl, PROGRESS_SLIDER_ID), &slider);
    // The search runs upwards, so if two percentages land on the same pel of a narrow bar the
    // lower one is returned. No match gives -1, which equals none of the expected percentages and
    // so fails the caller's comparison.
    for (uint16_t p = 0; p <= 100; ++p)
        if (SliderLeft(bar.cx, UPDATING_BAR_BORDER, p) == slider.x)
            return p;
    return -1;
}

} // namespace

class UpdatingFiles : public DialogTest {
  protected:
    void SetUp() override { Begin(); }

    // The diskette count travels as the dialog's creation parameter, packed into the pointer
    // itself; nothing is allocated, and the value must not be dereferenced.
    WindowHandle Load(uint16_t diskettes) {
        return LoadDialog(DESKTOP_WINDOW, NO_WINDOW, UpdatingFilesDialog, OWN_MODULE,
                          DLG_UPDATING_FILES, reinterpret_cast<void*>(uintptr_t(diskettes)));
    }
    // Announces a diskette: its number goes in the first parameter, the count of steps it will
    // take in the second.
    static void Progress(WindowHandle d, uint16_t diskette, uint16_t steps) {
        SendMessage(d, UM_PROGRESS, MakeParam(diskette, 0), MakeParam(steps, 0));
    }
    // SendMessage returns only after the dialog has handled the step, so the bar can be read
    // straight after the loop without draining the queue.
    static void Steps(WindowHandle d, int count) {
        for (int i = 0; i < count; ++i)
            SendMessage(d, UM_STEP, 0, 0);
    }
};

TEST_F(UpdatingFiles, TheBarTakesItem12sPlace) {
    WindowHandle d = Load(2);
    ASSERT_NE(d, NO_WINDOW);
    ASSERT_NE(serviceState.progressControl, NO_WINDOW);
    EXPECT_EQ(ParentOf(serviceState.progressControl), d);
    WindowPos place{}, bar{};
    QueryWindowPos(DialogItem(d, ITEM_PROGRESS_PLACE), &place);
    QueryWindowPos(serviceState.progressControl, &bar);
    EXPECT_EQ(bar.x, place.x);
    EXPECT_EQ(bar.y, place.y);
    EXPECT_EQ(bar.cx, place.cx);
    EXPECT_EQ(bar.cy, place.cy);
    EXPECT_TRUE(IsWindowVisible(d));
    DestroyWindow(d);
    // The handle must be cleared along with the window, or later code would address a bar that no
    // longer exists.
    EXPECT_EQ(serviceState.progressControl, NO_WINDOW);
}

TEST_F(UpdatingFiles, StepsCountUpToTheDisketteAndNoFurther) {
    WindowHandle d = Load(3);
    ASSERT_NE(d, NO_WINDOW);
    // The text is sent as a pool copy, not as a pointer to the literal.
    SendMessage(d, UM_SET_TEXT, PointerParam(PoolCopyText("Updating C:\\A.DLL")), 0);
    EXPECT_EQ(ItemText(d, ITEM_CURRENT_FILE), "Updating C:\\A.DLL");
    Progress(d, 2, 4);
    EXPECT_EQ(ItemText(d, ITEM_MESSAGE), "Diskette 2 of 3");
    // A new diskette also empties the file line, so the name set above must be gone.
    EXPECT_EQ(ItemText(d, ITEM_CURRENT_FILE), "");
    EXPECT_EQ(Percent(), 0);
    // With 4 steps each one is worth 100 / 4 = 25 percent.
    for (int expected : {25, 50, 75, 100}) {
        Steps(d, 1);
        EXPECT_EQ(Percent(), expected);
    }
    Steps(d, 1); // past the diskette's steps: nothing changes
    EXPECT_EQ(Percent(), 100);
    EXPECT_EQ(serviceState.stepsDone, 4);

    // The next diskette starts again at 0 %; more than 655 steps still
    // count the percentage right (the product needs 32 bits).
    Progress(d, 3, 1000);
    EXPECT_EQ(ItemText(d, ITEM_MESSAGE), "Diskette 3 of 3");
    EXPECT_EQ(Percent(), 0);
    // 700 * 100 = 70000 is already above 65535, the most 16 bits can hold; divided by 1000 it must
    // still give 70.
    Steps(d, 700);
    EXPECT_EQ(Percent(), 70);
    Steps(d, 300);
    EXPECT_EQ(Percent(), 100);
    DestroyWindow(d);
}

TEST_F(UpdatingFiles, FromADirectoryThereIsNoDisketteLine) {
    // The flag has to be set before the dialog gets its progress message, whose handling would
    // otherwise write the line "Diskette 1 of 1".
    serviceState.flags = SERVICE_FROM_DIRECTORY;
    WindowHandle d = Load(1);
    ASSERT_NE(d, NO_WINDOW);
    Progress(d, 1, 10);
    EXPECT_EQ(ItemText(d, ITEM_MESSAGE), "");
    Steps(d, 5);
    EXPECT_EQ(Percent(), 50);
    DestroyWindow(d);
}

// Standard error on a pseudo-terminal or a pipe while the dialog runs its
// course; answers what was written there.
std::string ErrorsWhileRunning(bool terminal, const std::function<void()>& run) {
    int reader = -1, writer = -1;
    if (terminal) {
        reader = posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(reader, 0);
        EXPECT_EQ(grantpt(reader) | unlockpt(reader), 0);
        writer = open(ptsname(reader), O_RDWR | O_NOCTTY);
    } else {
        int ends[2];
        EXPECT_EQ(pipe(ends), 0);
        reader = ends[0];
        writer = ends[1];
    }
    EXPECT_GE(writer, 0);
    int saved = dup(2);
    dup2(writer, 2);
    run();
    dup2(saved, 2);
    close(saved);
    close(writer);
    fcntl(reader, F_SETFL, O_NONBLOCK);
    std::string text;
    char buffer[4096];
    ssize_t got;
    while ((got = read(reader, buffer, sizeof buffer)) > 0)
        text.append(buffer, size_t(got));
    close(reader);
    return text;
}

TEST(ProgressStatusText, FilesDoneThenTheDisketteAndFileLines) {
    EXPECT_EQ(ProgressStatusText(3, 120, "Diskette 1 of 2", "Updating C:\\A.DLL"),
              "3 of 120 files  Diskette 1 of 2  Updating C:\\A.DLL");
    EXPECT_EQ(ProgressStatusText(0, 10, "", ""), "0 of 10 files");
    EXPECT_EQ(ProgressStatusText(10, 10, "", "Updating C:\\B.DLL"),
              "10 of 10 files  Updating C:\\B.DLL");
}

// A headless run with standard error on a terminal sees the dialog's state
// as one line that is rewritten in place and cleared at the end; on a pipe
// nothing is added.
TEST_F(UpdatingFiles, AHeadlessRunShowsItsStateOnATerminalOnly) {
    auto run = [&] {
        WindowHandle d = Load(2);
        ASSERT_NE(d, NO_WINDOW);
        Progress(d, 1, 2);
        SendMessage(d, UM_SET_TEXT, PointerParam(PoolCopyText("Updating C:\\A.DLL")), 0);
        Steps(d, 1);
        SendMessage(d, UM_CLOSE, 0, 0);
        DestroyWindow(d);
    };
    std::string shown = ErrorsWhileRunning(true, run);
    // Each state replaces the line: carriage return, the text, erase to the end.
    EXPECT_NE(shown.find("\r0 of 2 files  Diskette 1 of 2\x1b[K"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\r1 of 2 files  Diskette 1 of 2  Updating C:\\A.DLL\x1b[K"),
              std::string::npos)
        << shown;
    EXPECT_EQ(shown.find('\n'), std::string::npos) << shown;
    ASSERT_GE(shown.size(), 4u);
    EXPECT_EQ(shown.substr(shown.size() - 4), "\r\x1b[K") << "cleared at the end";
    EXPECT_EQ(ErrorsWhileRunning(false, run), "");
}

TEST_F(UpdatingFiles, OnlyCloseEndsIt) {
    WindowHandle d = Load(1);
    ASSERT_NE(d, NO_WINDOW);
    // Empties the queue first so that the key and messages below meet a dialog that has settled.
    Drain();
    Key("Esc");
    SendMessage(d, QM_COMMAND, MakeParam(ITEM_OK, 0), 0);
    SendMessage(d, QM_CLOSE, 0, 0);
    Drain();
    // DIALOG_ERROR here means that no result has been set yet: Esc, the OK command and the
    // system's close message were all ignored.
    EXPECT_EQ(QueryDialogResult(d), DIALOG_ERROR);
    PostMessage(d, UM_CLOSE, 0, 0);
    Drain();
    EXPECT_EQ(QueryDialogResult(d), 1u);
    DestroyWindow(d);
}

TEST(StepPercent, FormedIn32Bits) {
    struct Case {
        uint16_t done, steps, percent;
    };
    // Percentages are cut, not rounded: 100 / 3 gives 33. The pair 65535 of 65535 forms the
    // product 6553500, and 0 of 0 must give 0 instead of dividing by zero.
    const Case cases[] = {{0, 4, 0}, {1, 3, 33}, {700, 1000, 70}, {65535, 65535, 100}, {0, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(StepPercent(c.done, c.steps), c.percent) << c.done << "/" << c.steps;
}
