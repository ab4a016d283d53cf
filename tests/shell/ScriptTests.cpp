/*
 * Runs small scripts against a headless shell and checks what their steps do to windows, what the
 * transcript records and how the process ends when a step fails. Scripts that succeed go through
 * ScriptTest: it starts the shell on a script file, builds the windows and keeps taking messages
 * until the script has run out, after which the test reads the log the test windows write. A
 * failing step ends the whole process, so those cases run in a child process and are judged by
 * status 125 and the text on standard error.
 */
#include "TestWindows.h"
#include "tests/support/MachineFixture.h"
#include "tests/support/ShellFixture.h"
#include "tests/support/TestTempFolder.h"

#include "platform/kernel/Drives.h"
#include "platform/shell/Input.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

using namespace qrx;
using testwin::Log;

namespace {

// The unnamed stream is destroyed at the end of its statement, so the text is written out and the
// file closed before the shell is given the path. Removing the file is up to the caller.
std::string WriteFile(const std::string& name, const std::string& text) {
    std::string path = TestTempPath(name);
    std::ofstream(path) << text;
    return path;
}

// A file that cannot be opened gives an empty string, which then fails the searches made in it.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Fixture for scripts that are meant to succeed. A test calls RunScript with the script and a
// function that creates the windows, and checks the results afterwards.
class ScriptTest : public ShellTest {
  protected:
    // Left empty on purpose: the shell needs the script's path when it starts, and that is known
    // only in RunScript.
    void SetUp() override {}

