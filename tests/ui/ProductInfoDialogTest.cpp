// The product-information dialog: how long the logo stays at start-up,
// that only its first close starts the main window, and that it never
// closes by itself when opened from the menu.

#include "tests/ui/DialogFixture.h"

#include "platform/shell/Dialog.h"
#include "ui/DialogTemplates.h"
#include "ui/ProductInfoDialog.h"

#include <chrono>
#include <optional>

using namespace qrx;

namespace {

constexpr int STAYS_MS = 400; // how long a dialog that waits for the person is watched

} // namespace

TEST_F(DialogTest, LogoClosesAsTheProfileSaysOnlyAtStartUp) {
    struct Case {
        const char* name;
        std::optional<int> displayTime; // none: no profile entry
        uint16_t firstLogo;
        bool closesItself;
    };
    const Case cases[] = {
        {"time 0 closes at once", 0, 1, true},
        {"a positive time closes after it", 150, 1, true},
        {"no profile entry waits for OK", std::nullopt, 1, false},
        {"a negative time waits for OK", -1, 1, false},
        {"from the menu, time 0 waits for OK", 0, 0, false},
        {"from the menu, a positive time waits for OK", 150, 0, false},
    };
    for (const Case& c : cases) {
        Options options;
        if (c.displayTime)
            options.toml =
                "[profile.WX_ControlPanel]\nLogoDisplayTime = " + std::to_string(*c.displayTime) +
                "\n";
        Begin(options);
        serviceState.firstLogo = c.firstLogo;
        std::atomic<bool> shownAfterWait{false};
        if (!c.closesItself)
            Person([&] {
                WindowHandle d = WaitShown(DLG_PRODUCT_INFO);
                std::this_thread::sleep_for(std::chrono::milliseconds(STAYS_MS));
                shownAfterWait = Shown(DLG_PRODUCT_INFO) == d && d != NO_WINDOW;
                Key("Esc");
            });
        auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(DialogBox(DESKTOP_WINDOW, NO_WINDOW, ProductInfoDialog, OWN_MODULE,
                            DLG_PRODUCT_INFO, nullptr),
                  1u)
            << c.name;
        auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - started)
                           .count();
        TearDownPerson();
        if (c.closesItself) {
            // The shell counts its timers in whole milliseconds, so one may
            // fire up to a millisecond before this clock says the time is up.
            EXPECT_GE(elapsed + 1, c.displayTime.value_or(0)) << c.name;
        } else {
            EXPECT_TRUE(shownAfterWait) << c.name;
        }
        Drain();
        EXPECT_EQ(StartsReceived(), c.firstLogo ? 1 : 0) << c.name;
        EXPECT_EQ(serviceState.firstLogo, 0) << c.name;
    }
}

TEST_F(DialogTest, OnlyTheFirstLogoPostsStart) {
    Options options;
    options.toml = "[profile.WX_ControlPanel]\nLogoDisplayTime = 0\n";
    Begin(options);
    EXPECT_EQ(DialogBox(DESKTOP_WINDOW, NO_WINDOW, ProductInfoDialog, OWN_MODULE, DLG_PRODUCT_INFO,
                        nullptr),
              1u);
    // Opened again (Product information from the menu): OK closes it, and
    // the main window is not started a second time.
    Person([] { InjectClickOn(DialogItem(WaitShown(DLG_PRODUCT_INFO), ITEM_OK)); });
    EXPECT_EQ(DialogBox(DESKTOP_WINDOW, NO_WINDOW, ProductInfoDialog, OWN_MODULE, DLG_PRODUCT_INFO,
                        nullptr),
              1u);
    TearDownPerson();
    Drain();
    EXPECT_EQ(StartsReceived(), 1);
}
