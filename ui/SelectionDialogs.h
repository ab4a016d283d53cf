#pragma once
// Registration of the selection and level views: their templates (215,
// 216, 221, 222). Called once at start-up by the interface's
// resource registration, before the worker starts.

// False when something was registered already (the first registration
// stays; everything else is still registered).
bool RegisterSelectionDialogs();
