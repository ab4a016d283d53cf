#pragma once
// Process and threads: ids, threads, suspension, the exit list and ending the
// process from any thread.

#include "platform/kernel/Result.h"

#include <cstdint>

namespace qrx {

using ThreadId = uint16_t;
using ThreadEntry = void (*)(void* argument);

uint32_t CurrentProcessId();
ThreadId CurrentThreadId(); // 1 for the process's first thread

// The smallest stack a host thread gets, whatever the caller asks: target
// programs size stacks for a 16-bit system.
constexpr uint32_t MIN_HOST_STACK = 256 * 1024;

Result CreateThread(ThreadId* thread, ThreadEntry entry, void* argument, uint32_t stackSize);
Result SuspendThread(ThreadId thread);
Result ResumeThread(ThreadId thread);
// Waits until `thread` has ended.
Result WaitThread(ThreadId thread);

constexpr uint16_t EXIT_REASON_NORMAL = 0;
constexpr uint16_t EXIT_REASON_HARD_ERROR = 1;
constexpr uint16_t EXIT_REASON_TRAP = 2;
constexpr uint16_t EXIT_REASON_KILLED = 3;

using ExitRoutine = void (*)(uint16_t reason);

// Adds a routine to the exit list. The list runs once at process end, in
// the order added, from whichever thread ends the process (ExitProcess, a
// return from main, or a termination signal).
Result AddExitRoutine(ExitRoutine routine);
// An exit routine calls this when it is done; the next one then runs.
void ExitRoutineDone();

// Ends the whole process with `code`, from any thread, after the exit list.
[[noreturn]] void ExitProcess(uint16_t code);

// The status the process is ending with, for an exit routine: the code of
// ExitProcess, or 128 + the number of the termination signal; 0 before
// either (a return from main ends with what main answers).
uint16_t EndingStatus();

// The drive the system was started from (1 = A), from the description's `boot`.
uint16_t BootDrive();

void SleepMilliseconds(uint32_t milliseconds);

} // namespace qrx
