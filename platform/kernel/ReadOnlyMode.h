#pragma once
// A switch that makes the layer refuse every change to the machine's drives,
// so that a run that must only look (the tool's plan) cannot write even by
// a fault. Set once, before anything runs; tests switch it back.
//
// In read-only mode every call that would write, create, rename, delete or
// change the attributes, times or extended attributes of a file or folder,
// and every start of a program (which could), answers 19 (the medium is
// write-protected) instead. A call whose own checks fail first answers as
// it always does: a missing file 2, a read-only one 5, one held by another
// program 32, so that a question such as "is this file in use" is answered
// the same as in a normal run. Reads, searches and queries work as ever. A
// medium put in a drive changes only this process's view of the machine:
// the state other processes read is not written.

namespace qrx {

void SetReadOnlyMode(bool on);
bool InReadOnlyMode();

} // namespace qrx
