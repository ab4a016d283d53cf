/*
 * Checks the two steps that turn response text into words: ReadResponseLine cuts the input into
 * lines, and SplitResponseLine cuts a line into tokens that ResponseToken fetches by index. The
 * helpers Lines and Tokens run one step each and collect its results for comparison with the
 * tables. Both steps use buffers of RESPONSE_LINE_SIZE bytes, so the tests go up to that limit
 * and, for lines, past it.
 */
#include "response/ResponseLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every line that the reader gets from `bytes`; a too-long line shows as
// "<too long>".
std::vector<std::string> Lines(const std::string& bytes) {
    ResponseInput input;
    OpenResponseMemory(&input, bytes.data(), static_cast<uint32_t>(bytes.size()));
    std::vector<std::string> lines;
    std::vector<char> buffer(RESPONSE_LINE_SIZE);
    for (;;) {
        // Gives the length of the line or one of two special values, which must be tested before n
        // is used as an index.
        int16_t n = ReadResponseLine(&input, buffer.data());
        if (n == RESPONSE_END)
            break;
        if (n == RESPONSE_LINE_TOO_LONG) {
            lines.push_back("<too long>");
            // Going on is right because the reader has already passed the rest of the long line;
            // the next call starts at the line after it.
            continue;
        }
        EXPECT_EQ(buffer[n], '\0');
        // Built from the length, not up to the first zero, so a zero byte inside a line survives.
        lines.emplace_back(buffer.data(), n);
    }
    // The end stays the end.
    EXPECT_EQ(ReadResponseLine(&input, buffer.data()), RESPONSE_END);
    return lines;
}

std::vector<std::string> Tokens(const std::string& line) {
    std::vector<char> tokens(RESPONSE_LINE_SIZE);
    uint16_t count = SplitResponseLine(line.c_str(), tokens.data());
    std::vector<std::string> out;
    for (uint16_t i = 0; i < count; ++i)
        out.emplace_back(ResponseToken(tokens.data(), i));
    return out;
}

using Strings = std::vector<std::string>;

TEST(ResponseLine, LinesEndAtLineFeedsAndCtrlZ) {
    struct Case {
        // The Ctrl-Z case is written as two literals because the "a" of "after" would otherwise be
        // read as part of the hexadecimal escape. The case with a zero byte gives its length, 10,
        // for the same care: a plain literal would end at the zero.
        std::string bytes;
        // Carriage returns vanish wherever they stand, so a lone one makes no line, while one
        // before a line feed makes an empty line.
        Strings lines;
    } cases[] = {
        {"", {}},
        {"one", {"one"}},
        {"one\n", {"one"}},
        {"one\r\ntwo\r\n", {"one", "two"}},
        {"\n\nthree", {"", "", "three"}},
        {"a\rb\r\r\nc", {"ab", "c"}},
        {"\r\n", {""}},
        {"\r", {}},
        {"before\x1A"
         "after\nmore",
         {"before"}},
        {"line\n\x1A:NAME x\n", {"line"}},
        {"\x1A", {}},
        {std::string("zero\0byte\n", 10), {std::string("zero\0byte", 9)}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Lines(c.bytes), c.lines) << '"' << c.bytes << '"';
}

TEST(ResponseLine, LinesOfTheBufferSizeOrMoreAreFlagged) {
    std::string longest(RESPONSE_LINE_SIZE - 1, 'x');
    std::string tooLong(RESPONSE_LINE_SIZE, 'x');
    EXPECT_EQ(Lines(longest + "\nnext"), (Strings{longest, "next"}));
    EXPECT_EQ(Lines(tooLong + "\nnext"), (Strings{"<too long>", "next"}));
    EXPECT_EQ(Lines(std::string(20000, 'y') + "\r\nnext\n"), (Strings{"<too long>", "next"}));
    // Carriage returns do not count.
    std::string withReturns;
    for (size_t i = 0; i < RESPONSE_LINE_SIZE - 1; ++i)
        withReturns += "x\r";
    // Twice as many bytes as characters are read here, yet the line still fits.
    EXPECT_EQ(Lines(withReturns).size(), 1u);
    EXPECT_EQ(Lines(withReturns)[0], longest);
}

TEST(ResponseLine, TokensSplitAtBlanksAndTabsOutsideQuotes) {
    struct Case {
        std::string line;
        // Quotes only switch splitting off and on, so a"b c"d is one token. An empty pair still
        // makes a token, and an unclosed quote keeps the blanks up to the end.
        Strings tokens;
    } cases[] = {
        {"", {}},
        {"   \t  ", {}},
        {":SERVICE", {":SERVICE"}},
        {"  :LOGFILE \t C:\\TENDRAK.LOG  ", {":LOGFILE", "C:\\TENDRAK.LOG"}},
        {":NAME \"Restavo Service\"", {":NAME", "Restavo Service"}},
        {":NAME Restavo Service", {":NAME", "Restavo", "Service"}},
        {"a\"b c\"d e", {"ab cd", "e"}},
        {"\"\"", {""}},
        {"x \"\" y", {"x", "", "y"}},
        {"\"\"\"\"", {""}},
        {"\"unclosed quote  ", {"unclosed quote  "}},
        {"\"\t\"", {"\t"}},
        {"a\nb", {"a", "b"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Tokens(c.line), c.tokens) << c.line;
}

// The worst case for the token buffer: a line of the longest length that is
// all empty tokens, or one long token.
TEST(ResponseLine, LongestLinesFitTheTokenBuffer) {
    std::string quotes(RESPONSE_LINE_SIZE - 1, '"');
    // Adjacent quotes do not separate tokens, so the whole line is one empty token, even if the
    // last quote is left open.
    EXPECT_EQ(Tokens(quotes).size(), 1u);
    std::string empties;
    while (empties.size() + 3 < RESPONSE_LINE_SIZE)
        empties += "\"\" ";
    EXPECT_EQ(Tokens(empties).size(), empties.size() / 3);
    std::string one(RESPONSE_LINE_SIZE - 1, 'z');
    EXPECT_EQ(Tokens(one), (Strings{one}));
    std::string singles;
    while (singles.size() + 2 < RESPONSE_LINE_SIZE)
        singles += "q ";
    // Fills the line to its limit for an even size. With a size of 8 the loop stops at 6
    // characters, this makes 7, and 7 / 2 + 1 gives 4 tokens.
    singles += "q";
    EXPECT_EQ(Tokens(singles).size(), singles.size() / 2 + 1);
}

} // namespace
