#pragma once
// Whether a file may receive the log: the log is only ever appended to a
// text file. A file with a zero byte, or with a load module's header, in
// its first 4 KB is a program or a data file that a planted response file
// names; appending to it (and marking it read-only on closing) would damage
// it.

#include "platform/kernel/Files.h"
#include "platform/kernel/Result.h"

#include <cstdint>

// How much of an existing file is looked at.
constexpr uint32_t LOG_HEAD_SIZE = 4096;

// The answer for a file that is not a text log.
constexpr uint16_t LOG_NOT_TEXT = 1;

// True when the first `count` bytes (at most LOG_HEAD_SIZE are looked at)
// may begin a text log.
bool IsTextLogHead(const uint8_t* head, uint32_t count);

// Reads the head of the open file `file` from its start: 0 when it may be a
// log, LOG_NOT_TEXT when it is not, else the platform's error. The file
// pointer is left at the end of what was read.
qrx::Result CheckLogHead(qrx::FileHandle file);

// The same for `path`: 0 also when no such file exists (the log creates it),
// LOG_NOT_TEXT, or the platform's error of opening or reading it. Nothing
// about the file is changed.
qrx::Result CheckLogTarget(const char* path);
