#pragma once
// The run report: the run's record (base/RunRecord.h) with the machine and
// the package, written as JSON (docs/report.schema.json) to a host file
// when the run ends, whatever its end: complete, cancelled, fatal, restart
// needed, a termination signal, or start-up that failed.

#include <string>

// Names the file (empty: no report) and adds the exit routine that writes
// it, ahead of the tool's own, so that it runs while the worker still runs.
// Start of HostMain, before anything else runs.
void StartRunReport(const std::string& hostPath);

// Writes the report once, with `status` as the exit status; later calls
// (the exit routine after a return from main) write nothing.
void FinishRunReport(int status);

// The report as it stands, for `status` (the plan prints from it; tests).
std::string RunReportText(int status);
