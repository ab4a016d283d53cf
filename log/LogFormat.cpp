/*
 * Builds the date and time texts for the log and cleans up text that goes into it. FormatDate and
 * FormatTime read the country and the clock anew on each call, then pass them to FormatDateText
 * and FormatTimeText, which work from their arguments alone. Nothing is kept between calls, so a
 * date and a time asked for one after the other come from two clock readings.
 */
#include "log/LogFormat.h"

#include <cstdio>
#include <cstring>

namespace {

// What the log writes with when the country or the clock cannot be read.
void QueryCountryOrDefault(qrx::CountryInfo* country) {
    std::memset(country, 0, sizeof *country);
    if (qrx::QueryCountryInfo(country) != 0) {
        // Clears whatever a failed query left behind. The zero dateFormat equals DATE_MDY, so the
        // fallback order is month, day, year.
        std::memset(country, 0, sizeof *country);
        country->dateSeparator[0] = '-';
        country->timeSeparator[0] = ':';
    }
}

void QueryDateTimeOrZero(qrx::DateTime* moment) {
    if (qrx::QueryDateTime(moment) != 0)
        std::memset(moment, 0, sizeof *moment);
}

// The country and the moment that the date and the time are written from.
void QueryNow(qrx::CountryInfo* country, qrx::DateTime* moment) {
    QueryCountryOrDefault(country);
    QueryDateTimeOrZero(moment);
}

// The separators are two-byte fields; read them only up to their width.
void SeparatorText(const char field[2], char text[3]) {
    text[0] = field[0];
    // The second byte counts only after a nonzero first one, so an empty field gives an empty
    // text.
    text[1] = field[0] ? field[1] : '\0';
    text[2] = '\0';
}

} // namespace

void FormatDateText(char* destination, const qrx::CountryInfo& country,
                    const qrx::DateTime& moment) {
    // Month first serves DATE_MDY and also any dateFormat value not tested below.
    unsigned first = moment.month;
    unsigned second = moment.day;
    unsigned third = moment.year;
    if (country.dateFormat == qrx::DATE_DMY) {
        first = moment.day;
        second = moment.month;
    } else if (country.dateFormat == qrx::DATE_YMD) {
        first = moment.year;
        second = moment.month;
        third = moment.day;
    }
    char separator[3];
    SeparatorText(country.dateSeparator, separator);
    // No leading zeros: 5 March 2024 as DATE_DMY with "." gives "5.3.2024". The longest result, 3
    // + 3 + 5 digits and two double separators, is 15 characters and fits.
    std::snprintf(destination, LOG_DATE_TIME_SIZE, "%u%s%u%s%u", first, separator, second,
                  separator, third);
}

// Always the 24-hour clock: the log reads the same whatever the country's
// time format.
void FormatTimeText(char* destination, const qrx::CountryInfo& country,
                    const qrx::DateTime& moment) {
    char separator[3];
    SeparatorText(country.timeSeparator, separator);
    std::snprintf(destination, LOG_DATE_TIME_SIZE, "%u%s%02u%s%02u", unsigned{moment.hours},
                  separator, unsigned{moment.minutes}, separator, unsigned{moment.seconds});
}

void FormatDate(char* destination) {
    qrx::CountryInfo country;
    qrx::DateTime moment;
    QueryNow(&country, &moment);
    FormatDateText(destination, country, moment);
}

void FormatTime(char* destination) {
    qrx::CountryInfo country;
    qrx::DateTime moment;
    QueryNow(&country, &moment);
    FormatTimeText(destination, country, moment);
}

void TrimTrailingSpace(char* text) {
    size_t length = std::strlen(text);
    while (length > 0) {
        char c = text[length - 1];
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            break;
        --length;
    }
    text[length] = '\0';
}

void ShowControlCharacters(char* destination, size_t capacity, const char* text) {
    if (capacity == 0)
        return;
    size_t length = 0;
    for (; *text != '\0'; ++text) {
        // Where char is signed, bytes from 0x80 up would be negative and pass for control
        // characters.
        unsigned char c = static_cast<unsigned char>(*text);
        bool control = c < 0x20 || c == 0x7F;
        size_t needed = control ? 2 : 1;
        // Stopping at equality keeps a byte for the zero: with capacity 4, "ab" and a CR gives
        // just "ab".
        if (length + needed >= capacity)
            break;
        if (control) {
            destination[length++] = '^';
            destination[length++] = c == 0x7F ? '?' : static_cast<char>(c + 0x40);
        } else {
            destination[length++] = static_cast<char>(c);
        }
    }
    destination[length] = '\0';
}
