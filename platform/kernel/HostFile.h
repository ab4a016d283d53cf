#pragma once
// A whole file of the host, outside the machine's drives: what a program
// leaves for the host's own tools (the tool's run report). Not a target
// path and not confined to a drive; read-only mode does not touch it.

#include <string>

namespace qrx {

// Writes `bytes` to `hostPath` under a temporary name beside it and moves
// it there in one step, so a reader sees the old file or the whole new one.
// False with the host's reason in `error`.
bool WriteWholeHostFile(const std::string& hostPath, const std::string& bytes, std::string* error);

} // namespace qrx
