// The bytes of the terminal's status line: one line that replaces the one
// before and never wraps.

#include "platform/shell/StatusLine.h"

#include <gtest/gtest.h>

#include <string>

TEST(StatusLine, ReplacesTheLineCutToTheTerminalAndWithoutControls) {
    struct Case {
        const char* what;
        std::string text;
        int columns;
        std::string bytes;
    };
    const Case cases[] = {
        {"a text that fits", "3 of 10 files", 80, "\r3 of 10 files\x1b[K"},
        {"cut to leave the last column free", "0123456789", 8, "\r0123456\x1b[K"},
        {"a tab and a line feed as blanks", "a\tb\nc", 80, "\ra b c\x1b[K"},
        {"a code page byte as its character", "\x84", 80, "\r\xC3\xA4\x1b[K"},
        {"no room", "abc", 1, "\r\x1b[K"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qrx::StatusLineBytes(c.text, c.columns), c.bytes) << c.what;
}
