#include "log/LogFormat.h"

#include "tests/support/MachineFixture.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>

namespace {

qrx::CountryInfo Country(uint16_t dateFormat, const char* dateSeparator,
                         const char* timeSeparator = ":", uint8_t timeFormat = 1) {
    qrx::CountryInfo info{};
    info.dateFormat = dateFormat;
    std::memcpy(info.dateSeparator, dateSeparator,
                std::min(std::strlen(dateSeparator), sizeof info.dateSeparator));
    std::memcpy(info.timeSeparator, timeSeparator,
                std::min(std::strlen(timeSeparator), sizeof info.timeSeparator));
    info.timeFormat = timeFormat;
    return info;
}

qrx::DateTime Moment(uint16_t year, uint8_t month, uint8_t day, uint8_t hours = 0,
                     uint8_t minutes = 0, uint8_t seconds = 0) {
    // Zeroed first, so the fields that are not set below hold zero and not leftover stack bytes.
    qrx::DateTime moment{};
    moment.year = year;
    moment.month = month;
    moment.day = day;
    moment.hours = hours;
    moment.minutes = minutes;
    moment.seconds = seconds;
    return moment;
}

// Format 0 puts the month first, 1 the day and 2 the year; other values fall back to month first.
// 5 January 2003 gives 1-5-2003, 5.1.2003 and 2003-1-5.
TEST(LogFormat, DateFollowsTheCountryOrderAndSeparator) {
    struct Case {
        uint16_t format;
        const char* separator;
        qrx::DateTime moment;
        const char* expected;
    } cases[] = {
        {2, ".", Moment(1992, 12, 21), "1992.12.21"},
        {1, "/", Moment(1992, 12, 21), "21/12/1992"},
        {0, "-", Moment(1992, 12, 21), "12-21-1992"},
        {0, "-", Moment(2003, 1, 5), "1-5-2003"}, // no leading zeros
        {1, ".", Moment(2003, 1, 5), "5.1.2003"},
        {2, "-", Moment(2003, 1, 5), "2003-1-5"},
        {3, "/", Moment(1992, 12, 21), "12/21/1992"}, // an unknown format reads as 0
        {0xFFFF, "-", Moment(1992, 12, 21), "12-21-1992"},
    };
    for (const Case& c : cases) {
        char text[LOG_DATE_TIME_SIZE];
        FormatDateText(text, Country(c.format, c.separator), c.moment);
        EXPECT_STREQ(text, c.expected) << "format " << c.format;
    }
}

// Both values of timeFormat must give the same text, so 21:00:00 stays as it is under 0. The hour
// has no leading zero while minutes and seconds have two digits: 9, 5, 7 becomes 9:05:07.
TEST(LogFormat, TimeIsAlwaysOnTheTwentyFourHourClock) {
    struct Case {
        uint8_t timeFormat;
        const char* separator;
        qrx::DateTime moment;
        const char* expected;
    } cases[] = {
        {0, ":", Moment(1992, 12, 21, 9, 5, 7), "9:05:07"},
        {1, ":", Moment(1992, 12, 21, 9, 5, 7), "9:05:07"},
        {0, ":", Moment(1992, 12, 21, 21, 0, 0), "21:00:00"},
        {0, ".", Moment(1992, 12, 21, 0, 0, 59), "0.00.59"},
        {1, ":", Moment(1992, 12, 21, 23, 59, 58), "23:59:58"},
    };
    for (const Case& c : cases) {
        char text[LOG_DATE_TIME_SIZE];
        FormatTimeText(text, Country(0, "-", c.separator, c.timeFormat), c.moment);
        EXPECT_STREQ(text, c.expected);
    }
}

// The machine's own country decides the date of the log's start line.
TEST(LogFormat, TodayUsesTheMachineCountry) {
    MachineFixture machine;
    // The country settings must be given before Load, which puts them into effect.
    machine.Drive('C').Toml("[country]\ndate-format = 2\ndate-separator = \".\"\n"
                            "time-separator = \".\"\n");
    machine.Load();
    char date[LOG_DATE_TIME_SIZE];
    char time[LOG_DATE_TIME_SIZE];
    FormatDate(date);
    FormatTime(time);
    // The pattern demands the year first, dots as separators and no leading zero in month or day,
    // which matches format 2 above.
    EXPECT_TRUE(std::regex_match(date, std::regex(R"(\d{4}\.[1-9]\d?\.[1-9]\d?)"))) << date;
    EXPECT_TRUE(std::regex_match(time, std::regex(R"((1?\d|2[0-3])\.[0-5]\d\.[0-5]\d)"))) << time;
}

TEST(LogFormat, TrimRemovesOnlyTrailingBlanksTabsAndLineEnds) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"", ""},
        {"   ", ""},
        {"\r\n", ""},
        {"line", "line"},
        {"line \t \r\n\r\n", "line"},
        {"  two  words  ", "  two  words"},
        {"\r\nhead\r\n", "\r\nhead"},
        {"tab\tinside\t", "tab\tinside"},
        {"x\n \r\t", "x"},
    };
    for (const Case& c : cases) {
        // Trimming happens in place, so it needs a writable copy of the literal. For the empty
        // text the buffer holds just the closing zero, and trimming must not step back before its
        // start.
        std::string buffer = c.text;
        TrimTrailingSpace(buffer.data());
        // Compared as a C string because trimming moves the closing zero while buffer.size() keeps
        // the old length.
        EXPECT_STREQ(buffer.c_str(), c.expected) << '"' << c.text << '"';
    }
}

} // namespace
