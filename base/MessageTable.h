#pragma once
// The numbered message texts 16 to 163 and their loader.

#include <cstdint>

// One argument of a message: a text for %s, a 16-bit number for %d or %c.
struct MessageArgument {
    const char* text;
    uint16_t number;
    MessageArgument(const char* t) : text(t), number(0) {}
    MessageArgument(uint16_t n) : text(nullptr), number(n) {}
    MessageArgument(int n) : text(nullptr), number(static_cast<uint16_t>(n)) {}
};

// Loads message `id` into `destination` (at most `capacity` bytes with the
// terminating zero), printf-formatted with at most nine arguments when
// `argumentCount` is non-zero (%s, %d, %i, %u, %x, %X, %c and %%, with flags,
// width and precision). Arguments are used in order; a placeholder without
// one gets an empty text or 0, and a %c of 0 adds nothing. The result is cut
// to the capacity. Answers the length in the destination; 0 and an empty
// text for an unknown message.
uint16_t LoadMessage(uint16_t id, uint16_t capacity, char* destination,
                     const MessageArgument* arguments, uint16_t argumentCount);

// The raw text of message `id`, or null.
const char* MessageText(uint16_t id);
