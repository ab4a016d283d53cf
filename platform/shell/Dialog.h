#pragma once
// Dialogs from templates (Resources.h) in dialog units: loaded modeless and
// processed later, or run modally in a nested message loop while their
// owner is disabled; dismissed with a result. A dialog is a frame whose
// procedure is the caller's; what it does not handle goes to
// DefaultDialogProc:
//
//   QM_INIT_DIALOG answered 0: the first tab stop gets the focus.
//   Tab, back-tab: the next, previous tab stop (visible and enabled).
//   Enter: presses the focused push button, else the default button.
//   Esc, and the frame's Close: QM_COMMAND 2 to the dialog.
//   Alt with a mnemonic (or the bare key outside an edit): presses the push
//   button with that mnemonic.
//   QM_COMMAND: dismisses the dialog with the command id as result.
//   QM_HELP (a help button, F1): the help panel of the dialog's window id.
//
// The template's size is the dialog's inside (below the title bar, inside
// the border); its items sit at their positions from that inside's
// bottom-left corner, and the frame grows by its border and title bar.

#include "platform/shell/Resources.h"
#include "platform/shell/Types.h"
#include "platform/shell/Window.h"

#include <cstdint>

namespace qrx {

constexpr uint32_t DIALOG_ERROR = 0xFFFF; // the result when a dialog cannot run
constexpr uint16_t DIALOG_ID_OK = 1;
constexpr uint16_t DIALOG_ID_CANCEL = 2;

// Dialog units in pels (the default font).
int32_t DialogUnitsToPelsX(int32_t units);
int32_t DialogUnitsToPelsY(int32_t units);

// Creates the dialog hidden unless its template style has WIN_VISIBLE,
// sends QM_INIT_DIALOG (mp2 = createParam) and answers it; 0 when the
// template is missing or a control cannot be created.
WindowHandle LoadDialog(WindowHandle parent, WindowHandle owner, WindowProc procedure,
                        ModuleHandle module, uint16_t id, void* createParam);
WindowHandle CreateDialogFromTemplate(WindowHandle parent, WindowHandle owner, WindowProc procedure,
                                      const DialogTemplate* dialogTemplate, uint16_t id,
                                      void* createParam);
// Shows and activates the dialog, disables its owner's top-level window and
// runs a nested loop until the dialog is dismissed or destroyed; answers
// the result (DIALOG_ERROR when a quit ended the loop). Owners stay
// disabled while any modal dialog they own is running.
uint32_t ProcessDialog(WindowHandle dialog);
// LoadDialog, ProcessDialog, then destroys it.
uint32_t DialogBox(WindowHandle parent, WindowHandle owner, WindowProc procedure,
                   ModuleHandle module, uint16_t id, void* createParam);
// Ends the dialog with `result` and hides it (from any thread).
bool DismissDialog(WindowHandle dialog, uint32_t result);
// The result a dismissed dialog answered, DIALOG_ERROR before that.
uint32_t QueryDialogResult(WindowHandle dialog);

MResult DefaultDialogProc(WindowHandle dialog, MessageId msg, MParam mp1, MParam mp2);

WindowHandle DialogItem(WindowHandle dialog, uint16_t id);
bool SetDialogItemText(WindowHandle dialog, uint16_t id, const char* text);
int32_t QueryDialogItemText(WindowHandle dialog, uint16_t id, char* buffer, int32_t capacity);
MResult SendDialogItemMessage(WindowHandle dialog, uint16_t id, MessageId msg, MParam mp1,
                              MParam mp2);
// The creation parameter given to LoadDialog.
void* QueryDialogCreateParam(WindowHandle dialog);

} // namespace qrx