    // Starts the shell with a script, builds the windows, and runs this
    // thread's message loop (the interface thread's) until the script has
    // run out.
    void RunScript(const std::string& script, const std::function<void()>& build) {
        scriptPath = WriteFile("script", script);
        transcriptPath = scriptPath + ".transcript";
        Start(200, 150, scriptPath, transcriptPath);
        // Must come after Start, which provides the anchor, and before build, which creates
        // windows of these classes.
        testwin::Register(anchor);
        build();
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The script's end is only asked for, not waited for, because this thread has to go on
        // dispatching: the steps act on windows that belong to it. The 20 seconds keep a stuck
        // script from hanging the test run.
        while (!WaitForScriptEnd(0) && std::chrono::steady_clock::now() < deadline) {
            QueueMessage m;
            if (PeekMessage(anchor, &m, PEEK_REMOVE))
                DispatchMessage(anchor, &m);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The last step may have left messages behind; they are dispatched before the test
        // compares anything.
        Drain();
    }

    void TearDown() override {
        // The shell goes first, so that neither file is removed while it is still in use.
        ShellTest::TearDown();
        std::remove(scriptPath.c_str());
        std::remove(transcriptPath.c_str());
    }

    std::string scriptPath, transcriptPath;
};

} // namespace

TEST_F(ScriptTest, StepsActThroughTheInputPathAndTheQueries) {
    // A step names a window by # and id or by its title, and a button by id or by its label
    // without the tilde. The text expected in #302 has a blank where the box itself has a line
    // break.
    RunScript("# a comment\n"
              "wait #207\n"
              "press #207 1\n"
              "press \"Cancel\"\n"
              "key #207 Alt+S\n"
              "key F3\n"
              "select #207 9 0,2\n"
              "select #207 9 none\n"
              "menu #207 50\n"
              "expect #207 \"beta gamma\"\n"
              "expect \"Second\" 4 \"Ca\"\n"
              "expect #302 \"Exit the facility.\"\n"
              "wait \"Second\"\n"
              "press \"Second\" \"Cancel\"\n"
              "gone \"Second\"\n"
              "gone #208\n",
              [] {
                  // Window 207 gets the focus at the end, so steps that name no window act on it.
                  // Window 208 has a Cancel button too, with id 4, and command 2 in 207 shows
                  // which one was pressed.
                  WindowHandle d = testwin::Dialog(207, "Initiating");
                  testwin::Button(d, 1, "~Continue", 5);
                  testwin::Button(d, 2, "Cancel", 40);
                  testwin::List(d, 9);
                  WindowHandle s = testwin::Dialog(208, "Second", 90, 80);
                  testwin::Button(s, 4, "~Cancel", 5);
                  testwin::Dialog(302, "Caption", 0, 0, "TestMessageBox");
                  SetFocus(d);
              });
    // Only steps that act leave a line; wait, expect and gone do not. A key line holds flags,
    // character and virtual key, so Alt+S ends in 115 0. Selecting none gives a bare "select".
    EXPECT_EQ(Log(), (std::vector<std::string>{
                         "command 1 in 207",
                         "command 2 in 207",
                         "key " + std::to_string(KEY_ALT | KEY_CHAR) + " 115 0 in 207",
                         "key " + std::to_string(KEY_VIRTUAL) + " 0 " + std::to_string(VKEY_F3) +
                             " in 207",
                         "select 0 2",
                         "select",
                         "menu 50",
                         "command 4 in 208",
                     }));
}

TEST_F(ScriptTest, TranscriptRecordsWindowsBoxesStepsAndAlarms) {
    RunScript("wait #302\n", [] {
        WindowHandle d = testwin::Dialog(207, "Initiating \"service\"");
        testwin::Button(d, 1, "~Continue", 5);
        // Without hiding and showing it again, the dialog would be recorded only as it was before
        // it had a button.
        ShowWindow(d, false);
        ShowWindow(d, true); // shown again, now with its button
        testwin::Dialog(302, "Caption", 0, 0, "TestMessageBox");
        Alarm(ALARM_WARNING);
    });
    // Each record keeps to one line: a quote inside a text is doubled, a line break is written as
    // a backslash and n, and the button label keeps its tilde.
    std::string transcript = ReadFile(transcriptPath);
    EXPECT_NE(transcript.find("window #207 \"Initiating \"\"service\"\"\" \"~Continue\"\n"),
              std::string::npos)
        << transcript;
    EXPECT_NE(transcript.find("message-box #302 \"Caption\" \"Exit the\\nfacility.\"\n"),
              std::string::npos)
        << transcript;
    EXPECT_NE(transcript.find("alarm warning\n"), std::string::npos) << transcript;
    EXPECT_NE(transcript.find("step 1: wait #302\n"), std::string::npos) << transcript;
}

TEST_F(ScriptTest, AutoPressesDefaultButtonsAndInsertsTheRequestedDiskette) {
    MachineFixture machine;
    // Two diskettes belong to drive A and the first is inserted, so the prompt asks for one that
    // is not in the drive.
    machine.Diskette('A', {"DISK 0", "DISK 1"}, 1);
    machine.Load();
    // The sleep leaves time for a second press, which the check for a single command would then
    // reveal.
    RunScript("auto\n"
              "wait #210\n"
              "sleep 100\n",
              [] {
                  WindowHandle d = testwin::Dialog(210, "Insert", 10, 10, "TestPrompt");
                  testwin::Button(d, 1, "OK", 5, testwin::BUTTON_DEFAULT);
                  testwin::Button(d, 2, "Cancel", 40);
              });
    // Media count from 1, so "DISK 1", the second in the list, is number 2.
    EXPECT_EQ(InsertedMedium('A'), 2);
    EXPECT_EQ(Log(), (std::vector<std::string>{"command 1 in 210"})) << "pressed once";
}

namespace {

// A report whose default would only show it again: it names button 3
// (Exit) as what `auto` presses.
MResult NamesExit(WindowHandle w, MessageId msg, MParam mp1, MParam mp2) {
    // The answer is the id of the button to press, and it takes precedence over the button marked
    // as default.
    if (msg == QM_SCRIPT_AUTO_BUTTON)
        return 3;
    // Everything else is left to the procedure registered for TestDialog, so the window still logs
    // its commands as the other dialogs do.
    return ClassProcedure("TestDialog")(w, msg, mp1, mp2);
}

// A question that comes back, unchanged, each time it is answered.
MResult ComesBack(WindowHandle w, MessageId msg, MParam mp1, MParam mp2) {
    if (msg == QM_COMMAND) {
        // The old window goes before the new one comes, so there is one window 212 at a time, with
        // the same title and button as before. The new one has this class too, so the question
        // never ends by itself.
        DestroyWindow(w);
        WindowHandle again = testwin::Dialog(212, "In use", 10, 10, "ComesBack");
        testwin::Button(again, 1, "Retry", 5, testwin::BUTTON_DEFAULT);
        return 0;
    }
    return ClassProcedure("TestDialog")(w, msg, mp1, mp2);
}

} // namespace

TEST_F(ScriptTest, AutoPressesTheButtonADialogNamesInsteadOfItsDefault) {
    // Button 1 is the default here, so command 1 in the log would mean that the dialog's answer
    // was ignored.
    RunScript("auto\n"
              "wait #217\n"
              "sleep 100\n",
              [this] {
                  RegisterClass(anchor, "NamesExit", NamesExit, 0, 0);
                  WindowHandle d = testwin::Dialog(217, "Fatal", 10, 10, "NamesExit");
                  testwin::Button(d, 1, "Display Logfile", 5, testwin::BUTTON_DEFAULT);
                  testwin::Button(d, 3, "Exit", 40);
              });
    EXPECT_EQ(Log(), (std::vector<std::string>{"command 3 in 217"}));
}

TEST(ScriptFailure, AutoGivesUpOnAQuestionThatComesBackUnchanged) {
    // In this style the child starts the test program afresh instead of carrying on from a bare
    // fork, which matters because the shell uses threads. The lines ahead of EXPECT_EXIT run again
    // in the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string path = WriteFile("loop", "auto\n");
    // The child answers messages for up to 20 seconds and then exits with 0, so only the script
    // giving up can produce 125. The number of returns and the time vary from run to run, hence
    // the patterns in the message.
    EXPECT_EXIT(
        {
            setenv("QRX_SCRIPT_TIMEOUT", "300", 1);
            ShellOptions options;
            options.presenter = "headless";
            options.script = path;
            options.transcript = "off";
            StartShell(options);
            AnchorHandle anchor = OpenAnchor(0);
            CreateQueue(anchor, 0);
            testwin::Register(anchor);
            RegisterClass(anchor, "ComesBack", ComesBack, 0, 0);
            WindowHandle d = testwin::Dialog(212, "In use", 10, 10, "ComesBack");
            testwin::Button(d, 1, "Retry", 5, testwin::BUTTON_DEFAULT);
            QueueMessage m;
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (std::chrono::steady_clock::now() < deadline)
                if (PeekMessage(anchor, &m, PEEK_REMOVE))
                    DispatchMessage(anchor, &m);
                else
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::exit(0); // answered for ever: the fault
        },
        ::testing::ExitedWithCode(125),
        "auto: window #212 \"In use\" came back unchanged [0-9]+ times in [0-9]+ ms; giving up");
    std::remove(path.c_str());
}

TEST_F(ScriptTest, InsertChangesTheDiskette) {
    MachineFixture machine;
    machine.Diskette('A', {"DISK 0", "DISK 1"}, 1);
    machine.Load();
    // The number picks from the drive's list, counted from 1; 0 empties the drive. The second
    // script also shows that a small drive letter is accepted.
    RunScript("insert A 2\n", [] {});
    EXPECT_EQ(InsertedMedium('A'), 2);
    RunScript("insert a 0\n", [] {});
    EXPECT_EQ(InsertedMedium('A'), 0);
}

namespace {

// F3 in the window it stands for opens a question (dialog 211) in front of
// it and disables it, as the tool's exit question does to its main window.
MResult AsksOnF3(WindowHandle w, MessageId msg, MParam mp1, MParam mp2) {
    // Only the press counts; if the release counted as well, one key stroke would open two
    // questions.
    if (msg == QM_CHAR && !(LowWord(mp1) & KEY_UP) && HighWord(mp2) == VKEY_F3) {
        WindowHandle question = testwin::Dialog(211, "Question", 90, 80);
        testwin::Log().push_back("question");
        // All this happens while the press is being handled, so by the time the release is taken
        // the question is active and has the focus.
        EnableWindow(w, false);
        SetFocus(question);
        // Reports the key as handled and keeps it from TestDialog, so no key line for window 210
        // appears in the log.
        return 1;
    }
    return ClassProcedure("TestDialog")(w, msg, mp1, mp2);
}

} // namespace

// A typed key goes to the active window's focus: the release of the key
// that opened a question, and the next key, go to the question, not back
// to the window named in the step.
TEST_F(ScriptTest, KeysGoToTheActiveWindowAndNeverActivateOne) {
    // The first step may name 210 because it is active then. Enter names no window and must reach
    // the question, and the last step may name 211 because it has become the active one.
    RunScript("key #210 F3\n"
              "wait #211\n"
              "key Enter\n"
              "key #211 Esc\n",
              [this] {
                  RegisterClass(anchor, "AsksOnF3", AsksOnF3, 0, 0);
                  WindowHandle main = testwin::Dialog(210, "Main", 10, 10, "AsksOnF3");
                  SetFocus(main);
              });
    EXPECT_EQ(Log(), (std::vector<std::string>{
                         "question",
                         "key " + std::to_string(KEY_VIRTUAL | KEY_CHAR) + " 13 " +
                             std::to_string(VKEY_NEWLINE) + " in 211",
                         "key " + std::to_string(KEY_VIRTUAL | KEY_CHAR) + " 27 " +
                             std::to_string(VKEY_ESC) + " in 211",
                     }));
    // Neither Enter nor Esc closed the question, and no key made the main window active again.
    EXPECT_EQ(WindowId(QueryActiveWindow()), 211);
}

// A step that cannot be done ends the process with 125 and one line
// naming the script line and why.
TEST(ScriptFailure, EndsTheProcessWithStatus125) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        std::string script;
        std::string message; // a regular expression for standard error
    };
    const Case cases[] = {
        {"wait #1\n", "line 1: wait #1: window #1 is not shown after 100 ms"},
        {"# fine\nsleep 1\npress #5 \"OK\"\n", "line 3: press #5 \"OK\": window #5 is not shown"},
        {"jump #1\n", "line 1: jump #1: unknown step \"jump\""},
        {"key Hyper+Q\n", "line 1: key Hyper\\+Q: unknown key name"},
        {"expect #1 \"open\n", "line 1: .*no closing double quote"},
        {"insert A 1\n", "line 1: insert A 1: drive A takes no media"},
        {"select #1 4 x\n", "line 1: select #1 4 x: \"x\" is not a line number"},
    };
    for (const Case& c : cases) {
        std::string path = WriteFile("failing", c.script);
        // Five seconds is far beyond the 100 ms a step is allowed, so a child that reaches the
        // exit with 0 shows that the step did not fail.
        EXPECT_EXIT(
            {
                setenv("QRX_SCRIPT_TIMEOUT", "100", 1);
                ShellOptions options;
                options.presenter = "headless";
                options.script = path;
                options.transcript = "off";
                StartShell(options);
                std::this_thread::sleep_for(std::chrono::seconds(5));
                std::exit(0);
            },
            ::testing::ExitedWithCode(125), c.message)
            << c.script;
        std::remove(path.c_str());
    }
}

