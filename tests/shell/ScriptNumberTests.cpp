// Numbers of milliseconds in a script and in QRX_SCRIPT_TIMEOUT go into the
// clock arithmetic: beyond the 32-bit integer range they are a script
// error (status 125), never an overflow.
#include "platform/shell/Shell.h"
#include "tests/support/TestTempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

using namespace qrx;

TEST(ScriptNumbers, OutOfRangeMillisecondsAreAScriptError) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* timeout; // QRX_SCRIPT_TIMEOUT
        std::string script;
        int status;
        std::string message; // a regular expression for standard error
    };
    const Case cases[] = {
        {"100", "sleep 2147483648\n", 125,
         "line 1: sleep 2147483648: sleep takes milliseconds \\(0 to 2147483647\\)"},
        {"100", "sleep 99999999999999999999\n", 125, "sleep takes milliseconds"},
        {"100", "sleep 9223372036854775807\n", 125, "sleep takes milliseconds"},
        {"100", "sleep +5\n", 125, "sleep takes milliseconds"},
        {"4294967396", "wait #1\n", 125,
         "QRX_SCRIPT_TIMEOUT \"4294967396\" is not milliseconds \\(1 to 2147483647\\)"},
        {"99999999999999999999", "wait #1\n", 125, "QRX_SCRIPT_TIMEOUT \"9+\" is not milliseconds"},
        {"0", "wait #1\n", 125, "QRX_SCRIPT_TIMEOUT \"0\" is not milliseconds"},
        // The largest number is still a number: the script sleeps on.
        {"100", "sleep 2147483647\njump\n", 0, ""},
        {"2147483647", "sleep 1\n", 0, ""},
    };
    for (const Case& c : cases) {
        std::string path = TestTempPath("numbers");
        std::ofstream(path) << c.script;
        EXPECT_EXIT(
            {
                setenv("QRX_SCRIPT_TIMEOUT", c.timeout, 1);
                ShellOptions options;
                options.presenter = "headless";
                options.script = path;
                options.transcript = "off";
                StartShell(options);
                std::this_thread::sleep_for(std::chrono::seconds(2));
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(c.status), c.message)
            << c.timeout << " " << c.script;
        std::remove(path.c_str());
    }
}
