// Feeds arbitrary bytes to the engine's reader of the unpack tool's replies
// (UnpackReply), as one reply after another: every reply it ends keeps its
// message line inside its buffer, and that line is a message line of the
// input whose number the line's own digits give.

#include "engine/UnpackReply.h"
#include "fuzz/support/FuzzMachine.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void Require(bool holds) {
    if (!holds)
        std::abort();
}

uint32_t Digits(const std::string& line) {
    uint32_t number = 0;
    for (size_t i = 3; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
        number = number * 10 + static_cast<uint32_t>(line[i] - '0');
        if (number > 0xFFFF)
            return 0xFFFF;
    }
    return number;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ReplyParser parser;
    StartReply(&parser);
    std::string line, lastMessage;
    for (size_t i = 0; i < size; ++i) {
        uint8_t byte = data[i];
        uint16_t step = FeedReply(&parser, byte);
        if (step == REPLY_TOO_LONG) {
            Require(line.size() == UNPACK_REPLY_SIZE - 1 && byte != '\n' && byte != '\r');
        } else if (byte == '\n') {
            if (line.empty()) {
                Require(step == REPLY_ENDED);
                Require(std::string(parser.message) ==
                        lastMessage.substr(0, lastMessage.find('\0')));
                Require(parser.result == (lastMessage.empty() ? 0 : Digits(lastMessage)));
            } else {
                Require(step == REPLY_MORE);
                if (line.size() >= 8 && line[0] != '-' && line[0] != ' ' && line[7] == ':')
                    lastMessage = line;
                line.clear();
            }
        } else {
            Require(step == REPLY_MORE);
            if (byte != '\r')
                line.push_back(static_cast<char>(byte));
        }
        Require(parser.length < UNPACK_REPLY_SIZE);
        Require(std::memchr(parser.message, 0, UNPACK_REPLY_SIZE) != nullptr);
        if (step != REPLY_MORE) {
            StartReply(&parser);
            line.clear();
            lastMessage.clear();
        }
    }
    return 0;
}
