/*
 * Runs real message boxes and checks the answer, the layout and the transcript. MessageBox returns
 * only once the box is answered, so whatever answers it has to be arranged first: a lambda given
 * to Person, or a script file given to Start. The lambda waits for the box by its id, then clicks
 * or types, and the test compares the value MessageBox returns.
 */
#include "ControlsFixture.h"

#include "platform/shell/Dialog.h"
#include "platform/shell/MessageBox.h"

#include <atomic>
#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace qrx;

TEST_F(ControlsTest, MessageBoxAnswersTheButtonPressed) {
    struct Case {
        const char* name;
        uint32_t style;
        uint16_t press; // a button id to click, or 0 to type `key`
        const char* key;
        uint16_t result;
    };
    const Case cases[] = {
        {"OK", MESSAGE_OK, MESSAGE_RESULT_OK, nullptr, MESSAGE_RESULT_OK},
        {"Cancel of OK and Cancel", MESSAGE_OK_CANCEL | MESSAGE_ICON_WARNING, MESSAGE_RESULT_CANCEL,
         nullptr, MESSAGE_RESULT_CANCEL},
        {"Enter takes the first button", MESSAGE_OK_CANCEL | MESSAGE_ICON_QUESTION, 0, "Enter",
         MESSAGE_RESULT_OK},
        {"Esc cancels", MESSAGE_OK_CANCEL, 0, "Esc", MESSAGE_RESULT_CANCEL},
        {"Esc on a lone OK answers OK", MESSAGE_OK | MESSAGE_ICON_INFORMATION, 0, "Esc",
         MESSAGE_RESULT_OK},
        {"No of Yes and No", MESSAGE_YES_NO, MESSAGE_RESULT_NO, nullptr, MESSAGE_RESULT_NO},
        {"Alt+Y", MESSAGE_YES_NO, 0, "Alt+Y", MESSAGE_RESULT_YES},
        {"Retry", MESSAGE_RETRY_CANCEL, MESSAGE_RESULT_RETRY, nullptr, MESSAGE_RESULT_RETRY},
    };
    for (const Case& c : cases) {
        Person([&] {
            WindowHandle box = WaitShown(302);
            // A non-zero `press` is also the id of the button's window, so the button can be
            // looked up directly.
            if (c.press)
                InjectClickOn(WindowFromId(box, c.press));
            else
                Key(c.key);
        });
        EXPECT_EQ(MessageBox(DESKTOP_WINDOW, NO_WINDOW, "Restavo service has been applied.",
                             "Restavo Service Facility", 302, c.style | MESSAGE_MOVABLE),
                  c.result)
            << c.name;
        // Every case reuses box id 302, so this one is finished and its box confirmed gone before
        // the next WaitShown(302) could find it.
        TearDownPerson();
        EXPECT_EQ(Shown(302), NO_WINDOW) << c.name;
    }
}

TEST_F(ControlsTest, MessageBoxWrapsItsTextAndIsCentredOnItsOwner) {
    std::string text = "All of the selected products to update are already at the new levels. "
                       "\n  \nSelect 'OK' to re-apply service.";
    // Filled in by the lambda while the test is inside MessageBox, and read after it returns,
    // hence atomic.
    std::atomic<int32_t> width{0}, height{0}, x{0}, y{0};
    std::string seen;
    Person([&] {
        WindowHandle box = WaitShown(306);
        WindowPos pos;
        QueryWindowPos(box, &pos);
        // The place must be read before Esc, which ends the box.
        width = pos.cx, height = pos.cy, x = pos.x, y = pos.y;
        Key("Esc");
    });
    EXPECT_EQ(MessageBox(DESKTOP_WINDOW, NO_WINDOW, text.c_str(), "Caption", 306,
                         MESSAGE_OK_CANCEL | MESSAGE_ICON_WARNING | MESSAGE_HELP),
              MESSAGE_RESULT_CANCEL);
    // On a screen 640 pels wide the limit would be 400. The height check below needs more than
    // four text lines' worth, which also shows that the text was broken up.
    EXPECT_LE(width.load(), ScreenWidth() / 2 + 80); // wrapped, not one long line
    EXPECT_GT(height.load(), 4 * DefaultFontMetrics().maxBaselineExtent);
    // Integer division as in the placement: a box 301 wide on a 640 screen belongs at 169, not
    // 169.5.
    EXPECT_EQ(x.load(), (ScreenWidth() - width) / 2);
    EXPECT_EQ(y.load(), (ScreenHeight() - height) / 2);
}

// The script's steps and the transcript line of a message box.
TEST_F(ControlsTest, MessageBoxThroughTheScript) {
    std::string dir = ::testing::TempDir() + "/mbox" + std::to_string(getpid());
    std::string script = dir + ".script", transcript = dir + ".transcript";
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before Start is given its path.
    std::ofstream(script) << "wait #304\n"
                             "expect #304 \"Exit Restavo Service Facility.\"\n"
                             "press #304 \"Cancel\"\n";
    Start(640, 480, script, transcript);
    // No Person here: the script's press step supplies the Cancel.
    uint16_t answer = MessageBox(DESKTOP_WINDOW, NO_WINDOW, "Exit Restavo Service Facility.",
                                 "Restavo Service Facility", 304,
                                 MESSAGE_OK_CANCEL | MESSAGE_ICON_QUESTION | MESSAGE_MOVABLE);
    EXPECT_EQ(answer, MESSAGE_RESULT_CANCEL);
    EXPECT_TRUE(PumpUntilScriptEnds());
    StopShell();
    std::ifstream in(transcript);
    std::stringstream all;
    all << in.rdbuf();
    // Searched for within the whole transcript, so other lines may surround it; the box's id,
    // caption and text must appear in this order.
    EXPECT_NE(all.str().find("message-box #304 \"Restavo Service Facility\" \"Exit Restavo Service "
                             "Facility.\""),
              std::string::npos)
        << all.str();
    std::remove(script.c_str());
    std::remove(transcript.c_str());
}
