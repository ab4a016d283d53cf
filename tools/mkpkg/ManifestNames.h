#pragma once
// The names a package may give its files and folders: those a file on the
// target's diskettes can have.

#include "engine/PackedLayout.h"

#include <cstddef>
#include <string>

// True when `name` is an 8.3 name the target can hold: one to eight
// characters, optionally a full stop and one to three more; no blank, no
// control character and none of \ / : * ? " < > | (nor a second full stop).
bool IsShortFileName(const std::string& name);

// `text` with the letters a to z upper-cased; other bytes as they are.
std::string UpperAscii(std::string text);

// Extended attributes a package carries for a file. A name is 1 to 241
// bytes of printable ASCII (the host keeps the flag of attribute NAME under
// user.QRX.FLAG.NAME, a name of at most 255 bytes), and none of the host
// layer's own (QRX., DOSATTRIB). A value is a text and its zero.
constexpr size_t ATTRIBUTE_NAME_MAX = 241;
constexpr size_t ATTRIBUTE_VALUE_MAX = 0xFFFE; // bytes of the text, its zero left out
constexpr size_t ATTRIBUTE_BLOCK_MAX = PACKED_EA_BLOCK_MAX;
// False with `why` saying what is wrong with the name.
bool IsAttributeName(const std::string& name, std::string* why);
