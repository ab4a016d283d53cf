#pragma once
// `tendrak-mkpkg levels`: the SYSLEVEL files of the machine QRX_MACHINE
// describes, as the tool's inspection finds them on the eligible drives,
// so that a person can see what a service changed.

#include <string>

// Every level file found, one block each: path, title, version, component
// id, current and previous level, directories. Answers 0, or the
// inspection's error with `error` set.
int ListLevelFiles(std::string* listing, std::string* error);
