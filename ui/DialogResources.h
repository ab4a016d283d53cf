#pragma once
// Registration of the message, prompt and confirmation dialogs: their
// templates, the system menus 192 and 193, and each template's procedure in
// the registry the folders below ask through (base/DialogProcedures.h).
// Called once at start-up, before the worker starts, by the interface's
// RegisterUiResources.

// False when something was registered already (the first registration
// stays; everything else is still registered).
bool RegisterDialogResources();
