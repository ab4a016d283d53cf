#pragma once
// Start-up and shutdown of the tool.
//
// HostMain is the host program's main: it loads the machine description,
// gives the tool its own arguments (argument 0 the target path the
// description names), registers the interface's resources and connects the
// reports, and runs TendrakMain. TendrakMain is the tool's start-up in its
// nineteen steps, ending in the interface thread's message loop.
//
// Exit statuses: 0 normal end (through the quit hook), 1 failed start-up or
// response file, 8 memory, otherwise the code of the failed step (the
// error dialog's Exit ends the process with it).
//
// ExitCleanup is in the process's exit list and runs once at every end,
// from whichever thread ends the process.

#include "base/MessageIds.h"

#include <cstdint>

// Messages of the start-up message boxes.
constexpr uint16_t MSG_INIT_FAILED = 18;
constexpr uint16_t MSG_NO_MAIN_WINDOW = 19;
constexpr uint16_t MSG_PACKAGE_NAME = 49;
constexpr uint16_t MSG_RESPONSE_NOT_FOUND = 138;
constexpr uint16_t MSG_RESPONSE_INVALID = 139;

// Room for the interface thread's posted messages.
constexpr int32_t UI_QUEUE_SIZE = 75;

int HostMain(int argc, char** argv);

// `arguments[0]` is the tool's own target path; `arguments[1]`, when
// given, the response file. Answers 1 when start-up fails, else the end of
// the message loop (0).
uint16_t TendrakMain(int argumentCount, char** arguments);

// Steps 5 to 11 of start-up, which the plan shares: the tool's path, the
// package's default name, the source, the boot drive, the log path, the
// response file or the selection file a restart left, and the unpack
// tool's path. False when start-up ends there (its message shown).
bool PrepareRunSettings(int argumentCount, char** arguments);

// The second half of start-up: machine probe, drives, exit routine, worker
// thread, quit hook, window class, log, and the wait for the worker's
// queue. False when one of them fails.
bool InitializeRun();

void ExitCleanup(uint16_t reason);
