#pragma once
// The unpack tool's reply to one request, read byte by byte as it comes
// from the reply pipe: lines ended by LF (CR dropped), ended by an empty
// line; a message line ("UNP0112: ...") carries the request's result.

#include <cstdint>

// A reply line and its terminating zero; a line of this many bytes or more
// is a fault of the tool.
constexpr uint16_t UNPACK_REPLY_SIZE = 260;

struct ReplyParser {
    char line[UNPACK_REPLY_SIZE]; // the line being read
    uint16_t length;
    uint16_t result;                 // the number of the last message line, 0 without one
    char message[UNPACK_REPLY_SIZE]; // that line, "" without one
};

// What FeedReply found.
constexpr uint16_t REPLY_MORE = 0;     // the reply goes on
constexpr uint16_t REPLY_ENDED = 1;    // its empty line came
constexpr uint16_t REPLY_TOO_LONG = 2; // a line does not fit UNPACK_REPLY_SIZE

void StartReply(ReplyParser* parser);

// Takes the reply's next byte. A line whose first character is neither
// "-" nor a blank and whose eighth is ":" is a message line, its number
// read from the fourth character on (at most 65535).
uint16_t FeedReply(ReplyParser* parser, uint8_t byte);
