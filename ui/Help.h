#pragma once
// The tool's help: one help instance for the help library at `helpPath`,
// with help table 400, associated with the main window's frame. Without it
// the tool runs on: the Help items and the dialogs' Help buttons do nothing.
//
// Interface thread only.

#include <cstdint>

// Creates the instance (after the frame exists). When it cannot be had,
// leaves `helpInstance` 0 and says so once (message 40), owned by the
// frame: at once when the frame is shown, else when LayOutMainWindow has
// shown it (SayHelpMissingOnceShown).
void CreateHelp();

// Message 40, if CreateHelp could not have help while the frame was hidden
// and has not said so yet. Called once the main window is shown.
void SayHelpMissingOnceShown();

// The help manager's error message: 0x2007 (the library became unusable)
// ends help for the run (message 42); any other code is reported (message
// 41) and help stays.
void HandleHelpError(uint32_t code);
