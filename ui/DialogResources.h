#pragma once
// Registration of the message, prompt and confirmation dialogs: their
// templates and the system menus 192 and 193. Called once at start-up, before the worker starts, by
// the interface's RegisterUiResources.

// False when something was registered already (the first registration
// stays; everything else is still registered).
bool RegisterDialogResources();
