#pragma once
// The sandbox that programs of a package are confined to (the user exits):
// a bubblewrap sandbox whose only writable host folders are the machine's
// drives, with the host's system folders read-only, a private /tmp, no
// network and nothing of the tool's own files. Started by
// ExecuteConfinedProgram (Programs.h).

#include "platform/kernel/Result.h"

#include <string>
#include <vector>

namespace qrx {

// The host program that makes the sandbox: the host path in QRX_BWRAP when
// that is set, else `bwrap` on the host PATH.
constexpr const char* SANDBOX_PROGRAM_VARIABLE = "QRX_BWRAP";

// What a confined program sees beyond the drives. Target paths.
struct SandboxView {
    const char* workingDirectory = nullptr; // its current directory; null: the boot drive's root
    const char* hiddenFile = nullptr; // a file it may not reach by name (the log); may be null
};

// Whether a sandbox can be made on this host: the sandbox program is found
// and a trial start of it succeeds. Tried once per process (again only when
// QRX_BWRAP changes); when not, `why` says why in one line.
bool SandboxUsable(std::string* why);

// The sandbox program's host path and its arguments up to and including
// "--", for `view`; the program to run and its arguments follow. Answers
// 5 when no sandbox can be made (`why` says why), 3 when the working
// directory is no folder of the machine.
Result SandboxCommand(const SandboxView& view, std::string* program,
                      std::vector<std::string>* arguments, std::string* why);

} // namespace qrx
