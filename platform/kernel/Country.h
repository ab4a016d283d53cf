#pragma once
// Country information, the code page's case map and double-byte ranges,
// conversion between code-page bytes and host UTF-8, and the date and time.

#include "platform/kernel/Result.h"

#include <cstdint>
#include <string>

namespace qrx {

constexpr uint16_t DATE_MDY = 0;
constexpr uint16_t DATE_DMY = 1;
constexpr uint16_t DATE_YMD = 2;

struct CountryInfo {
    uint16_t country;
    uint16_t codePage;
    uint16_t dateFormat; // DATE_*
    char currency[5];
    char thousandsSeparator[2];
    char decimalSeparator[2];
    char dateSeparator[2];
    char timeSeparator[2];
    uint8_t timeFormat; // 0 12-hour, 1 24-hour
};

Result QueryCountryInfo(CountryInfo* info);

// Upper-cases `length` bytes of `text` in place (0: up to the zero) with the
// code page's case map, leaving double-byte characters alone.
Result MapCase(char* text, uint16_t length);
uint8_t UpperCaseByte(uint8_t byte);

// Double-byte lead-byte ranges: pairs of first and last byte, ended by 0, 0.
// At most 8 pairs. A single-byte code page answers just the end pair.
Result QueryDbcsRanges(uint8_t* ranges, uint16_t capacity);
bool IsDbcsLeadByte(uint8_t byte);

// Compares two zero-terminated texts case-insensitively with the case map
// (double-byte characters compared exactly): <0, 0, >0.
int CompareNoCase(const char* a, const char* b);

// Code page <-> host UTF-8 at the host boundary. False when a character has
// no counterpart.
bool CodePageToUtf8(const char* text, std::string* utf8);
bool Utf8ToCodePage(const std::string& utf8, std::string* text);

struct DateTime {
    uint8_t hours;
    uint8_t minutes;
    uint8_t seconds;
    uint8_t hundredths;
    uint8_t day;
    uint8_t month;
    uint16_t year;
    int16_t timeZone; // minutes from UTC
    uint8_t weekday;  // 0 Sunday
};

Result QueryDateTime(DateTime* now);

} // namespace qrx
