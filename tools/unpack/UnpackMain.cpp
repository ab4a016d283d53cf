// tendrak-unpack /stdin  (UNPACK.EXE on a service package)
// tendrak-unpack --help | --version
//
// Reads requests on standard input, one a line: a media file's full path,
// a blank, the target directory's full path, CR LF. Expands each media file
// into the directory under its stored name and answers on standard output:
// informational lines beginning with "-", a message line "UNPnnnn: ..." for
// a failure, then an empty line. The byte 0x1A (or the end of the input)
// ends the run: everything written is flushed to disk, the end is answered
// the same way, and the exit status is 0 or the flush's error.

#include "base/ProgramOptions.h"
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
constexpr size_t REQUEST_MAX = 2 * MAX_PATH_LENGTH + 2;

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
    // A reader that cannot be answered any more sends no more requests.
    (void)WriteFile(STDOUT_HANDLE, text.data(), static_cast<uint32_t>(text.size()), &done);
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app("tendrak-unpack /stdin\n\n"
                 "The unpack tool of a service package (UNPACK.EXE): the tool starts it and "
                 "sends it requests on standard input, one a line: a media file's full path, a "
                 "blank and the target directory's full path. It expands each media file into "
                 "the directory and answers on standard output; the byte 0x1A or the end of the "
                 "input ends the run.\n",
                 "tendrak-unpack");
    AddProgramOptions(app);
    app.footer("\nExit status: 0, or the error of the final flush to disk; 1 when the machine "
               "cannot be loaded; 2 a bad command line.\n"
               "Environment: QRX_MACHINE, the machine description. See tendrak-unpack(1).");
    std::string mode;
    app.add_option("MODE", mode, "/stdin (any case): requests come on standard input");
    if (int status = ParseProgramOptions(app, argc, argv); status >= 0)
        return status;
    if (strcasecmp(mode.c_str(), "/stdin") != 0)
        return UsageError(app, mode.empty() ? "/stdin is missing: requests come on standard input"
                                            : "only /stdin is understood, not '" + mode + "'");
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
            (void)ExpandRequest(media, directory, &run, reply); // the reply carries its code
        Answer(reply);
    }
    uint16_t rc = FlushRun(run, reply);
    Answer(reply);
    return rc;
}
