#pragma once
// The texts of the log's start line and its line trimming.

#include "platform/kernel/Country.h"

#include <cstddef>
#include <cstdint>

// Room for a date or a time text with its terminating zero.
constexpr uint16_t LOG_DATE_TIME_SIZE = 21;

// Today's date in the current country's order and separator, and the time
// of day on the 24-hour clock. `destination` holds LOG_DATE_TIME_SIZE bytes.
void FormatDate(char* destination);
void FormatTime(char* destination);

// The same from a given country and moment.
void FormatDateText(char* destination, const qrx::CountryInfo& country,
                    const qrx::DateTime& moment);
void FormatTimeText(char* destination, const qrx::CountryInfo& country,
                    const qrx::DateTime& moment);

// Removes trailing blanks, tabs, CR and LF in place.
void TrimTrailingSpace(char* text);

// Copies `text` into `destination` (at most `capacity` bytes with the
// terminating zero) with every control character shown as a caret and a
// letter: CR as "^M", LF as "^J", tab as "^I", 0x7F as "^?". A text taken
// from a package, an installed file or a tool's reply thereby stays inside
// its log line and cannot pose as a line of its own. What does not fit is
// cut, never half a pair.
void ShowControlCharacters(char* destination, size_t capacity, const char* text);