// Steps that find their window but not what they need there give up after
// the time allowed, naming what was missing.
TEST(ScriptFailure, NamesWhatIsMissingInAShownWindow) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        std::string step;
        std::string message;
    };
    // Things that are there but not usable are told apart from things that are missing: button
    // "Retry" exists but is disabled, while "Later" does not exist; item 51 is disabled, while 77
    // is not in the menu. Window 207 takes no key because 208 has the focus.
    const Case cases[] = {
        {"press #207 3", "line 1: press #207 3: no push button 3 that is visible and enabled"},
        {"press #207 \"Retry\"", "no push button \"Retry\" that is visible and enabled after"},
        {"press #207 \"Later\"", "no push button \"Later\" after 100 ms"},
        {"press #208 4", "line 1: press #208 4: no push button 4 that is visible and enabled"},
        {"menu #207 51", "line 1: menu #207 51: menu item 51 is disabled"},
        {"menu #207 77", "no menu item 77"},
        {"select #207 9 5", "list box 9 cannot select 5"},
        {"select #207 1 0", "no visible list box 1"},
        {"expect #207 \"omega\"", "window #207 does not show \"omega\""},
        {"expect #207 9 \"delta\"", "window #207 item 9 does not show \"delta\""},
        {"wait #207\ngone #207", "line 2: gone #207: window #207 is still shown"},
        {"key #207 Enter", "line 1: key #207 Enter: window #207 is not the active window"},
        {"key #208 Enter", "line 1: key #208 Enter: window #208 is disabled"},
    };
    for (const Case& c : cases) {
        std::string path = WriteFile("missing", c.step + "\n");
        // The child needs real windows and a running message loop, since these steps find their
        // window and fail only on what is in it. The loop has no end of its own; the failing step
        // ends the process.
        EXPECT_EXIT(
            {
                setenv("QRX_SCRIPT_TIMEOUT", "100", 1);
                ShellOptions options;
                options.presenter = "headless";
                options.script = path;
                options.transcript = "off";
                StartShell(options);
                AnchorHandle anchor = OpenAnchor(0);
                CreateQueue(anchor, 0);
                testwin::Register(anchor);
                WindowHandle d = testwin::Dialog(207, "Initiating");
                EnableWindow(testwin::Button(d, 3, "Retry", 5), false);
                testwin::List(d, 9);
                // A window disabled behind a modal dialog: its buttons
                // cannot be pressed.
                WindowHandle behind = testwin::Dialog(208, "Behind", 90, 80);
                testwin::Button(behind, 4, "OK", 5);
                EnableWindow(behind, false);
                SetFocus(behind); // active, but disabled: it takes no keys
                QueueMessage m;
                for (;;)
                    if (GetMessage(anchor, &m))
                        DispatchMessage(anchor, &m);
            },
            ::testing::ExitedWithCode(125), c.message)
            << c.step;
        std::remove(path.c_str());
    }
}

TEST_F(ScriptTest, SnapshotStepWritesTheScreen) {
    // The process id keeps test runs that share the folder from writing to the same picture.
    std::string png = ::testing::TempDir() + "/step-snapshot." + std::to_string(getpid()) + ".png";
    // The wait makes sure that the dialog is on the screen before the picture is taken.
    RunScript("wait #207\nsnapshot " + png + "\n", [] { testwin::Dialog(207, "Initiating"); });
    int32_t w = 0, h = 0;
    std::vector<uint32_t> pixels;
    std::string error;
    // An assertion, because the size and pixels mean nothing if the picture could not be read.
    ASSERT_TRUE(ReadPng(png, &w, &h, &pixels, &error)) << error;
    // The size is the 200 by 150 that RunScript passes to Start.
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 150);
    // The screen is read only now, after the script has ended, so the two agree only if nothing
    // was drawn since the snapshot.
    EXPECT_EQ(pixels, ScreenPixels());
    std::remove(png.c_str());
}
