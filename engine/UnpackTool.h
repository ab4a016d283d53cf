#pragma once
// The unpack tool (UNPACK.EXE of the package): one process for the whole
// service run, sent one request per file over a pipe and answering over
// another; and the stored name under which it writes a packed file.
//
// Worker thread only. Requests go strictly one at a time: the next is
// written only after the empty line that ends the previous reply.

#include "engine/UnpackReply.h"
#include "platform/kernel/Result.h"

#include <cstdint>
// The stored name of a packed file, 8.3, with its terminating zero.
constexpr uint16_t STORED_NAME_SIZE = 13;

// Starts the tool at `unpackToolPath` with the argument "/stdin", its
// standard input reading the request pipe and its standard output and error
// writing the reply pipe; the process's own handles 0, 1 and 2 are put
// back afterwards. QRX_UNPACK_TIMEOUT is read here. The log is closed for the moment of the start
// (and opened again only when it was open). Answers 0 or the start's error code.
qrx::Result StartUnpackTool();

// Sends the request "<mediaPath> <directory>" CR LF and reads the reply to
// its empty line. Answers the number of the reply's last message line
// ("UNP0112: ..." gives 112), 0 when it has none; `reply` (when given, at
// least UNPACK_REPLY_SIZE bytes) receives that line, or "" without one.
//
// A tool that cannot be sent the request, or whose reply ends or fails
// before its empty line, or has a line of UNPACK_REPLY_SIZE bytes or more,
// is reported as fatal (the text says which, and goes into `reply` too):
// code 109 (broken pipe) when the tool is gone or its reply ends early,
// 111 (buffer overflow) for the over-long line, 121 (time-out) when no
// byte of the reply comes for QRX_UNPACK_TIMEOUT seconds (default 600; the
// tool is then ended at once), the read's or write's error otherwise. The pipes are closed then,
// and every later call answers 109 with the same report.
qrx::Result UnpackFile(const char* mediaPath, const char* directory, char* reply);

// Ends the tool's input with the byte 0x1A and closes the request pipe,
// waits for the tool to end (it flushes what it wrote to disk first), and
// closes the reply pipe. Harmless when the tool is not running.
void StopUnpackTool();

// The tool's process id, 0 when it is not running (for tests).
uint32_t UnpackToolProcess();

// Writes into `name` (STORED_NAME_SIZE bytes) the name, without directory,
// under which the tool writes `mediaPath`: the text after the last
// backslash of a packed file's stored path (at offset 15 in the 0xFFFF
// variant, 26 in the 0xFFFE variant), or the media path's last component
// when the file is not packed, has another variant, has no terminating zero
// in its first 292 bytes, or cannot be read. A longer name is cut.
void PackedStoredName(const char* mediaPath, char* name);
