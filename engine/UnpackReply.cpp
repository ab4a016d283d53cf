#include "engine/UnpackReply.h"

#include <cstring>

namespace {

bool IsMessageLine(const char* line, uint16_t length) {
    return length >= 8 && line[0] != '-' && line[0] != ' ' && line[7] == ':';
}

uint16_t MessageNumber(const char* line) {
    uint32_t number = 0;
    for (const char* p = line + 3; *p >= '0' && *p <= '9' && number <= 0xFFFF; ++p)
        number = number * 10 + static_cast<uint32_t>(*p - '0');
    return static_cast<uint16_t>(number > 0xFFFF ? 0xFFFF : number);
}

} // namespace

void StartReply(ReplyParser* parser) {
    parser->length = 0;
    parser->result = 0;
    parser->line[0] = 0;
    parser->message[0] = 0;
}

uint16_t FeedReply(ReplyParser* parser, uint8_t byte) {
    if (byte == '\r')
        return REPLY_MORE;
    if (byte != '\n') {
        if (parser->length == UNPACK_REPLY_SIZE - 1)
            return REPLY_TOO_LONG;
        parser->line[parser->length++] = static_cast<char>(byte);
        return REPLY_MORE;
    }
    if (parser->length == 0)
        return REPLY_ENDED;
    parser->line[parser->length] = 0;
    if (IsMessageLine(parser->line, parser->length)) {
        parser->result = MessageNumber(parser->line);
        std::memcpy(parser->message, parser->line, parser->length + 1u);
    }
    parser->length = 0;
    return REPLY_MORE;
}
