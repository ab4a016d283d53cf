// tendrak-unpack /stdin  (UNPACK.EXE on a service package)
//
// Reads requests on standard input, one a line: a media file's full path,
// a blank, the target directory's full path, CR LF. Expands each media file
// into the directory under its stored name and answers on standard output:
// informational lines beginning with "-", a message line "UNPnnnn: ..." for
// a failure, then an empty line. The byte 0x1A (or the end of the input)
// ends the run: everything written is flushed to disk, the end is answered
// the same way, and the exit status is 0 or the flush's error.

#include "platform/kernel/Files.h"
#include "platform/kernel/Machine.h"
#include "tools/unpack/UnpackRequest.h"

#include <cstdio>
#include <string>
#include <strings.h>

using namespace qrx;

namespace {

constexpr char END_OF_INPUT = 0x1A;
// Two paths, a blank and CR LF; a longer line is refused, not kept.
constexpr size_t REQUEST_MAX = 2 * UNP_LINE_SIZE + 2;

// Standard input, taken in pieces: the sender writes one request and waits
// for its answer, so a piece never holds more than what was sent.
struct Input {
    char buffer[4096];
    uint32_t length = 0;
    uint32_t at = 0;
    bool ended = false;
};

// The next byte, or -1 at the end of the input.
int NextByte(Input* in) {
    if (in->at == in->length) {
        uint32_t got = 0;
        if (in->ended || ReadFile(STDIN_HANDLE, in->buffer, sizeof in->buffer, &got) != RC_OK ||
            got == 0) {
            in->ended = true;
            return -1;
        }
        in->length = got;
        in->at = 0;
    }
    return static_cast<unsigned char>(in->buffer[in->at++]);
}

enum class Line { Request, TooLong, End };

// One request line without CR and LF; 0x1A ends the input wherever it
// stands (the unfinished line before it is dropped).
Line ReadRequest(Input* in, std::string* line) {
    line->clear();
    bool tooLong = false;
    for (;;) {
        int c = NextByte(in);
        if (c < 0 || c == END_OF_INPUT)
            return !line->empty() && c < 0 ? Line::Request : Line::End;
        if (c == '\n')
            return tooLong ? Line::TooLong : Line::Request;
        if (c == '\r')
            continue;
        if (line->size() < REQUEST_MAX)
            line->push_back(static_cast<char>(c));
        else
            tooLong = true;
    }
}

void Answer(const char* line) {
    std::string text = line;
    text += "\r\n\r\n";
    uint32_t done = 0;
    WriteFile(STDOUT_HANDLE, text.data(), static_cast<uint32_t>(text.size()), &done);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 || strcasecmp(argv[1], "/stdin") != 0) {
        std::fprintf(stderr, "usage: UNPACK /stdin (requests on standard input)\n");
        return 1;
    }
    if (!StartMachine())
        return 1;
    UnpackRun run;
    Input in;
    std::string line, media, directory;
    char reply[UNP_LINE_SIZE];
    for (;;) {
        Line kind = ReadRequest(&in, &line);
        if (kind == Line::End)
            break;
        if (kind == Line::TooLong)
            FormatMessageLine(reply, UNP_TOO_LONG, "The request line is too long.");
        else if (!SplitRequest(line, &media, &directory))
            FormatMessageLine(reply, UNP_BAD_REQUEST,
                              "The request names no media file and target directory.");
        else
            ExpandRequest(media, directory, &run, reply);
        Answer(reply);
    }
    uint16_t rc = FlushRun(run, reply);
    Answer(reply);
    return rc;
}
