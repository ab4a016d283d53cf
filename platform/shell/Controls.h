#pragma once
// The control window classes: static text, icon and frames, push buttons,
// list boxes and multi-line edits. Each is a class registered with the core
// (RegisterControlClasses; creating a frame, dialog or message box does it
// too), created with CreateWindow or from a dialog template, and driven by
// the messages below, so that any thread may fill or query a control with
// SendMessage. The wrappers at the end send those messages.
//
// A control tells its owner (else its parent) what happened: push buttons
// with QM_COMMAND (COMMAND_FROM_BUTTON) or, for help buttons, QM_HELP;
// list boxes and edits with QM_CONTROL, mp1 = MakeParam(id, code).

#include "platform/shell/Messages.h"
#include "platform/shell/Types.h"

#include <cstdint>
#include <string>

namespace qrx {

constexpr const char* CLASS_STATIC = "#static";
constexpr const char* CLASS_BUTTON = "#button";
constexpr const char* CLASS_LIST_BOX = "#listbox";
constexpr const char* CLASS_EDIT = "#mle";

// Registers the control, frame, menu, dialog and help classes (again after
// the shell was restarted). Answers false when the shell has not started.
bool RegisterControlClasses(AnchorHandle anchor);

// --- Static controls (the kind in the low 4 bits) ---------------------------
constexpr uint32_t STATIC_TEXT = 0x0001;
constexpr uint32_t STATIC_ICON = 0x0002;           // text "#n": pointer resource n
constexpr uint32_t STATIC_HALFTONE_FRAME = 0x0003; // a dotted rectangle
constexpr uint32_t STATIC_FRAME = 0x0004;          // a one-pel rectangle
constexpr uint32_t STATIC_BITMAP = 0x0005;         // text "#n": bitmap resource n
constexpr uint32_t STATIC_KIND_MASK = 0x000F;
// Text layout of STATIC_TEXT: left-aligned on one line unless given.
constexpr uint32_t STATIC_CENTER = 0x0100;
constexpr uint32_t STATIC_RIGHT = 0x0200;
constexpr uint32_t STATIC_VCENTER = 0x0400;
// Word-wrapped from the top; line feeds ("\n" or "\r\n") break lines too.
constexpr uint32_t STATIC_WORD_WRAP = 0x0800;
constexpr uint32_t STATIC_MNEMONIC = 0x1000; // "~" marks an underlined mnemonic
// Sets the bitmap an icon or bitmap static shows (mp1: BitmapHandle; the
// control does not delete it).
constexpr MessageId QM_STATIC_SET_BITMAP = 0x0230;

// --- Push buttons ---------------------------------------------------------
// Texts mark the mnemonic with "~".
constexpr uint32_t BUTTON_DEFAULT = 0x0400; // the dialog's default button
// Pressing asks the help manager (QM_HELP to the owner) instead of a command.
constexpr uint32_t BUTTON_HELP = 0x0100;
constexpr uint32_t BUTTON_NO_FOCUS = 0x0800; // a click does not take the focus
// Presses the button as a click would (mp1 unused).
constexpr MessageId QM_BUTTON_CLICK = 0x0231;

// --- List boxes -----------------------------------------------------------
constexpr uint32_t LIST_MULTIPLE = 0x0001;
constexpr uint32_t LIST_HORIZONTAL_SCROLL = 0x0004;
// The height stays as given instead of shrinking to whole lines. List
// boxes never change their own height, so this only says so explicitly; a
// part line at the bottom is drawn clipped.
constexpr uint32_t LIST_NO_ADJUST_HEIGHT = 0x0008;

constexpr int32_t LIST_END = -1;   // insert at the end
constexpr int32_t LIST_FIRST = -1; // "after" for the first selected line
constexpr int32_t LIST_NONE = -1;  // no such line (an answer)

// mp1: the index (LIST_END: at the end), as int32; mp2: const char* text.
// Answers the new line's index, LIST_NONE on error.
constexpr MessageId QM_LIST_INSERT = 0x0240;
constexpr MessageId QM_LIST_DELETE = 0x0241;     // mp1 index; answers the lines left
constexpr MessageId QM_LIST_DELETE_ALL = 0x0242; // answers 1
// mp1: index; mp2: 1 select, 0 deselect. Index LIST_NONE with 0 deselects
// all. Answers 1 when done.
constexpr MessageId QM_LIST_SELECT = 0x0243;
// mp1: after (LIST_FIRST: from the start, else an index as int32; a low
// word of 0xFFFF counts as LIST_FIRST too). Answers the next selected line
// after it, or LIST_NONE.
constexpr MessageId QM_LIST_NEXT_SELECTED = 0x0244;
constexpr MessageId QM_LIST_COUNT = 0x0245;
// mp1: index; mp2: std::string* to receive the text. Answers 1 when found.
constexpr MessageId QM_LIST_QUERY_TEXT = 0x0246;
constexpr MessageId QM_LIST_SET_TEXT = 0x0247; // mp1 index, mp2 const char*
constexpr MessageId QM_LIST_SET_TOP = 0x0248;  // mp1 index
constexpr MessageId QM_LIST_QUERY_TOP = 0x0249;
constexpr MessageId QM_LIST_QUERY_CURSOR = 0x024A;
// List notifications (QM_CONTROL code).
constexpr uint16_t LIST_NOTIFY_SELECT = 1; // the selection changed by the user
constexpr uint16_t LIST_NOTIFY_ENTER = 2;  // double click or Enter on a line

// --- Updates off and on (list box, edit) ----------------------------------
// mp1: 0 stops repainting (changes are kept), 1 repaints the whole control.
constexpr MessageId QM_SET_UPDATES = 0x0250;

// --- Multi-line edits -----------------------------------------------------
constexpr uint32_t EDIT_READ_ONLY = 0x0001;
constexpr uint32_t EDIT_VERTICAL_SCROLL = 0x0002;
constexpr uint32_t EDIT_HORIZONTAL_SCROLL = 0x0004;
constexpr uint32_t EDIT_BORDER = 0x0010;
// Lines are never wrapped: long lines scroll sideways.

// mp1: char* buffer (the caller's), mp2: its size in bytes.
constexpr MessageId QM_EDIT_SET_IMPORT_BUFFER = 0x0260;
// mp1: int32_t* the offset to insert at (advanced past the text); mp2: the
// most bytes to take from the import buffer (it stops at a zero byte).
// Answers the bytes imported.
constexpr MessageId QM_EDIT_IMPORT = 0x0261;
constexpr MessageId QM_EDIT_SET_TAB_STOP = 0x0262; // mp1: pels between tab stops
constexpr MessageId QM_EDIT_COPY = 0x0263;         // answers 1 when a selection was copied
constexpr MessageId QM_EDIT_CUT = 0x0264;
constexpr MessageId QM_EDIT_PASTE = 0x0265;
// mp1: anchor offset, mp2: cursor offset (as int32).
constexpr MessageId QM_EDIT_SET_SELECTION = 0x0266;
// mp1, mp2: int32_t* receiving the anchor and the cursor.
constexpr MessageId QM_EDIT_QUERY_SELECTION = 0x0267;
constexpr MessageId QM_EDIT_QUERY_TEXT = 0x0268;    // mp1: std::string*
constexpr MessageId QM_EDIT_SET_READ_ONLY = 0x0269; // mp1: 1 read-only, 0 editable
constexpr MessageId QM_EDIT_QUERY_LENGTH = 0x026A;
constexpr MessageId QM_EDIT_SET_FIRST_LINE = 0x026B; // mp1: line at the top
constexpr MessageId QM_EDIT_QUERY_FIRST_LINE = 0x026C;
constexpr uint16_t EDIT_NOTIFY_CHANGE = 1;

// --- Wrappers --------------------------------------------------------------
int32_t ListInsert(WindowHandle list, int32_t index, const char* text);
bool ListSelect(WindowHandle list, int32_t index, bool selected);
int32_t ListNextSelected(WindowHandle list, int32_t after);
bool ListDeleteAll(WindowHandle list);
int32_t ListCount(WindowHandle list);
std::string ListText(WindowHandle list, int32_t index);
bool EnableUpdates(WindowHandle control, bool enable);

bool EditSetImportBuffer(WindowHandle edit, char* buffer, int32_t size);
int32_t EditImport(WindowHandle edit, int32_t* offset, int32_t length);
bool EditSetTabStop(WindowHandle edit, int32_t pels);
bool EditCopy(WindowHandle edit);
bool EditSetSelection(WindowHandle edit, int32_t anchor, int32_t cursor);
std::string EditQueryText(WindowHandle edit);

// Answers the upper-case mnemonic of a text ("~" followed by it), or 0.
char MnemonicOf(const char* text);

} // namespace qrx
