#pragma once
// One directory path in a list: the run's `directories`, the products'
// default and service directories, the package products' target
// directories, and the walk lists of the directory walk.

#include <cstdint>

struct DirectoryNode {
    DirectoryNode* next;
    char* path;           // owned pool text, drive letter first; no trailing
                          // backslash except for a root such as "C:\"
    int16_t listIndex;    // position in the directory selection dialog; -1 while not shown
    uint16_t selected;    // the directory will be serviced
    uint16_t listed;      // its drive has been searched; only listed ones are offered
    uint16_t preselected; // selected by default by the search phase
    uint16_t dialogState; // private to the directory selection dialog
};
