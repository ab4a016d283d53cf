#pragma once
// What every fuzz target shares: a machine with one fixed drive C in a
// temporary host folder (removed at exit), fatal reports swallowed so that a
// reader stops and the next input runs, and the replayer's main.

#include <cstddef>
#include <cstdint>
#include <string>

// Lays out the machine on the first call; later calls do nothing.
void UseFuzzMachine();

// The host path of a root-relative name on drive C ("FIX/P1/KVT$PROD.A").
std::string FuzzHostPath(const std::string& relative);

// Replaces the host file with `size` bytes of `data`, creating its folders.
void WriteFuzzFile(const std::string& relative, const uint8_t* data, size_t size);

struct DirectoryNode;

// Aborts unless every text of the list is a path that fits a path field.
void CheckDirectoryTexts(const DirectoryNode* list);

// Ends an input: aborts when a pool block of the input was not given back
// (a segment cannot hold a largest request any more), then returns the
// pool's segments, which it otherwise keeps until process end.
void ReleasePoolAfterInput();

// Runs the target over every file named on the command line, and over every
// file of every folder named there. Answers the process status.
int ReplayFuzzInputs(int argc, char** argv);
