#pragma once
// The service log: one plain-text file, `logPath`, that grows across runs.
// Every line ends in CR LF; the file is read-only on disk whenever it is
// closed. Both threads write lines; the log's lock makes each line one
// uninterrupted write. OpenLog and CloseLog take no lock: they are called
// while no other thread writes.

#include "base/MessageTable.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Result.h"

#include <cstdint>

// The id of WriteLogLine that takes `arguments[0].text` as the line itself.
constexpr int16_t LOG_RAW = -1;

// The line being written: text, CR LF and the terminating zero fit in it.
constexpr uint16_t LOG_LINE_SIZE = 1024;

// Opens `logPath` of the run for writing (created when missing). The first
// opening continues at the end of the file; later ones where the last
// closing left off. 0 or the platform's error; LOG_NOT_TEXT (1) for an
// existing file that is not a text log (LogTarget.h), which is left as it
// was, attributes included.
qrx::Result OpenLog();

// Keeps the position for the next opening, closes the file and marks it
// read-only. Harmless when the log is not open; a path that this process
// never opened as its log is not marked.
void CloseLog();

// Writes message `id` formatted with its arguments, or with LOG_RAW the text
// `arguments[0].text`, without trailing blanks, tabs, CR and LF, followed by
// one CR LF. The texts passed in (a raw text, a message's text arguments)
// come from packages, installed files and tools: their control characters
// are shown as "^M" and the like, so that none can end the line early or
// write a line of its own; the message's own text is written as it is. A non-zero `window` also
// gets the line (without CR LF) as its status text (PostStatusText, after the
// log's lock is released, so it may wait for another thread that writes to
// the log). Answers 1 when the log is closed (the line
// is dropped), 112 for a short write, else the write's result.
qrx::Result WriteLogLine(int16_t id, const MessageArgument* arguments, uint16_t argumentCount,
                         uint32_t window);

// Makes the open log the process's standard output and error (the user
// exits write into it, and programs started later inherit it) until the log
// is closed, which points handles 1 and 2 back where they were. False when
// the log is not open or a handle cannot be duplicated.
bool RedirectStandardHandlesToLog();

// The raw form of WriteLogLine for one literal text.
qrx::Result WriteLogText(const char* text, uint32_t window = 0);

// With `withSeparator`: an empty line and a line of 78 hyphens. Then message
// `id` with today's date and the time of day as its two arguments.
void WriteLogHeader(uint16_t id, uint16_t withSeparator);

bool LogIsOpen();
// The open log's handle (the user exits write to it); NO_HANDLE when closed.
qrx::FileHandle LogFileHandle();
// Where the current opening began writing: the log view starts here.
uint32_t LogRunStart();

// Closes the log if open (without touching its attributes) and forgets the
// positions: the state before the first opening. For tests.
void ResetLogState();
