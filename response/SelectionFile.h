#pragma once
// The selection file "\KVT$_SEL.000" in the root of the boot drive: the
// user's selections written at the start of every service phase, in the
// response file syntax, so that a run restarted before the service was
// complete takes its log path and package identity from it.

#include "platform/kernel/Result.h"
#include <cstdint>

struct DirectoryNode;
struct ProductRecord;

// The name of the file in the root of the boot drive.
constexpr const char* SELECTION_FILE_NAME = "\\KVT$_SEL.000";
// The new text is written beside it under this name first, then takes its
// place in one step.
constexpr const char* SELECTION_TEMP_NAME = "KVT$_SEL.NEW";

// The text is assembled in buffers of this size; a larger selection takes
// more of them and is written whole.
constexpr uint16_t SELECTION_BUFFER_SIZE = 10240;

// Log lines written while the file is assembled.
constexpr uint16_t MSG_WRITING_SELECTIONS = 63;
constexpr uint16_t MSG_PRODUCT_WILL_BE_UPDATED = 64;
constexpr uint16_t MSG_DIRECTORIES_TO_UPDATE = 67;

// Writes the selected products of `products` and the selected directories of
// `directories` with the run's log path and package identity, logs what will
// be updated, and sets `serviceState.responsePath` to the file's path.
// The text is written beside the file, flushed and moved over it in one
// step, so that the file holds the old selection or the new one whole at
// every instant, and the new one is on the disk when this answers 0.
// Else the platform error of the create, the write, the flush or the move;
// a write that failed leaves no selection file, old or new.
qrx::Result WriteSelectionFile(DirectoryNode* directories, ProductRecord* products);

// After a complete service: deletes the selection file this run wrote
// (`serviceState.responsePath`) and the one it started from
// (`serviceState.startSelectionPath`), wherever that lay, their attributes
// made normal first; either left behind would start the next run again.
// Errors are ignored: a file already gone is what is wanted.
void DeleteSelectionFiles();
