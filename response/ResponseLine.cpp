/*
 * Turns the raw bytes of a file or a memory block into lines, and each line into tokens packed
 * into one flat buffer. An open function must come first, since it resets the state that all later
 * reads share. Once that state is marked ended, each further call gets no byte, so a finished or
 * failed input stays that way.
 */
#include "response/ResponseLine.h"

#include <cstring>

namespace {

constexpr uint8_t LINE_FEED = 0x0A;
constexpr uint8_t CARRIAGE_RETURN = 0x0D;
constexpr uint8_t END_OF_FILE = 0x1A;

// The next byte, or false at the end or on a read error (both end the input).
bool NextByte(ResponseInput* input, uint8_t* byte) {
    if (input->ended)
        return false;
    // The memory form starts with `filled` at the full length, so arriving here means its bytes
    // are used up. The file form refills its buffer instead.
    if (input->position == input->filled) {
        if (input->file == qrx::NO_HANDLE) {
            input->ended = 1;
            return false;
        }
        uint32_t done = 0;
        uint16_t rc = input->read(input->file, input->buffer, sizeof input->buffer, &done);
        if (rc != 0 || done == 0) {
            input->ended = 1;
            input->error = rc;
            return false;
        }
        input->position = 0;
        input->filled = done;
    }
    const uint8_t* source = input->file == qrx::NO_HANDLE ? input->bytes : input->buffer;
    *byte = source[input->position++];
    return true;
}

bool IsSeparator(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

} // namespace

void OpenResponseInput(ResponseInput* input, qrx::FileHandle file) {
    std::memset(input, 0, sizeof *input);
    input->file = file;
    input->read = qrx::ReadFile;
}

void OpenResponseMemory(ResponseInput* input, const void* bytes, uint32_t length) {
    std::memset(input, 0, sizeof *input);
    input->file = qrx::NO_HANDLE;
    input->bytes = static_cast<const uint8_t*>(bytes);
    input->length = length;
    input->filled = length;
}

int16_t ReadResponseLine(ResponseInput* input, char* buffer) {
    uint16_t stored = 0;
    bool tooLong = false;
    bool lineFeed = false;
    uint8_t byte = 0;
    while (NextByte(input, &byte)) {
        if (byte == END_OF_FILE) {
            input->ended = 1; // nothing after it counts
            break;
        }
        if (byte == LINE_FEED) {
            lineFeed = true;
            break;
        }
        if (byte == CARRIAGE_RETURN)
            continue;
        // The last byte of the buffer is kept for the closing zero, so `stored` stops at 4095.
        if (stored == RESPONSE_LINE_SIZE - 1) {
            tooLong = true; // read on to the line's end, keep what fits
            continue;
        }
        buffer[stored++] = static_cast<char>(byte);
    }
    // Tested before the other outcomes, because a read error also ends the loop and would
    // otherwise pass off a partial line as whole.
    if (input->error != 0) {
        buffer[0] = '\0';
        return RESPONSE_READ_ERROR;
    }
    buffer[stored] = '\0';
    if (tooLong)
        return RESPONSE_LINE_TOO_LONG;
    // An empty line closed by a line feed answers 0, not the end. A last line without a line feed
    // still counts if it holds a byte.
    if (!lineFeed && stored == 0)
        return RESPONSE_END;
    return static_cast<int16_t>(stored);
}

uint16_t SplitResponseLine(const char* line, char* tokens) {
    uint16_t count = 0;
    size_t out = 0;
    bool quoted = false;
    bool inToken = false;
    // Each stored byte or zero stands for one byte of the line, except the
    // zero that closes the last token: a line shorter than the buffer fits.
    const size_t limit = RESPONSE_LINE_SIZE - 1;
    for (const char* p = line; *p && out < limit; ++p) {
        char c = *p;
        // A quote opens a token even with nothing inside, so "" gives an empty token, and a"b c"d
        // gives the single token ab cd.
        if (c == '"') {
            quoted = !quoted;
            inToken = true;
        } else if (!quoted && IsSeparator(c)) {
            if (inToken) {
                tokens[out++] = '\0';
                ++count;
                inToken = false;
            }
        } else {
            inToken = true;
            tokens[out++] = c;
        }
    }
    // Closes a token that runs to the end of the line, including one whose quote was never closed.
    if (inToken) {
        tokens[out] = '\0';
        ++count;
    }
    return count;
}

const char* ResponseToken(const char* tokens, uint16_t n) {
    const char* token = tokens;
    // An empty token is a lone zero, so the step past it is one byte.
    for (uint16_t i = 0; i < n; ++i)
        token += std::strlen(token) + 1;
    return token;
}
