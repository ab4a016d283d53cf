#pragma once
// What the whole-run tests read back after a run, and the steps a person
// takes on the way: the texts of the transcript and the log, the levels of
// a level file, a file's attributes and a folder's names.

#include "tests/run/ToolRun.h"

#include <cstdint>
#include <string>
#include <vector>

bool Contains(const std::string& text, const std::string& part);
size_t CountOf(const std::string& text, const std::string& part);
// Each part found after the one before.
bool InOrder(const std::string& text, const std::vector<std::string>& parts);

std::vector<std::string> Steps(const std::vector<std::vector<std::string>>& groups);
// Until the main window lists `title`, then Service and Continue.
std::vector<std::string> StartService(const std::string& title);
// The closing message of a complete service, and OK, which ends the tool.
std::vector<std::string> ServiceDone();

struct Levels {
    std::string current;
    std::string previous;
};
// The current and previous level of the level file at a target path, read
// at the format's offsets; empty when it cannot be read.
Levels LevelsOf(const ToolMachine& machine, const std::string& path);

// Attributes through the host layer (the test process has the machine
// loaded); 0xFFFF when the file is not there.
uint16_t AttributesOf(const std::string& path);

// The names in a host folder, sorted.
std::vector<std::string> NamesIn(const std::string& hostFolder);

// The log from the last run's header on (the empty line and hyphens).
std::string LastRunOfLog(const std::string& log);
