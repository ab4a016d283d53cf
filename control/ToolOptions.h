#pragma once
// The host options of the tool's command line, looked at before anything
// else starts: `--help` and `--version` print their text and end the
// process with 0; `--plan` and `--report FILE` set up the run; any other
// argument that begins with "--" is a usage error (one line on standard
// error, status 2), never a response file. What is left is the tool's own
// command line: an optional response file.

#include <string>
#include <vector>

struct ToolCommandLine {
    bool plan = false;              // --plan: decide everything, change nothing
    std::string report;             // --report FILE (a host path), or empty
    std::vector<std::string> words; // the tool's own command line
};

// Answers the status to end with, or -1 when the tool is to start.
int HandleToolOptions(int argc, char** argv, ToolCommandLine* line);
int HandleToolOptions(int argc, char** argv);
