/*
 * Checks the country and code page services: case mapping, comparison without case, double-byte
 * ranges, conversion to and from UTF-8, country information and the current date and time. Most
 * tests write a small [country] section into a machine description, load it through MachineFixture
 * and then call the service, which answers by the code page just loaded. The tables therefore
 * build a new fixture for each row. The last test instead changes LC_ALL around the load to see
 * the defaults.
 */
#include "platform/kernel/Country.h"
#include "tests/support/MachineFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>

namespace {

// Must run before the calls under test, since they take their code page from the loaded machine
// and not from an argument.
void UseCodePage(MachineFixture& m, int codePage) {
    m.Drive('C').Toml("[country]\ncode-page = " + std::to_string(codePage));
    m.Load();
}

// A row whose upper equals its byte says that the byte must stay as it is.
struct CaseByte {
    int codePage;
    uint8_t byte;
    uint8_t upper;
};

const CaseByte CASE_MAP[] = {
    {850, 'a', 'A'},   {850, 'z', 'Z'},   {850, 'A', 'A'},
    {850, '{', '{'},   {850, 0x82, 0x90}, // e acute
    {850, 0x84, 0x8E},                    // a diaeresis
    {850, 0xA4, 0xA5},                    // n tilde
    {850, 0x85, 0xB7},                    // a grave: its capital exists only in 850
    {850, 0xE4, 0xE5},                    // o tilde
    {850, 0xE1, 0xE1},                    // sharp s has no single capital
    {437, 0x82, 0x90}, {437, 0x85, 0x85}, // no capital a grave in 437
    {437, 0xE5, 0xE4},                    // small sigma
    {437, 0xE4, 0xE4},                    // capital sigma stays
    {932, 'q', 'Q'},   {932, 0x82, 0x82}, // a lead byte is not a letter
    {932, 0xB1, 0xB1},                    // half-width katakana
};

TEST(CaseMap, UpperCaseByteFollowsTheCodePage) {
    for (const CaseByte& c : CASE_MAP) {
        MachineFixture m;
        UseCodePage(m, c.codePage);
        EXPECT_EQ(qrx::UpperCaseByte(c.byte), c.upper)
            << "code page " << c.codePage << " byte 0x" << std::hex << int(c.byte);
    }
}

TEST(CaseMap, MapCaseLeavesDoubleByteTrailBytesAlone) {
    MachineFixture m;
    UseCodePage(m, 932);
    // 0x82 0x61 is one double-byte character whose trail byte is 'a'.
    char text[] = "a\x82\x61z\x82";
    // Length 0 maps up to the terminator. The text is read as a, the pair 82 61, z and a lone lead
    // byte at the end; that last byte has no partner and must stay unchanged.
    ASSERT_EQ(qrx::MapCase(text, 0), qrx::RC_OK);
    EXPECT_STREQ(text, "A\x82\x61Z\x82");
}

TEST(CaseMap, MapCaseHonoursTheLength) {
    MachineFixture m;
    UseCodePage(m, 850);
    char text[] = "abc\0de";
    // The six bytes are a, b, c, zero, d and e. A given length carries the mapping past the zero
    // byte, so the result is compared as a string of fixed length and not as a C string.
    ASSERT_EQ(qrx::MapCase(text, 6), qrx::RC_OK);
    EXPECT_EQ(std::string(text, 6), std::string("ABC\0DE", 6));
    char partial[] = "abcd";
    // Only the first two bytes may change; the rest of the text stays in lower case.
    ASSERT_EQ(qrx::MapCase(partial, 2), qrx::RC_OK);
    EXPECT_STREQ(partial, "ABcd");
}

TEST(CaseMap, CompareNoCase) {
    // The expected value is only a sign. Both sigma bytes of code page 437 fold to E4 and compare
    // equal, but the trail bytes 61 and 41 of code page 932 are not folded, so the first is
    // greater.
    struct Case {
        int codePage;
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {850, "SysLevel.Qrx", "SYSLEVEL.QRX", 0},
        {850, "caf\x82", "CAF\x90", 0},
        {850, "ABC", "ABD", -1},
        {850, "ABC", "AB", 1},
        {850, "", "", 0},
        {437, "\xE5", "\xE4", 0},
        {932, "x\x82\x61", "X\x82\x61", 0},
        {932, "\x82\x61", "\x82\x41", 1}, // trail bytes compare exactly
        {932, "\x82", "\x82\x41", -1},
    };
    for (const Case& c : cases) {
        MachineFixture m;
        UseCodePage(m, c.codePage);
        int r = qrx::CompareNoCase(c.a, c.b);
        int sign = r < 0 ? -1 : r > 0 ? 1 : 0;
        EXPECT_EQ(sign, c.sign) << c.codePage << " \"" << c.a << "\" \"" << c.b << "\"";
    }
}

TEST(DoubleByte, RangesAndLeadBytes) {
    MachineFixture m;
    UseCodePage(m, 932);
    uint8_t ranges[16] = {};
    ASSERT_EQ(qrx::QueryDbcsRanges(ranges, sizeof ranges), qrx::RC_OK);
    const uint8_t expected[] = {0x81, 0x9F, 0xE0, 0xFC, 0, 0};
    EXPECT_EQ(std::memcmp(ranges, expected, sizeof expected), 0);
    // Four bytes would hold both ranges but not the pair of zeros that ends the list, so the call
    // refuses.
    EXPECT_EQ(qrx::QueryDbcsRanges(ranges, 4), qrx::RC_BUFFER_OVERFLOW);
    for (int b : {0x81, 0x9F, 0xE0, 0xFC})
        EXPECT_TRUE(qrx::IsDbcsLeadByte(static_cast<uint8_t>(b))) << b;
    // 80, A0, DF and FD lie just outside the two ranges, which shows that their ends are exact.
    for (int b : {0x80, 0xA0, 0xDF, 0xFD, 0x41})
        EXPECT_FALSE(qrx::IsDbcsLeadByte(static_cast<uint8_t>(b))) << b;
}

TEST(DoubleByte, SingleByteCodePageHasOnlyTheEndPair) {
    MachineFixture m;
    UseCodePage(m, 850);
    // Filled with ones so that the zeros found afterwards must have been written by the call.
    uint8_t ranges[4] = {1, 1, 1, 1};
    ASSERT_EQ(qrx::QueryDbcsRanges(ranges, sizeof ranges), qrx::RC_OK);
    EXPECT_EQ(ranges[0], 0);
    EXPECT_EQ(ranges[1], 0);
    EXPECT_FALSE(qrx::IsDbcsLeadByte(0x82));
}

TEST(CodePageText, ConvertsBothWays) {
    struct Case {
        int codePage;
        const char* bytes;
        const char* utf8;
    } cases[] = {
        {850, "caf\x82", "caf\xC3\xA9"}, {850, "\xA5", "\xC3\x91"},
        {437, "\xE4", "\xCE\xA3"},       {932, "\x82\xA0", "\xE3\x81\x82"},
        {932, "A\xB1", "A\xEF\xBD\xB1"},
    };
    for (const Case& c : cases) {
        MachineFixture m;
        UseCodePage(m, c.codePage);
        // The UTF-8 result is fed back in, so each row checks both directions. The byte lengths
        // may differ: B1 in code page 932 becomes the three bytes EF BD B1.
        std::string utf8, back;
        ASSERT_TRUE(qrx::CodePageToUtf8(c.bytes, &utf8)) << c.codePage;
        EXPECT_EQ(utf8, c.utf8) << c.codePage;
        ASSERT_TRUE(qrx::Utf8ToCodePage(utf8, &back)) << c.codePage;
        EXPECT_EQ(back, c.bytes) << c.codePage;
    }
}

TEST(CodePageText, CharacterWithoutCounterpartFails) {
    MachineFixture m;
    UseCodePage(m, 437);
    std::string out;
    EXPECT_FALSE(qrx::Utf8ToCodePage("\xE2\x82\xAC", &out)); // euro sign
    EXPECT_FALSE(qrx::Utf8ToCodePage("\xFF", &out));         // not UTF-8 at all
}

TEST(Country, InformationFromTheDescription) {
    MachineFixture m;
    m.Drive('C').Toml("[country]\ndate-format = 1\ndate-separator = \".\"\n"
                      "time-separator = \".\"\ncode-page = 437");
    m.Load();
    qrx::CountryInfo info{};
    ASSERT_EQ(qrx::QueryCountryInfo(&info), qrx::RC_OK);
    EXPECT_EQ(info.dateFormat, qrx::DATE_DMY);
    EXPECT_STREQ(info.dateSeparator, ".");
    EXPECT_STREQ(info.timeSeparator, ".");
    EXPECT_EQ(info.codePage, 437);
    // The description does not set this separator, so only its form is checked: one character and
    // then the terminator.
    EXPECT_EQ(info.decimalSeparator[1], 0);
    EXPECT_NE(info.decimalSeparator[0], 0);
}

TEST(Country, DateAndTimeNowAreLocalTime) {
    qrx::DateTime now{};
    std::time_t before = std::time(nullptr);
    ASSERT_EQ(qrx::QueryDateTime(&now), qrx::RC_OK);
    std::time_t after = std::time(nullptr);
    std::tm local{};
    localtime_r(&before, &local);
    std::tm later{};
    localtime_r(&after, &later);
    // The call lies between two clock readings. If both fall on the same day, so does the call,
    // and the date fields below can be compared safely.
    if (local.tm_mday != later.tm_mday)
        GTEST_SKIP() << "the date changed during the test";
    // The C library counts years from 1900 and months from 0.
    EXPECT_EQ(now.year, local.tm_year + 1900);
    EXPECT_EQ(now.month, local.tm_mon + 1);
    EXPECT_EQ(now.day, local.tm_mday);
    EXPECT_EQ(now.weekday, local.tm_wday);
    EXPECT_LT(now.hundredths, 100);
    // tm_gmtoff is in seconds east of UTC and timeZone in minutes, so one hour east is 3600 / 60 =
    // 60.
    EXPECT_EQ(now.timeZone, local.tm_gmtoff / 60);
}

} // namespace

namespace {

TEST(Country, NeutralHostLocaleGivesTheBuiltInDefaults) {
    const char* saved = getenv("LC_ALL");
    // Copied because the setenv below may invalidate the pointer that getenv returned.
    std::string keep = saved ? saved : "";
    setenv("LC_ALL", "C", 1);
    MachineFixture m;
    m.Drive('C');
    m.Load();
    // LC_ALL is put back before the first assertion, so a failure cannot leak the changed locale
    // into other tests. The defaults must therefore be settled by the time Load returns.
    if (saved)
        setenv("LC_ALL", keep.c_str(), 1);
    else
        unsetenv("LC_ALL");
    qrx::CountryInfo info{};
    ASSERT_EQ(qrx::QueryCountryInfo(&info), qrx::RC_OK);
    EXPECT_EQ(info.dateFormat, qrx::DATE_MDY);
    EXPECT_STREQ(info.dateSeparator, "-");
    EXPECT_STREQ(info.timeSeparator, ":");
    EXPECT_EQ(info.codePage, 850);
    EXPECT_EQ(info.country, 1);
}

} // namespace
