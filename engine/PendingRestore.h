#pragma once
// What a replacement takes apart and puts back itself, kept where the
// process's end can put it back when it comes first (Exit from a report the
// replacement shows, a fatal report of the unpack tool, a termination
// signal): the attributes taken off a protected target, and a file parked
// under a temporary name beside it.
//
// One of each at a time: the worker replaces one file at a time. The
// records are static rather than the pool's, so that the end of the process
// needs no memory and no lock the stopped worker could hold.

#include "platform/kernel/HeldFolder.h"

#include <cstdint>

// `path` had `attributes` before they were made normal for its replacement.
void KeepTargetAttributes(const char* path, uint16_t attributes);
// The replacement has put them back, or tried to: nothing is left to do.
void ForgetTargetAttributes();

// The file `storedName` of the held `folder` waits as `parkedName` there,
// with `attributes` to be given back to it. The folder stays held until
// the file is forgotten.
void KeepParkedFile(qrx::FolderHandle folder, const char* parkedName, const char* storedName,
                    uint16_t attributes);
void ForgetParkedFile();

// Puts back what is still kept, each at most once: the parked file under
// its own name in the folder it was parked in, then the target's
// attributes. For the exit routine, which runs on whichever thread ends
// the process.
void PutBackPending();
