#pragma once
// The tool's plan (`tendrak --plan [RESPONSE_FILE]`): start-up, inspection,
// search, pairing, the default selection, the pre-service checks and every
// per-file decision of the service run, made by the same code the run
// uses, on the interface thread, with no window, nobody asked and the host
// layer in read-only mode (HostMain sets it before anything runs). The
// plan is printed on standard output and kept in the run's record, from
// which `--report` writes the same report a run writes.

#include "base/PersonPort.h"

#include <cstdint>

// The person a plan connects: the reports are each kept in the run's
// record and answered without a dialog (neither Retry nor Exit), so the
// step that made it ends with its code; a fatal one, or one that would
// wait for a person, makes the plan's outcome fatal with its code and text.
// Nothing else is shown or asked.
const PersonPort* PlanPort();

// `arguments` as TendrakMain takes them. Answers 0 when the plan was made
// and the run would end without an error (a restart included), 1 when
// start-up fails, else the code of what would stop the run: the step that
// failed, or 112 for a drive that lacks room.
int PlanMain(int argumentCount, char** arguments);
