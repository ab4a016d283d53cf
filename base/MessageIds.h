#pragma once
// The message-table ids that more than one folder uses. An id only one
// file uses is named there.

#include <cstdint>

constexpr uint16_t MSG_CAPTION = 16;          // the tool's caption
constexpr uint16_t MSG_INSERT_DISKETTE = 24;  // "Insert %s Diskette %d into drive %c."
constexpr uint16_t MSG_UPDATING = 31;         // "Updating %s"
constexpr uint16_t MSG_FILE_LOCKED = 59;      // "File %s in %s is locked."
constexpr uint16_t MSG_CANNOT_OPEN_LOG = 149; // the log cannot be opened for display
