#pragma once
// Lines and tokens of a response file.
//
// A line ends at a line feed; carriage returns are dropped wherever they
// stand; a Ctrl-Z ends the line it is in and the whole input. Tokens are
// separated by blanks and tabs outside double quotes; the quotes are removed
// and pieces of one token are joined.

#include "platform/kernel/Files.h"

#include <cstdint>

// Both the line and the token buffer hold this many bytes; a line holds
// fewer bytes than this.
constexpr uint16_t RESPONSE_LINE_SIZE = 4096;

// ReadResponseLine's answers besides a byte count.
constexpr int16_t RESPONSE_END = -1;
// The line has RESPONSE_LINE_SIZE bytes or more. It has been read to its end;
// the buffer holds its first RESPONSE_LINE_SIZE - 1 bytes.
constexpr int16_t RESPONSE_LINE_TOO_LONG = -2;
// The file could not be read: the input ends here, the buffer holds nothing
// (a line cut short could say something else) and `error` holds the error.
constexpr int16_t RESPONSE_READ_ERROR = -3;

// How the input reads its file: the platform's ReadFile, unless a test puts
// in a reader that fails.
using ResponseFileReader = qrx::Result (*)(qrx::FileHandle file, void* buffer, uint32_t count,
                                           uint32_t* done);

// Where the lines come from: an open file, or bytes in memory. Reads from a
// file go through a small buffer.
struct ResponseInput {
    qrx::FileHandle file;
    const uint8_t* bytes; // the memory form, when `file` is NO_HANDLE
    uint32_t length;
    uint32_t position;
    uint32_t filled;
    uint16_t ended; // a Ctrl-Z, the end or a read error was met
    uint16_t error; // the read error that ended the input, 0 when none
    ResponseFileReader read;
    uint8_t buffer[512];
};

void OpenResponseInput(ResponseInput* input, qrx::FileHandle file);
void OpenResponseMemory(ResponseInput* input, const void* bytes, uint32_t length);

// Reads one line into `buffer` (RESPONSE_LINE_SIZE bytes) and answers the
// number of bytes stored, RESPONSE_END at the end with nothing stored,
// RESPONSE_LINE_TOO_LONG, or RESPONSE_READ_ERROR (then and ever after).
int16_t ReadResponseLine(ResponseInput* input, char* buffer);

// Splits `line` into `tokens` (RESPONSE_LINE_SIZE bytes, the tokens one
// after another, each zero-terminated) and answers how many there are.
uint16_t SplitResponseLine(const char* line, char* tokens);

// Token `n`, counted from 0, of a split line with at least n + 1 tokens.
const char* ResponseToken(const char* tokens, uint16_t n);
