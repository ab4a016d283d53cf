#pragma once
// The host options of the tool's command line, looked at before anything
// else starts: `--help` and `--version` print their text and end the
// process with 0; any other argument that begins with "--" is a usage
// error (one line on standard error, status 2), never a response file.
// What is left is the tool's own command line: an optional response file.

// Answers the status to end with, or -1 when the tool is to start.
int HandleToolOptions(int argc, char** argv);
