#pragma once
// Starting programs, waiting for them, the environment, handles and pipes.

#include "platform/kernel/Files.h"

#include <cstdint>

namespace qrx {

constexpr uint16_t EXEC_SYNC = 0;
constexpr uint16_t EXEC_ASYNC = 2; // answers the process id; WaitForChild gives the result

struct ResultCodes {
    uint16_t terminationCode; // 0 normal end, 1 hard error, 2 trap, 3 killed; for EXEC_ASYNC the
                              // process id's low word
    uint16_t resultCode;      // the program's exit code
    uint32_t processId;       // for EXEC_ASYNC
};

constexpr uint16_t TERM_NORMAL = 0;
constexpr uint16_t TERM_HARD_ERROR = 1;
constexpr uint16_t TERM_TRAP = 2;
constexpr uint16_t TERM_KILLED = 3;

// Starts `program` (a target path, or a name looked up in [programs] and then
// in the environment's PATH). `arguments` is the two-string form: program
// name, zero, argument text, zero, zero (null: no arguments). `environment`
// is a block of NAME=value strings ending with an empty one (null: the
// caller's). On failure `failName` receives the name that failed. Answers 2
// when the program does not exist, 5 when it is no program, 191 when it is
// one that cannot be started (a script whose interpreter is missing).
Result ExecuteProgram(char* failName, uint16_t failNameLength, uint16_t mode, const char* arguments,
                      const char* environment, ResultCodes* codes, const char* program);

struct SandboxView;

// As ExecuteProgram with EXEC_SYNC, the program confined to the sandbox
// that `view` describes (Sandbox.h): it writes no host folder but the
// machine's drives, reads nothing of the host beyond its system folders,
// has no network, and gets no descriptor but the standard handles.
// Nothing is started when no sandbox can be made: 5 (SandboxUsable says
// why), or 3 when the working directory is no folder of the machine.
Result ExecuteConfinedProgram(char* failName, uint16_t failNameLength, const char* arguments,
                              const char* environment, ResultCodes* codes, const char* program,
                              const SandboxView& view);

constexpr uint16_t WAIT_BLOCK = 0;
constexpr uint16_t WAIT_NO_BLOCK = 1;

// Waits for the child `processId` (0: any child). 129 with WAIT_NO_BLOCK
// when it is still running, 128 when there is no such child.
Result WaitForChild(uint16_t option, ResultCodes* codes, uint32_t* endedProcess,
                    uint32_t processId);

// Asks a child of this process to end (SIGTERM); 303 for any other number.
Result KillProcess(uint32_t processId);
// Ends a child of this process at once (SIGKILL), for one that does not
// answer; 303 for any other number.
Result KillProcessAtOnce(uint32_t processId);

// Waits until the pipe's read end has something to read or has ended (a
// read then does not block): 0, or 121 when `milliseconds` pass first.
Result WaitForPipeInput(FileHandle readEnd, uint32_t milliseconds);

// The process's environment block (NAME=value strings, an empty one ends it).
const char* EnvironmentBlock();
// The value of one variable, or 203 when there is none.
Result ScanEnvironment(const char* name, const char** value);
constexpr uint16_t RC_ENVVAR_NOT_FOUND = 203;

// Duplicates `from`; *to = NO_HANDLE asks for a new number, any other value
// closes that number first and makes it the duplicate.
Result DuplicateHandle(FileHandle from, FileHandle* to);

// An anonymous pipe; both ends are inherited by children unless made private.
Result CreatePipe(FileHandle* readEnd, FileHandle* writeEnd, uint32_t size);

// Whether a handle passes to started programs.
Result SetHandleInherit(FileHandle handle, bool inherit);

} // namespace qrx
