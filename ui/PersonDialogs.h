#pragma once
// The interface's side of the person port (base/PersonPort.h): every
// question, box and notice the folders below ask for, as the tool's own
// dialogs and message boxes, through the request bridge (ui/Bridge.h) when
// the worker asks; and the error report's dialogs (ui/ErrorReport.h).
//
// Run control connects it at start-up, before the worker starts.

#include "base/PersonPort.h"

// The interface's port; a static record.
const PersonPort* InterfacePort();
