#pragma once
// Reading the current run's part of the log for the log dialog.

#include <cstdint>

// How much of the log is shown at most: with its terminating zero, the
// largest text the pool grants. A run's part that is longer (or a file
// shorter than where the run began) shows only this tail.
constexpr uint32_t LOG_VIEW_TAIL = 65521;

// Sets `*text` to a pool text (PoolFree it) with the log from where the
// current opening began writing, or with message 149 when the file cannot be
// opened. Answers the text's size with its terminating zero; 0 and no text
// when nothing could be read or the pool had no room for the text (the
// memory dialog is not shown: the caller says the log cannot be shown).
uint32_t ReadLogForDisplay(char** text);
