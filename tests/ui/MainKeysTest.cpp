// The main window's keys: Enter starts the command of where the focus is,
// Tab and back-tab go between the list and the Service button only, the
// arrows between the two buttons, Alt with a button's mnemonic anywhere.

#include "tests/ui/MainWindowFixture.h"

#include "ui/HelpTable.h"
#include "ui/MainWindow.h"

using namespace qrx;

namespace {

enum class Place { List, ServiceButton, SelectButton };

WindowHandle Window(Place place) {
    switch (place) {
    case Place::List:
        return serviceState.productList;
    case Place::ServiceButton:
        return serviceState.serviceButton;
    case Place::SelectButton:
        return serviceState.selectButton;
    }
    return NO_WINDOW;
}

const char* Name(WindowHandle window) {
    if (window == serviceState.productList)
        return "list";
    if (window == serviceState.serviceButton)
        return "Service";
    if (window == serviceState.selectButton)
        return "Select";
    return "elsewhere";
}

void Type(const char* key) {
    KeyStroke stroke;
    ASSERT_TRUE(ParseKeyName(key, &stroke)) << key;
    InjectKeyStroke(stroke);
}

// The keypad's Enter, which the script has no name for.
void KeypadEnter() {
    InjectKey(KEY_VIRTUAL, 0, VKEY_ENTER, 0);
    InjectKey(KEY_VIRTUAL | KEY_UP, 0, VKEY_ENTER, 0);
}

// Nothing is selected in these tests' lists' records, so the Service
// command answers with message 128 (window id 301): its box shows that
// the command ran.
constexpr uint16_t SERVICE_RAN = HELP_ID_NOTHING_SELECTED;
// The directory selection dialog shows that Select directories ran.
constexpr uint16_t SELECT_RAN = 221;

} // namespace

TEST_F(MainWindowTest, EnterRunsTheCommandOfTheFocus) {
    Begin();
    ASSERT_TRUE(ReachReady());
    struct Case {
        const char* name;
        Place focus;
        void (*press)();
        uint16_t shows;
    };
    const Case cases[] = {
        {"Enter in the product list starts Service", Place::List, [] { Type("Enter"); },
         SERVICE_RAN},
        {"keypad Enter in the product list", Place::List, KeypadEnter, SERVICE_RAN},
        {"Enter on the Service button", Place::ServiceButton, [] { Type("Enter"); }, SERVICE_RAN},
        {"Enter on the Select button opens the directories", Place::SelectButton,
         [] { Type("Enter"); }, SELECT_RAN},
        {"Alt+S from the list", Place::List, [] { Type("Alt+S"); }, SERVICE_RAN},
        {"Alt+D from the list", Place::List, [] { Type("Alt+D"); }, SELECT_RAN},
        {"Alt+S from the Select button", Place::SelectButton, [] { Type("Alt+S"); }, SERVICE_RAN},
    };
    for (const Case& c : cases) {
        SetFocus(Window(c.focus));
        EXPECT_TRUE(ShowsAndAnswer(c.shows, "Esc", c.press)) << c.name;
    }
}

TEST_F(MainWindowTest, EnterOnADisabledFocusOnlyBeeps) {
    Begin({.transcript = true});
    ASSERT_TRUE(ReachReady());
    DisableCommands(); // as the Service command leaves it: the focus on the greyed button
    ASSERT_EQ(QueryFocus(), serviceState.serviceButton);
    int alarms = TranscriptCount("alarm warning");
    EXPECT_TRUE(ShowsNothing(SERVICE_RAN, [] { Type("Enter"); }));
    EXPECT_EQ(TranscriptCount("alarm warning"), alarms + 1);
}

// While a phase runs the list stays usable, but its Enter and the buttons'
// mnemonics must not start a command that reads the worker's lists.
TEST_F(MainWindowTest, CommandsDoNothingWhileDisabled) {
    Begin();
    ASSERT_TRUE(ReachReady());
    DisableCommands();
    SetFocus(serviceState.productList);
    EXPECT_TRUE(ShowsNothing(SERVICE_RAN, [] { Type("Enter"); }));
    EXPECT_TRUE(ShowsNothing(SERVICE_RAN, [] { Type("Alt+S"); }));
    EXPECT_TRUE(ShowsNothing(SELECT_RAN, [] { Type("Alt+D"); }));
}

TEST_F(MainWindowTest, TabGoesBetweenTheListAndServiceOnly) {
    Begin();
    ASSERT_TRUE(ReachReady());
    struct Case {
        Place from;
        const char* key;
        Place to;
    };
    const Case cases[] = {
        {Place::ServiceButton, "Tab", Place::List},
        {Place::SelectButton, "Tab", Place::List},
        {Place::List, "Tab", Place::ServiceButton},
        {Place::ServiceButton, "BackTab", Place::List},
        {Place::SelectButton, "BackTab", Place::List},
        {Place::List, "BackTab", Place::ServiceButton},
        {Place::ServiceButton, "Left", Place::SelectButton},
        {Place::ServiceButton, "Right", Place::SelectButton},
        {Place::SelectButton, "Left", Place::ServiceButton},
        {Place::SelectButton, "Right", Place::ServiceButton},
        {Place::List, "Left", Place::List},
        {Place::List, "Right", Place::List},
    };
    for (const Case& c : cases) {
        SetFocus(Window(c.from));
        Type(c.key);
        Pump([] { return true; });
        PumpFor(20);
        EXPECT_EQ(QueryFocus(), Window(c.to))
            << c.key << " from " << Name(Window(c.from)) << " went to " << Name(QueryFocus());
    }
    // However often Tab is pressed, the Select button is never reached.
    SetFocus(serviceState.serviceButton);
    for (int i = 0; i < 6; ++i) {
        Type(i % 2 ? "Tab" : "BackTab");
        PumpFor(10);
        EXPECT_NE(QueryFocus(), serviceState.selectButton) << "press " << i;
    }
}
