#pragma once
// The dialog procedure of each dialog template, by template id.
//
// The interface registers its procedures at start-up; the folders below it
// (the service engine's questions, the diskette prompt, the error report)
// ask for a dialog by its id through the request bridge without including
// the interface.
//
// Threading: registration happens before the worker starts; lookups from
// either thread afterwards.

#include "platform/shell/Window.h"

#include <cstdint>

// False when the id is outside the tool's templates (200 to 224).
bool SetDialogProcedure(uint16_t dialogId, qrx::WindowProc procedure);
// The registered procedure, or null.
qrx::WindowProc DialogProcedure(uint16_t dialogId);
// Forgets every registration (tests).
void ClearDialogProcedures();
