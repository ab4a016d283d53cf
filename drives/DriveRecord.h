#pragma once
// One eligible drive: local, not removable, C to Z, root reachable. The
// `drives` list of the run is ordered by letter because it is built by
// walking the letters in order and appending.

#include <cstdint>

struct DriveRecord {
    DriveRecord* next;
    char letter;          // upper case, "C" to "Z"
    int16_t listIndex;    // position in the drive selection dialog; -1 while not shown
    uint16_t selected;    // chosen for the search for directories
    uint16_t inspected;   // walked for target directories
    uint16_t empty;       // the walk found no directory to update here
    uint16_t dialogState; // private to the directory selection dialog
};

// dialogState: keeps `selected` as it was when the directory dialog opened.
constexpr uint16_t DRIVE_DIALOG_KEEP_SELECTED = 0x01;
