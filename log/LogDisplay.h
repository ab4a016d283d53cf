#pragma once
// Reading the current run's part of the log for the log dialog.

#include <cstdint>

// The log grew by this much or more since the current opening (or is
// shorter than where it began): only its tail is shown.
constexpr uint32_t LOG_VIEW_LIMIT = 65528;
// How much of the tail is shown then.
constexpr uint32_t LOG_VIEW_TAIL = 65521;

// Sets `*text` to a pool text (PoolFree it) with the log from where the
// current opening began writing, or with message 149 when the file cannot be
// opened. Answers the text's size with its terminating zero; 0 and no text
// when nothing could be read.
uint32_t ReadLogForDisplay(char** text);
