#pragma once
// The command line every Tendrak program shares, as Linux programs have
// it: `--help` prints the usage on standard output and ends with 0,
// `--version` prints the program's name and the project's version and ends
// with 0, and a command line the program does not understand is one line
// on standard error with a hint to `--help`, status 2.

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

constexpr int EXIT_USAGE = 2;

// Gives `app` (named after the program) the `--help` and `--version` flags.
void AddProgramOptions(CLI::App& app);

// Parses `argv` into `app`. Answers -1 when the program is to go on, or the
// status to end with: 0 after `--help` or `--version`, EXIT_USAGE after a
// usage error. With `unparsed`, the arguments `app` does not take are
// handed back there instead of refused (the program judges them itself).
int ParseProgramOptions(CLI::App& app, int argc, char** argv,
                        std::vector<std::string>* unparsed = nullptr);

// Writes "PROGRAM: WHAT; see 'PROGRAM --help'" on standard error and
// answers EXIT_USAGE.
int UsageError(const CLI::App& app, const std::string& what);

// The project's version, as `--version` prints it.
const char* ProjectVersion();
