#pragma once
// The names a package may give its files and folders: those a file on the
// target's diskettes can have.

#include <string>

// True when `name` is an 8.3 name the target can hold: one to eight
// characters, optionally a full stop and one to three more; no blank, no
// control character and none of \ / : * ? " < > | (nor a second full stop).
bool IsShortFileName(const std::string& name);

// `text` with the letters a to z upper-cased; other bytes as they are.
std::string UpperAscii(std::string text);
