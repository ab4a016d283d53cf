#pragma once
// The firmware-extension list "QUBEX.SYS": one file name a line, CR LF
// after each, in the folder of the firmware extension files it names.

#include "platform/kernel/Result.h"

#include <cstdint>

constexpr const char* FIRMWARE_LIST_NAME = "QUBEX.SYS";
// The new list is written under this name in the list's folder before it
// takes the list's place; one that a killed run left is written over.
constexpr const char* FIRMWARE_LIST_TEMP_NAME = "KVT$QUBX.NEW";

// Enters the last component of `path`, a replaced firmware extension
// file, in the list of its folder, unless a line there already equals it
// without case (the list is then left as it was). A folder without a list
// has nothing to keep: 0. Otherwise logs message 31 with the list's path
// (also to `window`'s text line) and puts a new list in place in one step:
// the old content up to its end (or its Ctrl-Z), then the name and CR LF;
// the new list's attributes are normal. Answers 0 or the platform's error
// (112 for a short write); on an error the list is left as it was.
qrx::Result AddToFirmwareList(const char* path, uint32_t window);
